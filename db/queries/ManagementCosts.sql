-- The SQL texts of the management costs, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from GestionSIG where idOperador=:idOperador and idRed=:idRed;
select * from GestionFallas where idOperador=:idOperador and idRed=:idRed;
select count(*) as cantidad from GestionFallas where idComponente='CX' and TieneFuncionCama=1 and idOperador=:idOperador and idRed=:idRed;
select sum(c.CantLineasEnEquipo) as CantLineas from Centrales c where c.clasecentral<>'IX' and c.IdOperador=:IdOperador and c.idRed=:idRed;
select * from CXH2 where idOperador=:idOperador;
select idProyecto, sum(capacidadPrim) as CantParesPrim, sum(capacidadSec) as CantParesSec, sum(capacidadDir) as CantParesDir from InfoPE where idProyecto=:idProyecto group by idProyecto;
select sum(e1totalesConmutacion) AS E1 from infocx WHERE IDPROYECTO=:idProyecto;
select * from EspecGE;
select idOperador, CantLineasLE from GestionLineasLE where idOperador=:idOperador;
delete from InfoSIG where idProyecto=:idProyecto;
delete from InfoELEM where idProyecto=:idProyecto and idComponente=:idComponente and idsubComponente=:idsubComponente;
delete from InfoGE where idProyecto=:idProyecto;
select * from InfoGE where idProyecto=:idProyecto;
