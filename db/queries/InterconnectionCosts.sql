-- The SQL texts of the interconnection cost per zone, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from infoCOSTOS where idProyecto=:idProyecto and TipoCosto=:TipoCosto;
delete from infoCOSTOS where idProyecto=:idProyecto and TipoCosto=:TipoCosto;
select * from NivelesIX where idProyecto=:idProyecto;
delete from NivelesIX where idProyecto=:idProyecto;
delete from infoCOSTOSZONAS where idProyecto=:idProyecto and TipoCosto=:TipoCosto;
select * from infoCOSTOSZONAS where idProyecto=:idProyecto;
Select * from InfoCX where idProyecto=:idProyecto;
select idProyecto, idOperador, idRed, idCentral, idLocalidad from infoPE where IdProyecto=:IdProyecto;
select * from InfoAnillos where IdProyecto=:IdProyecto;
select * from infoCAMINOS where idProyecto=:idProyecto;
Select * from LineasELEM;
Select * from Elementos;
SELECT  idproyecto, idoperador, idred, idZona, sum(costoTotal) as CostoTotal, sum(costoAnual) as CostoAnual, sum(CostoIX) as CostoIX, sum(CostoLE) as CostoLE from InfoCostosZonas where idProyecto=:idProyecto group by idproyecto, idoperador, idred, idZona;
