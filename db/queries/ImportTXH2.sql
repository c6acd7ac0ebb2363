-- The SQL texts of the TX-H2 links import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from repetidoras where idProyecto=:idProyecto;
delete from Enlaces where idProyecto=:idProyecto;
