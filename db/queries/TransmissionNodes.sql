-- The SQL texts of the transmission nodes and regional link costs, as the program sends them.
-- One statement per line; ":name" marks a parameter.

select * from TipifTORRES where escala IN (select min(escala) from TipifTORRES where (Escala>=:Escala));
select * from especSDH where idProveedor=:idProveedor and capacidad IN (select min(capacidad) from especSDH where idProveedor=:idProveedor and Capacidad>=:Capacidad);
select * from especTX where idComponente=:idComponente;
select * from especSELTORR;
select * from especTORRES;
select CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento from especOBRATX where (CantRadios=:CantRadios) and (TipoNodo=:TipoNodo);
select CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7 from especENERGIATX where (CantRadios=:CantRadios) and (TipoNodo=:TipoNodo);
delete from InfoNODOS where idProyecto=:idProyecto;
