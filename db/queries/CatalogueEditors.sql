-- The SQL texts of the catalogue editors (operators, localities, networks, projects), as the program sends them.
-- One statement per line; ":name" marks a parameter.

SELECT op.idOperador, op.Nombre, op.Estado FROM Operadores op ORDER BY op.idOperador;
SELECT loc.idLocalidad, loc.Nombre, loc.CodDep, loc.Z FROM Localidades loc ORDER BY loc.idLocalidad;
SELECT r.idOperador, r.idRed, r.Descripcion, r.Observaciones, op.Nombre as NombreOp FROM Redes r LEFT OUTER JOIN Operadores op on (op.idOperador=r.idOperador) ORDER BY r.idRed;
SELECT p.idProyecto, p.Nombre, p.idOperador, op.Nombre as NombreOp, p.idRed, r.Descripcion as DescripcionRed, p.Observaciones, p.Fecha, p.idUsuario, p.Estado, p.idDummy FROM Proyectos p LEFT OUTER JOIN Operadores op on op.idOperador=p.idOperador LEFT OUTER JOIN Redes r on r.idOperador=p.idOperador and r.idRed=p.idRed ORDER BY p.idProyecto;
Select idOperador From Operadores where idOperador = :idOperador;
Select idLocalidad From Localidades where idLocalidad = :idLocalidad;
Select idRed From Redes where idRed = :idRed and idOperador = :idOperador;
Select idProyecto From Proyectos where idProyecto = :idProyecto;
select count(*) as Cant from Bucles where idOperador=:idOperador;
select count(*) as Cant from Bucles where idOperador=:idOperador and idRed=:idRed;
select count(*) as cantidad from Bucles where idProyecto=:idProyecto;
select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc from  RedesDet r left outer join localidades loc on (loc.idLocalidad=r.idlocalidad) where idOperador=:idOperador and idRed=:idRed order by r.idLocalidad;
