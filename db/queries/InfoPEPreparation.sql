-- The SQL texts of the outside-plant results per exchange, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from InfoPE where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
delete from InfoPE where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual;
select idproyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, TipoElementoDest, sum(CantidadTotal*Capacidad) AS CantPares from CantCajas where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual group by idproyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, TipoElementoDest order by idproyecto, idOperador, idRed, idLocalidad, idCentral, TipoRedPE, TipoElementoDest;
select * from InfoRED i where i.idProyecto=:idProyecto and i.idLocalidad=:idLocalidadActual;
