-- Seed catalogue. The project frame: processes, the parameter row, components and subcomponents, services, exchange classes,
-- suppliers and their equipment, company sizes, taxes, table access settings and saved queries.
-- Values are of our own making. Format as in db/schema/Def.sql: one INSERT per line.

-- Processes 0 to 9 of the global calculation, copied into Procesos for every project
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (0, 1, 'Preparacion de planta externa');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (1, 1, 'Planta externa por localidad');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (2, 1, 'Trafico y minutos');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (3, 1, 'Conmutacion');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (4, 1, 'Transmision local');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (5, 1, 'Transmision regional');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (6, 1, 'Gestion');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (7, 1, 'Inversiones y soporte');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (8, 1, 'Anualidades y costos de operacion');
INSERT INTO procesosdef (idProceso, Incluir, Descripcion) VALUES (9, 1, 'Interconexion');

-- The one row of model parameters, inside every range the parameter sheets check
INSERT INTO Parametros (id, ProcesarGeneracionPares, HorizonteProyeccion, DiasEntreFacturacionYRecaudo, CantLineasRSU, ModoTrafico, NumMinimoNodos, NumMaximoNodos, CantEstacTrabGestionRed, CantLicenciasClienteGestionRed, CantHerramientasGE, CantPasarelas, CantUsuariosConcurrentes, MetodoImportacionTR, MSUporLlamada, LongitudPromedioMensaje, idProveedorTX, CantRegistrosHoraFac, CantRegistrosProcesadosFac, TopeLineasParaTrafConstante, MinNumLineasLS, TasaCambio, CostoProcesamientoDatosHoraFac, CostoProcesamientoRecaudoFac, CostoImpresionHoja, CostoEntregaHoja, CostoCartografia, CostoInventarioRed, CostoConversion, CostoSoftware, CostoInterfaces, idItemInalambrica, TipoTecnologiaTX, idEquipoCX, UsarLambdaPE, PorcCrecimientoGeometricoAnual, WACC, TasaOportunidad, TarifaImpuestoRenta, PorcOcupacionStrips, PorcCanDir, DistPromEntrCam_RP_RD, DistPromEntrCamSec, PorcTrafLocal, PorcAbonadosResPorCentral, PorcAbonadosComercPorCentral, TrafPromPorAbonado, TrafPromAbonRes, TrafPromAbonNoRes, VelocidadEnlace, PorcUsoEnlaceSenalizacion7, PorcLineasServicioANumLineasEq, PorcTrafCursadoEnHoraPico, ProbabilidadPerdida, Desborde, DuracPromUnaLlamada, PorcIntentosLlamadaExitosos, DuracPromUnaLlamadaTasada, NumPromImpulsosTasacionPorLlam, NumPromMinPorImpulsoTasacion, NumMinUnImpulsoTasacionYSig, DistanciaMaximaEntreCentrales, UmbralSDH, FactorInversionesAdicTX, FactorUtilizacionCableTX, FactorUtilizacionCableTX_Reg, FactorOcupacionTX_Reg, FactorOcupacCanalizTXreg, FactorOcupacCanalizTX, FactorUtilizacionCableGestion, FactorOcupacionGx, CargaTraficoMaximaSenalizacion, FactorInversionesCXControl, FactorReservaProcesadorBHCA, FactorAplicacionTraficoCX, FactorInversionesCXFuerza, FactorInversionesCXMDF, PotenciaPorAbonado, VoltajeCentrales, CorrienteRecarga, ReservaDeCorriente, PorcReservaTecnicaCX, RelacInversionTerrenoAOficCen, RelacInversionEdificioAOficCen, RelacCostosIngInstAInversionCX, RelacCostosEqFuerzaOtrosACX, FactorLE, PorcAplicableATercPrimHoja, PorcInversionSoftw, EficienciaMaximaEnlaceSenal, NumMensajesSenalPorIntento, VelocidadCanal, PerdidaRutasDirectasFinales, PerdidaRutasDirectasNoFinales, PerdidaRutasH, UmbralRutaD, UmbralRutaH, Alfa1, Beta1, Alfa2, Beta2, Alfa3, Beta3, TiempoPromedioDuracIntentoLlam, UmbralTrafLEPorAbon, TrafOrigLECapitalVsResto, MaxAreaTerrenosTX, Alfa1_fm, Beta1_fm, Alfa3_fm, Beta3_fm, tope_trh1_a, tope_trh1_b, tope_trh2_a, tope_trh2_b) VALUES (1, 0, 10, 45, 2000, 1, 3, 12, 4, 6, 2, 2, 10, 1, 5, 300, 1, 50000, 200000, 500, 1000, 2850.5, 120.0, 0.35, 45.0, 300.0, 1500.0, 900.0, 400.0, 250.0, 180.0, 'INALAMBRICA-WLL', 'SDH', 'CX-ALFA-1', TRUE, 3.5, 12.5, 10.0, 33.0, 80.0, 60.0, 120.0, 80.0, 70.0, 85.0, 15.0, 0.05, 0.04, 0.12, 64000.0, 40.0, 85.0, 12.0, 0.01, 0.3, 120.0, 70.0, 150.0, 2.5, 1.0, 1.0, 250.0, 16.0, 10.0, 80.0, 70.0, 50.0, 50.0, 60.0, 20.0, 10.0, 0.4, 8.0, 20.0, 90.0, 6.0, 5.0, 1.5, 48.0, 20.0, 25.0, 15.0, 0.05, 0.2, 0.1, 0.08, 1.4, 30.0, 15.0, 0.4, 4.0, 64000.0, 0.01, 0.05, 0.01, 10.0, 5.0, 0.9, 0.95, 0.85, 0.9, 1.1, 0.95, 90.0, 0.003, 0.8, 400.0, 1.0, 0.9, 1.1, 0.95, 0.025, 0.02, 0.025, 0.1);

