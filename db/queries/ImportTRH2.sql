-- The SQL texts of the TR-H2 traffic import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, c.CantLineasEnEquipo, CantAbonadosEnServicio, c.TipoRedPE, c.ClaseCentral from centrales c where c.idOperador=:idOperador and c.idRed=:idRed;
delete from trh4 where idProyecto=:idProyecto;
select * from TRH4 where idProyecto=:idProyecto;
