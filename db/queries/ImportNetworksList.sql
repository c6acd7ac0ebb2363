-- The SQL texts of the networks-list import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select idOperador, idRed, Descripcion, Observaciones from Redes;
select idOperador, idRed, idLocalidad from RedesDet;
delete from RedesDet where idOperador=:idOperador and idRed=:idRed;
