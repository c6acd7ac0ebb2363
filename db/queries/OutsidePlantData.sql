-- The SQL texts of the outside-plant data module, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from Bucles where idProyecto=:idProyecto;
select * from TipifRedDir where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select * from TipifRedSec where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select * from TipifMural where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select * from Resistividades;
select * from EspecPE;
select * from Bastidores where escala IN (select min(escala) from Bastidores where Escala>=:Escala);
select * from Tipificaciones where escala IN (select min(escala) from Tipificaciones where (Escala>=:Escala) and (TipoRed=:TipoRed) and (TipoRedPE=:TipoRedPE)) and (TipoRed=:TipoRed) and (TipoRedPE=:TipoRedPE);
select TipoElemento, Capacidad from CapacidadElemento where tipoElemento=:TipoElemento and Capacidad IN (select min(capacidad) from CapacidadElemento where TipoElemento=:TipoElemento1 and Capacidad>=:capacidad);
select * from RelacDuctos where NumDuctos IN (select min(NumDuctos) from RelacDuctos where NumDuctos>=:NumDuctos);
select * from RelacRepav where NumDuctos IN (select min(NumDuctos) from RelacRepav where NumDuctos>=:NumDuctos);
select * from RelacCamaras where escala IN (select min(escala) from RelacCamaras where Escala>=:Escala);
select i.idProyecto, i.idOperador, i.idRed, i.idLocalidad, i.idComponente, i.idSubcomponente, i.idOrigen, i.idReferencia, i.idItem, i.Capacidad, i.Cantidad, i.CostoUnit, i.FactorUtilizacion, i.CostoTotal from InfoELEM i where i.idProyecto=:idProyecto and i.idLocalidad=:idLocalidadActual and i.idComponente=:idComponente;
delete from InfoELEM where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual and idComponente=:idComponente and idsubComponente=:idsubComponente;
