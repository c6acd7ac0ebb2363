-- The SQL texts of the TR-H1 traffic import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from TRH3 where idProyecto=:idProyecto;
select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, c.CantLineasEnEquipo, CantAbonadosEnServicio, c.TipoRedPE from centrales c where c.idOperador=:idOperador and c.idRed=:idRed;
delete from TRH3 where idProyecto=:idProyecto;
