-- The SQL texts of the support investment and costs, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select i.idProyecto, i.idOperador, i.idRed, i.idLocalidad, i.idComponente, i.idSubcomponente, i.idOrigen, i.idreferencia, i.idItem, i.Capacidad, i.Cantidad, i.CostoUnit, i.FactorUtilizacion, i.CostoTotal from InfoELEM i where i.idProyecto=:idProyecto and i.idComponente=:idComponente;
select CantAbonados, Tamano from TamanosEmpr where CantAbonados IN (select min(CantAbonados) from TamanosEmpr where CantAbonados>=:CantAbonados);
delete from InfoSOPORTE where idProyecto=:idProyecto;
delete from InfoELEM where idProyecto=:idProyecto and idComponente=:idComponente and idsubComponente=:idsubComponente;
select * from InfoSOPORTE where idProyecto=:idProyecto;
select * from especSOPORTE;
