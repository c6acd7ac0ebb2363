-- The SQL texts of the TR-H1 traffic import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from TRH3 where idProyecto=:idProyecto;
