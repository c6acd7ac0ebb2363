-- The SQL texts of the cost ledger datasets, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select i.idProyecto, i.idOperador, i.idRed, i.idLocalidad, i.idComponente, i.idSubcomponente, i.idOrigen, i.idReferencia, i.idItem, i.Capacidad, i.Cantidad, i.CostoUnit, i.FactorUtilizacion, i.CostoTotal from InfoELEM i where i.idProyecto=:idProyecto and i.idLocalidad=:idLocalidadActual and i.idComponente=:idComponente;
delete from InfoELEM where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual and idComponente=:idComponente and idsubComponente=:idsubComponente;
delete from InfoELEM where idProyecto=:idProyecto and idComponente=:idComponente and idsubComponente=:idsubComponente;
