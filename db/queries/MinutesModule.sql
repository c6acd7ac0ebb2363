-- The SQL texts of the minutes module (minutes distribution, minutes matrices and totals), as
-- the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from MnH1 where idProyecto=:idProyecto;
select * from infoMIN where idProyecto=:idProyecto;
delete from infoMIN where idProyecto=:idProyecto;
select * from infoMIN where 1=0;
select * from infoMTMIN where idProyecto=:idProyecto;
delete from infoMTMIN where idProyecto=:idProyecto;
select * from infoMTMIN where 1=0;
select * from infoMEMIN where idProyecto=:idProyecto;
delete from infoMEMIN where idProyecto=:idProyecto;
select * from infoMEMIN where 1=0;
select * from infoMEXMIN where idProyecto=:idProyecto;
delete from infoMEXMIN where idProyecto=:idProyecto;
select * from infoMEXMIN where 1=0;
select sum(i.CantTrafico) as Traf from infoMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral;
select sum(i.CantTrafico) as Traf from infoMIN i where i.idProyecto=:idProyecto and i.idCentralDestino=:idCentral;
select sum(i.CantTrafico) as Traf from infoMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral and i.idCentralOrigen=i.idCentralDestino;
select sum(i.CantTrafico) as Traf from infoMIN i inner join centrales c on (c.idOperador=i.idOperador and c.idRed=i.idRed and c.idCentral=i.idCentralDestino) where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral and c.ClaseCentral='IX';
select sum(i.CantTrafico) as Traf from infoMIN i inner join centrales c on (c.idOperador=i.idOperador and c.idRed=i.idRed and c.idCentral=i.idCentralOrigen) where i.idProyecto=:idProyecto and i.idCentralDestino=:idCentral and c.ClaseCentral='IX';
select sum(i.CantTrafico) as CantMinutos from infoMEMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen<>i.idCentralDestino and (i.idCentralOrigen=:idCentral1 or i.idCentralDestino=:idCentral2);
select sum(i.CantTrafico) as CantMinutos from infoMEXMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen<>i.idCentralDestino and (i.idCentralOrigen=:idCentral1 or i.idCentralDestino=:idCentral2);
select sum(i.CantTrafico) as Traf from infoMEMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral;
select sum(i.CantTrafico) as Traf from infoMEMIN i where i.idProyecto=:idProyecto and i.idCentralDestino=:idCentral;
select sum(i.CantTrafico) as Traf from infoMEMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral and i.idCentralOrigen=i.idCentralDestino;
select sum(i.CantTrafico) as Traf from infoMEXMIN i where i.idProyecto=:idProyecto and i.idCentralOrigen=:idCentral;
select sum(i.CantTrafico) as Traf from infoMEXMIN i where i.idProyecto=:idProyecto and i.idCentralDestino=:idCentral;
