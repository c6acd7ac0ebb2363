-- The server's security database (folder Perfiles beside the server): row ID 1 of perfiles
-- holds the user-security template. Encrypted with the server's table password, written as the
-- placeholder ZORVEL_TABLE_PASSWORD that the builder replaces (see Def.sql). Format as in Def.sql.

-- The security template

CREATE TABLE perfiles (
  ID INTEGER,
  Data BLOB,
  PRIMARY KEY (ID)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');
