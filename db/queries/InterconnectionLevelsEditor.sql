-- The SQL texts of the interconnection-levels editor, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select sum(E1) as E1 from infoE1 left outer join centrales co on (co.idOperador=infoE1.idOperador and co.idRed=infoE1.idRed and co.idCentral=idCentralOrigen) left outer join centrales cd on (cd.idOperador=infoE1.idOperador and cd.idRed=infoE1.idRed and cd.idCentral=idCentralDestino) where (idCentralOrigen=:idCentral)  and (idProyecto=:IdProyecto);
select * from NivelesIX where idProyecto=:idProyecto;
delete from NivelesIX where idProyecto=:idProyecto;
