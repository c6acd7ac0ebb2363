-- The SQL texts of the global calculation, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from procesos where idProyecto=:idProyecto;
select p.idProyecto, p.Nombre, p.idOperador, op.Nombre as NombreOp, p.idRed, r.descripcion, p.idDummy from proyectos p left outer join operadores op on (op.idoperador=p.idOperador) left outer join redes r on (r.idOperador=p.idOperador and r.idRed=p.idRed) where p.idProyecto=:idProyecto;
select r.idred, r.descripcion, r.idoperador from redes r where r.idOperador=:idOperador and r.idRed=:idRed;
select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc from RedesDet r left outer join localidades loc on (loc.idLocalidad=r.idlocalidad) where idOperador=:idOperador and idRed=:idRed order by r.idLocalidad;
delete from Procesos where idProyecto=:idProyecto;
insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select p.idProyecto, pr.idProceso, pr.incluir, pr.Descripcion, 0 from procesosdef pr left outer join proyectos p on p.idDummy<>pr.idProceso where idProyecto=:idProyecto;
