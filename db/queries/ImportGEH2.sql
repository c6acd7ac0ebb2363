-- The SQL texts of the GE-H2 information-systems import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from GestionSIG where idOperador=:idOperador and idRed=:idRed;
delete from GestionSIG where idOperador=:idOperador and idRed=:idRed;
