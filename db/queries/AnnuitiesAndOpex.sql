-- The SQL texts of the annuities and operating costs, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select Codigo, descripcion, idclase, Modo, OtrosOpex, FactorCostoGran, FactorCostoMed, FactorCostoPeq, idComponente from cuentas;
select idLocalidad, TarifaGravamenesIngreso, TarifaGravamenesInversion, TarifaContribuciones from impuestos;
SELECT i.idProyecto, i.idOPerador, i.idRed, i.idComponente, c.Nombre as NombreComponente, i.idSubcomponente, sc.Nombre as NombreSubcomponente, it.idLineaInsumo, lin.Descripcion as NombreLinea, lin.Nivel, lin.EsSensibleAlTrafico, lin.EsDepreciable, lin.VidaUtil, lin.PorcValorSalvamento, lin.TarifaImpuestoInversion, sum(i.Cantidad) as Cantidad, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal FROM infoELEM i LEFT OUTER JOIN Componentes c ON (c.idComponente=i.idComponente) LEFT OUTER JOIN Subcomponentes sc ON (sc.idSubcomponente=i.idSubcomponente) LEFT OUTER JOIN Elementos it ON (it.idItem=i.idItem) LEFT OUTER JOIN LineasELEM lin ON (lin.idLinea=it.idLineaInsumo) WHERE i.IdProyecto=:IdProyecto GROUP BY i.idProyecto, i.idOPerador, i.idRed, i.idComponente, c.Nombre, i.idSubcomponente, sc.Nombre, it.idLineaInsumo, lin.Descripcion, lin.Nivel, lin.EsSensibleAlTrafico, lin.EsDepreciable, lin.VidaUtil, lin.PorcValorSalvamento, lin.TarifaImpuestoInversion ORDER BY i.idProyecto, i.idComponente, i.idSubcomponente, it.idLineaInsumo, lin.Nivel;
select i.idProyecto, i.idOperador, i.idRed, c.codigo, i.idComponente, i.idSubcomponente, i.idOrigen, i.idItem, i.Capacidad, i.CostoUnit, i.FactorUtilizacion, i.CostoTotal from InfoOTROSOPEX i left outer join Elementos it on (it.iditem=i.iditem) left outer join cuentas c on (c.codigo=it.cuenta) where idProyecto=:idProyecto;
delete from InfoCAPEX where idProyecto=:idProyecto;
delete from InfoOPEX where idProyecto=:idProyecto;
select * from InfoCAPEX where idProyecto=:idProyecto;
select * from InfoOPEX where idProyecto=:idProyecto;
