-- The SQL texts of the client's shared data module, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from localidades;
select * from parametros;
SELECT * FROM TIPOSERVICIO;
select TipoRedPE, Escala from EspecPE order by Escala;
select * from entidad;
select * from procesos where idProyecto=:idProyecto;
delete from Procesos where idProyecto=:idProyecto;
insert into procesos (idProyecto, idProceso, incluir, Descripcion, Ok) select p.idProyecto, pr.idProceso,  pr.incluir, pr.Descripcion, 0 from procesosdef pr left outer join proyectos p on p.idDummy<>pr.idProceso where idProyecto=:idProyecto;
SELECT idPlantilla, Datos FROM PLANTILLAS WHERE IDPLANTILLA=:IDPLANTILLA;
select * from subcomponentes;
