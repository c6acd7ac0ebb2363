-- The SQL texts of the exchanges, zones, locality hierarchy and exchange relation table, as
-- the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from Centrales where idOperador=:idOperador and idRed=:idRed;
Select * from RelacCentrales where idProyecto=:idProyecto;
select c.idOperador, c.idRed, c.idLocalidad, c.CantLineasEnEquipo, c.CantLineasAlambrica, c.CantLineasInalambrica, c.CantAbonadosEnServicio, c.CantAbonadosAlambrica, c.CantAbonadosInalambrica, c.idCentralSuperior, cs.Descripcion as NombreCentralSuperior, c.idCentral, c.Descripcion as NombreCentral, c.ClaseCentral, cs.idLocalidad as idLocalidadSuperior from centrales c left outer join centrales cs on (cs.idOperador=c.idOperador and cs.idRed=c.idRed and cs.idcentral=c.idCentralsuperior) where (c.idOperador=:IdOperador) and (c.idRed=:idRed) and (c.ClaseCentral<>'RSU') and (c.ClaseCentral<>'IX') order by c.idLocalidad;
select c.idLocalidad, cs.idLocalidad as idLocalidadSuperior, c.idCentralSuperior from Centrales c left outer join centrales cs on (cs.idOperador=c.idOperador and cs.idRed=c.idRed and cs.idCentral=c.idCentralSuperior) where (c.ClaseCentral<>'IX') and (c.idOperador=:IdOperador) and (c.idRed=:idRed);
delete from RelacCentrales where idProyecto=:idProyecto;
select p.idProyecto, p.idOperador, p.idRed, c.idCentral, c.idLocalidad, c.Latitud, c.Longitud, c.Unidades, c.idCentralSuperior, cs.idLocalidad as idLocalidadSuperior, cs.Latitud as LatitudCentralSuperior, cs.Longitud as LongitudCentralSuperior, cs.Unidades as UnidadesCentralSuperior, c.ClaseCentral, cs.ClaseCentral as ClaseCentralSuperior from proyectos p inner join centrales c on (c.idOperador=p.idOperador and c.idRed=p.idRed) left outer join centrales cs on (cs.idOperador=c.idOperador and cs.idRed=c.idRed and cs.idCentral=c.idCentralSuperior) where p.idProyecto=:idProyecto;
select * from RelacCentrales where 1=0;
