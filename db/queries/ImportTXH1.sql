-- The SQL texts of the TX-H1 repeaters import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

delete from Repetidoras where idProyecto=:idProyecto;
