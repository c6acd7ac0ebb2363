-- The one-row table that names an installation, in the installation's Def folder. It is not
-- encrypted: the server's installations catalogue opens it through a session that has no table
-- password. Format as in Def.sql.

-- The installation's name, read by the client and written by the server's catalogue

CREATE TABLE Entidad (
  idEntidad SMALLINT,
  Nombre VARCHAR(100),
  PRIMARY KEY (idEntidad));
