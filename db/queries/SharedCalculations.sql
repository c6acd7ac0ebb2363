-- The SQL texts of the client's shared calculations, as the program sends them.
-- One statement per line; ":name" marks a parameter.

delete from InfoRED where idProyecto=:idProyecto;
delete from InfoREDproy where idProyecto=:idProyecto;
