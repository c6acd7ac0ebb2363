-- The SQL texts of the interconnection cost per zone, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from NivelesIX where idProyecto=:idProyecto;
delete from NivelesIX where idProyecto=:idProyecto;
delete from infoCOSTOSZONAS where idProyecto=:idProyecto and TipoCosto=:TipoCosto;
select * from infoCOSTOSZONAS where 1=0;
Select * from InfoCX where idProyecto=:idProyecto;
select idProyecto, idOperador, idRed, idCentral, idLocalidad from infoPE where IdProyecto=:IdProyecto;
select * from InfoAnillos where IdProyecto=:IdProyecto;
select * from InfoAnillosDet where IdProyecto=:IdProyecto and idAnillo=:idAnillo order by idProyecto, idOperador, idREd, idLocalidad, idAnillo, segmento;
select * from infoCAMINOS where idProyecto=:idProyecto;
Select * from LineasELEM;
Select * from Elementos;
SELECT i.idProyecto, i.idOPerador, i.idRed, i.idLocalidad, i.idComponente, i.idOrigen, i.idReferencia, i.idSubcomponente, lin.idLinea, sum(CAST(i.CostoTotal AS DECIMAL(20,4))) as CostoTotal FROM infoELEM i LEFT OUTER JOIN Elementos it ON (it.idItem=i.idItem) LEFT OUTER JOIN LineasELEM lin ON (lin.idLinea=it.idLineaInsumo) WHERE i.idProyecto=:idProyecto GROUP BY i.idProyecto, i.idOPerador, i.idRed, i.idLocalidad, i.idComponente, i.idOrigen, i.idReferencia, i.idSubcomponente, lin.idLinea;
