-- The SQL texts of the exchange dimensioning, as the program sends them.
-- One statement per line; ":name" marks a parameter.

Select * from InfoCX where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
Select * from InfoCX where idProyecto=:idProyecto;
delete from InfoCX where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select p.idProyecto, c.idOperador, c.idRed, c.idLocalidad, c.IdCentral, eq.idProveedorEquiv as idProveedor, c.ClaseCentral, eq.idEquipo, c.Latitud, c.Longitud, c.Unidades, c.CantLineasEnEquipo, c.CantLineasAlambrica, c.CantLineasInalambrica, c.CantAbonadosEnServicio, c.CantAbonadosAlambrica, c.CantAbonadosInalambrica, c.TipoProcesamiento from proyectos p left outer join Centrales c on (c.idOperador=p.idOperador and c.idRed=p.idRed) left outer join CentralEquiv eq on (eq.idProveedor=c.idProveedor) where p.idProyecto=:idProyecto and c.idLocalidad=:idLocalidadActual and c.ClaseCentral<>'IX';
select * from infoCX where 1=0;
select * from especABO where idComponente=:idComponente and idSubComponente=:idSubComponente;
select * from especTRONC where idComponente=:idComponente and idSubComponente=:idSubComponente;
select * from especPROC where idComponente=:idComponente and idSubComponente=:idSubComponente;
select * from especCNTRL where idComponente=:idComponente and idSubComponente=:idSubComponente;
select * from especSENAL where idComponente=:idComponente and idSubComponente=:idSubComponente;
select * from EspecCentrales where idEquipo=:idEquipo;
select CantAbonados, Corriente, idItemRectificadores, idItemBaterias from Rectificadores where CantAbonados IN (select min(CantAbonados ) from Rectificadores where CantAbonados >=:CantAbonados);
select idComponente, idSubcomponente, idEquipo, Capacidad, idItem from especSELEC where idComponente=:idComponente and idSubcomponente=:idSubcomponente and idEquipo=:idEquipo and capacidad IN (select min(capacidad) from especSELEC where idComponente=:idComponente and idSubcomponente=:idSubcomponente and idEquipo=:idEquipo and Capacidad>=:Capacidad);
