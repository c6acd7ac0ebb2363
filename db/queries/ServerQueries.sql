-- The SQL texts of the named queries of the server's model and security services, as the program sends them.
-- One statement per line; ":name" marks a parameter.

Select * from Operadores ORDER BY idOperador;
Select * from Proyectos;
Select * from Redes;
Select * from RedesDet;
Select * from Entidad;
select * from accesos order by Tabla;
select idItem, idMoneda, escala, Precio, PrecioAnterior from Precios where idItem=:idItem and idMoneda=:idMoneda and escala IN (select min(escala) from Precios where idItem=:idItem and idMoneda=:idMoneda and Escala>=:Escala);
select * from TiposID order by TipoID;
select * from UsuariosTablas order by Usuario,tabla;
select * from UsuariosTablas where Usuario=:Usuario and Tabla=:Tabla;
Select * from Operadores;
select idOperador, count(idOperador) AS Kont from Operadores where idOperador=:idOperador group by idOperador;
select * from tabla1;
select * from ciudades where codciudad=:CodCiudad;
Select c.CodCiudad, c.NombreCiudad, c.CodDep, d.NombreDep from Ciudades c left outer join departamentos d on (d.codDep=c.codDep) order by CodCiudad;
select codciudad, count(codciudad) AS Kont from ciudades where codciudad=:codciudad group by codciudad;
Select * from localizaciones where CodLocalizacion=:CodLocalizacion;
Select * from Localizaciones order by CodLocalizacion;
select CodLocalizacion, count(CodLocalizacion) AS Kont from Localizaciones where CodLocalizacion=:CodLocalizacion group by CodLocalizacion;
Select * from Centros Where CodCentro=:CodCentro;
Select * from centros order by CodCentro;
select CodCentro, count(CodCentro) AS Kont from Centros where CodCentro=:CodCentro group by CodCentro;
select * from Departamentos where codDep=:CodDep;
select * from Departamentos order by CodDep;
select CodDep, count(CodDep) AS Kont from Departamentos where CodDep=:CodDep group by CodDep;
select * from paises where CodPais=:CodPais;
select * from paises order by codPais;
select CodPais, count(CodPais) AS Kont from Paises where CodPais=:CodPais group by CodPais;
select * from reportes where CodFormato=:CodFormato;
select * from TestNov;
select * from TestDebCred where Code=:Code;
select * from perfiles;
