-- The SQL texts of the switching costs, as the program sends them.
-- One statement per line; ":name" marks a parameter.

delete from InfoELEM where idProyecto=:idProyecto and idLocalidad=:idLocalidadActual and idComponente=:idComponente and idsubComponente=:idsubComponente;
