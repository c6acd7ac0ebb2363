-- The SQL texts of the server's installations catalogue (local database Sec), as the program sends them.
-- One statement per line; ":name" marks a parameter.

SELECT en.idEntidad, en.Nombre, en.Directorio, en.Address, en.port FROM Entidades en ORDER BY en.idEntidad;
