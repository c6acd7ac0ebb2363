-- The SQL texts of the transmission main paths and routes, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select distinct c.idOperador, c.idRed, c.idLocalidad, loc.Nombre, c.idCentralSuperior, cSup.idCentral as idCentralPrincipal, cSup.idLocalidad as idLocalidadPrincipal, locSup.nombre as NombreLocalidadPrincipal from centrales c left outer join centrales cSup on cSup.idCentral=c.idCentralSuperior left outer join localidades loc on (loc.idLocalidad=c.idlocalidad) left outer join localidades locSup on (locSup.idLocalidad=cSup.idlocalidad) where c.idOperador=:idOperador and c.idRed=:idRed order by c.idLocalidad;
select * from enlaces where idProyecto=:idProyecto;
SELECT e.idproyecto, e.idOperador, e.idEnlace, e.idNodoOrigen, e.NombreNodoOrigen, r.Jerarquia as JerarquiaOrigen, r.NombreRepetidora as NombreRepetidoraOrigen, e.idNodoCorresponsal, e.NombreNodoCorresponsal, rr.Jerarquia as JerarquiaCorresponsal, rr.NombreRepetidora as NombreRepetidoraCorresponsal from enlaces e left join repetidoras r on (r.idProyecto=e.idProyecto and r.idRepetidora=e.idNodoOrigen) left join repetidoras rr on (rr.idProyecto=e.idProyecto and rr.idRepetidora=e.idNodoCorresponsal) where (e.idNodoOrigen<>e.idNodoCorresponsal) and (e.idProyecto=:idProyecto) order by e.idproyecto, e.idOperador, e.idEnlace, rr.Jerarquia DESC;
delete from infoTRAYECTOS;
select * from InfoMEMIN where idProyecto=:idProyecto;
select * from InfoMEXMIN where idProyecto=:idProyecto;
select * from InfoE1 where idProyecto=:idProyecto;
select * from infoE1iX where idProyecto=:idProyecto;
