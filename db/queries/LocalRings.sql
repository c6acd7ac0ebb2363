-- The SQL texts of the local rings, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select c.idLocalidad, count(c.idcentral) as cant from centrales c where (idOperador=:IdOperador) and (idRed=:idRed) group by c.idLocalidad;
select * from infoTX where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select * from InfoTX where (ClaseCentral=:ClaseCentral or ClaseCentral=:ClaseCentral1) and IdProyecto=:IdProyecto and IdLocalidad=:idLocalidadActual and idCentralSuperior=:idCentralSuperior order by idProyecto,NivelSup,idCentralSuperior,Ordenamiento,Nivel,idCentral;
select idProyecto, idOperador, idRed, idLocalidad, idCentralSuperior, idCentralSuperiorEquiv, ClaseCentral, count(idCentral) as Cantidad from infoTX where ClaseCentral=:ClaseCentral and IdProyecto=:IdProyecto and idLocalidad=:idLocalidadActual group by idProyecto, idOperador, idREd, idLocalidad, idCentralSuperior, idCentralSuperiorEquiv, ClaseCentral;
delete from infoTX;
delete from InfoELEM where idProyecto=:idProyecto and idComponente=:idComponente and idsubComponente=:idsubComponente;
delete from InfoELEM where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual and idComponente=:idComponente and idsubComponente=:idsubComponente;
select sum(E1) as E1 from InfoE1 where (idCentralOrigen<>idCentralDestino) and (idCentralOrigen=:idCentral) and (idProyecto=:idProyecto);
select sum(E1) as E1 from InfoE1ix where (idCentralOrigen=:idCentral ) and (idProyecto=:idProyecto);
select sum(CantTrafico) as CantMinutos from InfoMEMIN where (idCentralOrigen<>idCentralDestino) and ((idCentralOrigen=:idCentral1) or (idCentralDestino=:idCentral2)) and (idProyecto=:idProyecto);
