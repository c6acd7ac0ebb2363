-- The SQL texts of the investment totals per component, as the program sends them.
-- One statement per line; ":name" marks a parameter.

SELECT i.idProyecto, i.idOPerador, i.idLocalidad, i.idComponente, c.Nombre as NombreComponente, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal FROM infoELEM I LEFT OUTER JOIN Componentes c ON (c.idComponente=i.idComponente) WHERE i.IdProyecto=:idProyecto GROUP BY i.idProyecto, i.idOPerador, i.idLocalidad, i.idComponente, c.Nombre ORDER BY i.idProyecto, i.idComponente;
SELECT i.idProyecto, i.idOPerador, i.idComponente, c.Nombre as NombreComponente, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal FROM infoELEM I LEFT OUTER JOIN Componentes c ON (c.idComponente=i.idComponente) WHERE i.IdProyecto=:idProyecto GROUP BY i.idProyecto, i.idOPerador, i.idComponente, c.Nombre ORDER BY i.idProyecto, i.idComponente;
Select * from InfoCX where idProyecto=:idProyecto;
select * from InfoRED i where i.idProyecto=:idProyecto;
Select * from InfoREDproy where idProyecto=:idProyecto;
