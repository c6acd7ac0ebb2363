-- The SQL texts of the signalling and synchronisation networks, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from infoSENAL where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
delete from InfoSENAL where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select * from Centrales where idOperador=:idOperador and idRed=:idRed and idLocalidad=:idLocalidadActual;
select * from InfoREDproy where idProyecto=:idProyecto;
select * from TipifSincro where Tamano=:Tamano;
select count(idItem) as cantEquipos from infoELEM WHERE (IdProyecto=:IdProyecto) and ((idSubcomponente='21') or (idSubcomponente='31'));