-- Components of the cost ledger; '09' names the operating costs that the interconnection costs per zone carry
INSERT INTO Componentes (idComponente, Nombre) VALUES ('01', 'Planta Externa');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('02', 'Conmutacion');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('03', 'Transmision Local');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('04', 'Transmision Regional');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('05', 'Gestion');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('06', 'Soporte');
INSERT INTO Componentes (idComponente, Nombre) VALUES ('09', 'Costos de Operacion');

-- Subcomponents with their interconnection gamma factor and sharing criterion
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('01', 'Red primaria equipos', '01', 'INVERSION', 0.35);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('02', 'Red primaria y directa', '01', 'INVERSION', 0.35);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('03', 'Red secundaria', '01', 'INVERSION', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('04', 'Acceso inalambrico', '01', 'INVERSION', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('11', 'Modulos de linea', '02', 'TRAFICO', 0.2);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('12', 'Modulos de interfaz', '02', 'TRAFICO', 0.2);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('13', 'Modulos troncales', '02', 'TRAFICO', 0.6);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('14', 'Matriz de conmutacion', '02', 'TRAFICO', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('15', 'Procesadores y control', '02', 'MINUTOS', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('16', 'Senalizacion', '02', 'TRAFICO', 0.6);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('17', 'Energia y clima', '02', 'TRAFICO', 0.4);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('18', 'Terreno', '02', 'INVERSION', 0.4);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('19', 'Edificio', '02', 'INVERSION', 0.4);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('20', 'Distribuidor principal', '02', 'TRAFICO', 0.2);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('21', 'Equipos de anillo', '03', 'TRAFICO', 0.6);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('22', 'Multiplexores locales', '03', 'TRAFICO', 0.6);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('23', 'Infraestructura de anillo', '03', 'TRAFICO', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('24', 'Cable de anillo', '03', 'TRAFICO', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('25', 'Cable de senalizacion', '03', 'TRAFICO', 0.6);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('26', 'Canalizacion local', '03', 'TRAFICO', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('27', 'Infraestructura local', '03', 'TRAFICO', 0.5);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('31', 'Equipos SDH', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('32', 'Equipos PDH', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('33', 'Torres y obra civil', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('34', 'Cable de fibra', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('35', 'Antenas', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('36', 'Radios', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('37', 'Sincronismo', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('38', 'Nodo de transmision', '04', 'TRAFICO', 0.7);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('43', 'Mediacion CDR', '05', 'MINUTOS', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('44', 'Facturacion', '05', 'MINUTOS', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('45', 'Gestion de red', '05', 'TRAFICO', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('46', 'Aplicaciones complementarias', '05', 'TRAFICO', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('47', 'Senalizacion SS7', '05', 'TRAFICO', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('48', 'Sistemas de informacion', '05', 'TRAFICO', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('49', 'Fallas y alarmas', '05', 'TRAFICO', 0.3);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('51', 'Terrenos y edificios', '06', 'INVERSION', 0.25);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('52', 'Muebles equipos y vehiculos', '06', 'INVERSION', 0.25);
INSERT INTO Subcomponentes (idSubcomponente, Nombre, idComponente, Criterio, Gamma) VALUES ('99', 'Costos de operacion', '', 'TRAFICO', 0.3);

-- TipoServicio
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('LE', 'Local extendida');
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('LD', 'Larga distancia');
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('TM', 'Telefonia movil');
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('IX', 'Interconexion');
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('TRELMIK', 'Trafico TRELMIK');
INSERT INTO TipoServicio (idServicio, Descripcion) VALUES ('ZORVEL', 'Trafico ZORVEL');

-- ClasesCentral
INSERT INTO ClasesCentral (ClaseCentral, Descripcion, Nivel) VALUES ('TS', 'Transito superior', 0);
INSERT INTO ClasesCentral (ClaseCentral, Descripcion, Nivel) VALUES ('TLS', 'Transito local', 1);
INSERT INTO ClasesCentral (ClaseCentral, Descripcion, Nivel) VALUES ('LS', 'Local', 2);
INSERT INTO ClasesCentral (ClaseCentral, Descripcion, Nivel) VALUES ('RSU', 'Unidad remota', 3);
INSERT INTO ClasesCentral (ClaseCentral, Descripcion, Nivel) VALUES ('IX', 'Interconexion', 1);

-- Proveedores
INSERT INTO Proveedores (idProveedor, Nombre) VALUES (1, 'Telcomar Sistemas');
INSERT INTO Proveedores (idProveedor, Nombre) VALUES (2, 'Nortex Redes');
INSERT INTO Proveedores (idProveedor, Nombre) VALUES (3, 'Fibralia Equipos');

-- Equipment model and equivalent supplier of each exchange supplier
INSERT INTO CentralEquiv (idProveedor, idProveedorEquiv, idEquipo) VALUES (1, 1, 'CX-ALFA-1');
INSERT INTO CentralEquiv (idProveedor, idProveedorEquiv, idEquipo) VALUES (2, 2, 'CX-BETA-2');
INSERT INTO CentralEquiv (idProveedor, idProveedorEquiv, idEquipo) VALUES (3, 1, 'CX-ALFA-1');

-- TamanosEmpr
INSERT INTO TamanosEmpr (CantAbonados, Tamano) VALUES (20000, 'PEQ');
INSERT INTO TamanosEmpr (CantAbonados, Tamano) VALUES (150000, 'MED');
INSERT INTO TamanosEmpr (CantAbonados, Tamano) VALUES (10000000, 'GRA');

-- Tax rates; the calculation reads the row of locality 11001
INSERT INTO Impuestos (idLocalidad, TarifaGravamenesIngreso, TarifaGravamenesInversion, TarifaContribuciones) VALUES ('11001', 4.0, 1.5, 2.0);
INSERT INTO Impuestos (idLocalidad, TarifaGravamenesIngreso, TarifaGravamenesInversion, TarifaContribuciones) VALUES ('05001', 3.5, 1.2, 2.0);

-- Accesos
INSERT INTO Accesos (Tabla, SelectAll, NumMinCaracteres, TopRec, Nivel) VALUES ('Operadores', TRUE, 3, 500, 1);
INSERT INTO Accesos (Tabla, SelectAll, NumMinCaracteres, TopRec, Nivel) VALUES ('Localidades', TRUE, 3, 1000, 1);
INSERT INTO Accesos (Tabla, SelectAll, NumMinCaracteres, TopRec, Nivel) VALUES ('Redes', TRUE, 3, 500, 1);
INSERT INTO Accesos (Tabla, SelectAll, NumMinCaracteres, TopRec, Nivel) VALUES ('Proyectos', TRUE, 3, 500, 1);
INSERT INTO Accesos (Tabla, SelectAll, NumMinCaracteres, TopRec, Nivel) VALUES ('Centrales', FALSE, 3, 200, 2);

-- Saved queries offered by the SQL console
INSERT INTO CONSULTAS (idConsulta, Descripcion, Usuario, sql) VALUES (1, 'Centrales de la red actual', 'Supervisor', 'select * from Centrales where idOperador=:idOperador and idRed=:idRed');
INSERT INTO CONSULTAS (idConsulta, Descripcion, Usuario, sql) VALUES (2, 'Costo por componente del proyecto', 'Supervisor', 'select idComponente, sum(CostoTotal) as CostoTotal from InfoELEM where idProyecto=:idProyecto group by idComponente');
INSERT INTO CONSULTAS (idConsulta, Descripcion, Usuario, sql) VALUES (3, 'Procesos del proyecto', 'Supervisor', 'select * from Procesos where idProyecto=:idProyecto order by idProceso');
