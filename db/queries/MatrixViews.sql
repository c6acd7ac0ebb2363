-- The SQL texts of the traffic and minutes matrix views, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from infoMIN where idProyecto=:idProyecto;
select * from trafico where idProyecto=:idProyecto;
select * from enrutamiento where idProyecto=:idProyecto;
