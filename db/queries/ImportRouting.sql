-- The SQL texts of the routing import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

delete from Enrutamiento where idProyecto=:idProyecto;
select * from Enrutamiento where idProyecto=:idProyecto;
