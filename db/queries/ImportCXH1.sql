-- The SQL texts of the CX-H1 exchanges import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select r.idOperador, r.idRed, r.idLocalidad, loc.Nombre as NombreLoc from  RedesDet r left outer join localidades loc on (loc.idLocalidad=r.idlocalidad) where idOperador=:idOperador and idRed=:idRed order by r.idLocalidad;
select idProveedor, nombre from Proveedores;
select * from Centrales where idOperador=:idOperador and idRed=:idRed;
delete from Centrales where idOperador=:idOperador and idRed=:idRed;
select * from procesos where idProyecto=:idProyecto;
