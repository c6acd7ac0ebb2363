-- The server's access table in its working folder. The server opens it at start-up and reads no
-- row of it; its one column names a folder. Not encrypted. Format as in Def.sql.

-- The server's access table in its working folder

CREATE TABLE Acceso (
  DirectorioAcceso VARCHAR(80));
