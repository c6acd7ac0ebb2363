-- The SQL texts of the parameter sheets, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from parametros;
update Procesos set Modificado = 1, Incluir = 1 where idProceso in (3);
update Procesos set Modificado = 1, Incluir = 1 where idProceso in (0, 1);
update Procesos set Modificado = 1, Incluir = 1 where idProceso in (2);
update Procesos set Modificado = 1, Incluir = 1 where idProceso in (4, 5);
