-- The SQL texts of the MN-H1 minutes import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from MnH1 where idProyecto=:idProyecto;
delete from MnH1 where idProyecto=:idProyecto;
