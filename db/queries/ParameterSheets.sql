-- The SQL texts of the parameter sheets, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from parametros;
