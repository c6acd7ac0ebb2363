-- The SQL texts of the SQL console, as the program sends them.
-- One statement per line; ":name" marks a parameter.

Select * from CONSULTAS;
