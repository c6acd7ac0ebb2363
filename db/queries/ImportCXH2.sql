-- The SQL texts of the CX-H2 lines import, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from CXH2 where idOperador=:idOperador;
delete from CXH2 where idOperador=:idOperador;
