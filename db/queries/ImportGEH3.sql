-- The SQL texts of the GE-H3 failures import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from GestionFallas where idOperador=:idOperador and idRed=:idRed;
delete from GestionFallas where idOperador=:idOperador and idRed=:idRed;
