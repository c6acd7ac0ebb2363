-- The SQL texts of the project state view (texts built with the current ids, written here with parameters), as the program sends them.
-- One statement per line; ":name" marks a parameter.

Select count(*) as Kont from Centrales where idOperador = :idOperador and idRed = :idRed;
Select count(*) as Kont from Bucles where TipoRed='P' and idProyecto= :idProyecto;
Select count(*) as Kont from Bucles where TipoRed='D' and idProyecto= :idProyecto;
Select count(*) as Kont from Bucles where TipoRed='S' and idProyecto= :idProyecto;
Select count(*) as Kont from TipifRedDir where idProyecto= :idProyecto;
Select count(*) as Kont from TipifRedSec where idProyecto= :idProyecto;
Select count(*) as Kont from TipifMural where idProyecto= :idProyecto;
Select count(*) as Kont from TRH3 where idProyecto= :idProyecto;
Select count(*) as Kont from TRH4 where idProyecto= :idProyecto;
Select count(*) as Kont from Repetidoras where idProyecto= :idProyecto;
Select count(*) as Kont from Enlaces where idProyecto= :idProyecto;
Select count(*) as Kont from GestionAplic where idOperador = :idOperador;
Select count(*) as Kont from GestionConsumos where idOperador = :idOperador;
Select count(*) as Kont from GestionFallas where idOperador = :idOperador;
Select count(*) as Kont from cxh2 where idOperador = :idOperador;
Select count(*) as Kont from GestionRedCCS7 where idOperador = :idOperador;
Select count(*) as Kont from GestionSIG where idOperador = :idOperador;
