-- The SQL texts of the traffic import by header names, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, c.CantLineasEnEquipo, CantAbonadosEnServicio, c.TipoRedPE from centrales c where c.idOperador=:idOperador and c.idRed=:idRed;
delete from Trafico where idProyecto=:idProyecto;
