-- The SQL texts of the outside-plant typification imports, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select c.idOperador, c.idRed,  c.idLocalidad, c.idCentral, c.CantLineasEnEquipo, CantAbonadosEnServicio, c.TipoRedPE from centrales c where c.idOperador=:idOperador and c.idRed=:idRed;
select * from Bucles where idProyecto=:idProyecto and TipoRed='P';
delete from TipifRedDir where idProyecto=:idProyecto and idCentral=:idCentral;
delete from TipifRedSec where idProyecto=:idProyecto and idCentral=:idCentral;
delete from TipifMural where idProyecto=:idProyecto and idCentral=:idCentral;
