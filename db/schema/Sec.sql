-- The local database Sec beside each program: the installations (entidades) and the users seen
-- on this machine (Usuarios). Not encrypted: both programs open it through their local session
-- before any password is known. Format as in Def.sql.

-- Installations and local users

CREATE TABLE entidades (
  idEntidad SMALLINT,
  Nombre VARCHAR(80),
  Directorio VARCHAR(80),
  Address VARCHAR(20),
  Port INTEGER,
  DatabaseConnnect VARCHAR(250),
  DatabaseProvider VARCHAR(50),
  RemoteUser VARCHAR(20),
  RemotePassword VARCHAR(20),
  LEConnect VARCHAR(250),
  LEProvider VARCHAR(50),
  PRIMARY KEY (idEntidad));

CREATE TABLE Usuarios (
  ID AUTOINC,
  Usuario VARCHAR(40),
  Nombre VARCHAR(60),
  CodCompania SMALLINT,
  PRIMARY KEY (ID));
