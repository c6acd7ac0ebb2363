-- The tables of an installation's database Def: the operators, networks, localities and projects,
-- the catalogues and engineering specifications the calculation reads, the operator data the
-- workbook imports write, and the result tables of every calculation step. The installation
-- builder runs this file in a fresh database folder, then Entidad.sql in the same folder.
--
-- Format (for the builder and the tests): statements end with ";" at the end of a line; lines
-- that start with "--" are comments. The engine's own dialect: CREATE TABLE with the primary key
-- and the table options inside the parentheses, CREATE INDEX for secondary indexes.
--
-- Every table here is encrypted with the server's table password. The quoted word
-- ZORVEL_TABLE_PASSWORD stands for it: the builder replaces every occurrence with the password
-- before it runs a statement. The placeholder holds no "?", so the text also prepares unchanged.
--
-- Keys: a table that the client resolves has the key fields the client sends as its primary
-- key. The cost ledger InfoELEM and the zone costs InfoCOSTOSZONAS and InfoCOSTOS legitimately
-- repeat their resolver keys, so they carry the surrogate key idRegistro (auto-increment) and a
-- non-unique index on those fields instead. InfoSEC holds one row per exchange and district, so
-- its key carries the district (idElementoOrig) beside the project and exchange the client
-- resolves by. Tables whose rows may repeat any key (InfoSEC_B, the transmission rings and
-- links, the signalling routes) have non-unique indexes only.

-- Project frame: operators, networks, localities, projects, processes, parameters and shared catalogues

CREATE TABLE Operadores (
  idOperador SMALLINT,
  Nombre VARCHAR(100),
  Estado SMALLINT,
  PRIMARY KEY (idOperador)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Redes (
  idOperador SMALLINT,
  idRed SMALLINT,
  Descripcion VARCHAR(100),
  Observaciones MEMO,
  PRIMARY KEY (idOperador, idRed)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RedesDet (
  idOperador SMALLINT,
  idRed SMALLINT,
  idLocalidad VARCHAR(5),
  PRIMARY KEY (idOperador, idRed, idLocalidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Localidades (
  idLocalidad VARCHAR(5),
  Nombre VARCHAR(50),
  CodDep VARCHAR(5),
  Z FLOAT,
  PRIMARY KEY (idLocalidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Proyectos (
  idProyecto INTEGER,
  Nombre VARCHAR(50),
  Fecha DATE,
  idOperador INTEGER,
  idRed INTEGER,
  Observaciones MEMO,
  Estado SMALLINT,
  idMoneda SMALLINT,
  idUsuario VARCHAR(10),
  CalculadoEn DATE,
  PorcProgreso SMALLINT,
  idDummy INTEGER,
  PRIMARY KEY (idProyecto)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE procesosdef (
  idProceso SMALLINT,
  Incluir SMALLINT,
  Descripcion VARCHAR(40),
  PRIMARY KEY (idProceso)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Procesos (
  idProyecto INTEGER,
  idProceso SMALLINT,
  Modificado SMALLINT,
  Incluir SMALLINT,
  Descripcion VARCHAR(40),
  Detalle VARCHAR(40),
  idLocalidad VARCHAR(5),
  PorcProgreso SMALLINT,
  Observaciones VARCHAR(80),
  FechProceso DATE,
  OK SMALLINT,
  Tiempo0 TIME,
  Tiempo1 TIME,
  PRIMARY KEY (idProyecto, idProceso)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Parametros (
  id AUTOINC,
  ProcesarGeneracionPares SMALLINT,
  HorizonteProyeccion SMALLINT,
  DiasEntreFacturacionYRecaudo SMALLINT,
  CantLineasRSU SMALLINT,
  ModoTrafico SMALLINT,
  NumMinimoNodos SMALLINT,
  NumMaximoNodos SMALLINT,
  CantEstacTrabGestionRed SMALLINT,
  CantLicenciasClienteGestionRed SMALLINT,
  CantHerramientasGE SMALLINT,
  CantPasarelas SMALLINT,
  CantUsuariosConcurrentes SMALLINT,
  MetodoImportacionTR SMALLINT,
  MSUporLlamada INTEGER,
  LongitudPromedioMensaje INTEGER,
  idProveedorTX INTEGER,
  CantRegistrosHoraFac INTEGER,
  CantRegistrosProcesadosFac INTEGER,
  TopeLineasParaTrafConstante INTEGER,
  MinNumLineasLS INTEGER,
  TasaCambio MONEY,
  CostoProcesamientoDatosHoraFac MONEY,
  CostoProcesamientoRecaudoFac MONEY,
  CostoImpresionHoja MONEY,
  CostoEntregaHoja MONEY,
  CostoCartografia MONEY,
  CostoInventarioRed MONEY,
  CostoConversion MONEY,
  CostoSoftware MONEY,
  CostoInterfaces MONEY,
  idItemInalambrica VARCHAR(20),
  TipoTecnologiaTX VARCHAR(3),
  idEquipoCX VARCHAR(20),
  UsarLambdaPE BOOLEAN,
  PorcCrecimientoGeometricoAnual FLOAT,
  WACC FLOAT,
  TasaOportunidad FLOAT,
  TarifaImpuestoRenta FLOAT,
  PorcOcupacionStrips FLOAT,
  PorcCanDir FLOAT,
  DistPromEntrCam_RP_RD FLOAT,
  DistPromEntrCamSec FLOAT,
  PorcTrafLocal FLOAT,
  PorcAbonadosResPorCentral FLOAT,
  PorcAbonadosComercPorCentral FLOAT,
  TrafPromPorAbonado FLOAT,
  TrafPromAbonRes FLOAT,
  TrafPromAbonNoRes FLOAT,
  VelocidadEnlace FLOAT,
  PorcUsoEnlaceSenalizacion7 FLOAT,
  PorcLineasServicioANumLineasEq FLOAT,
  PorcTrafCursadoEnHoraPico FLOAT,
  ProbabilidadPerdida FLOAT,
  Desborde FLOAT,
  DuracPromUnaLlamada FLOAT,
  PorcIntentosLlamadaExitosos FLOAT,
  DuracPromUnaLlamadaTasada FLOAT,
  NumPromImpulsosTasacionPorLlam FLOAT,
  NumPromMinPorImpulsoTasacion FLOAT,
  NumMinUnImpulsoTasacionYSig FLOAT,
  DistanciaMaximaEntreCentrales FLOAT,
  UmbralSDH FLOAT,
  FactorInversionesAdicTX FLOAT,
  FactorUtilizacionCableTX FLOAT,
  FactorUtilizacionCableTX_Reg FLOAT,
  FactorOcupacionTX_Reg FLOAT,
  FactorOcupacCanalizTXreg FLOAT,
  FactorOcupacCanalizTX FLOAT,
  FactorUtilizacionCableGestion FLOAT,
  FactorOcupacionGx FLOAT,
  CargaTraficoMaximaSenalizacion FLOAT,
  FactorInversionesCXControl FLOAT,
  FactorReservaProcesadorBHCA FLOAT,
  FactorAplicacionTraficoCX FLOAT,
  FactorInversionesCXFuerza FLOAT,
  FactorInversionesCXMDF FLOAT,
  PotenciaPorAbonado FLOAT,
  VoltajeCentrales FLOAT,
  CorrienteRecarga FLOAT,
  ReservaDeCorriente FLOAT,
  PorcReservaTecnicaCX FLOAT,
  RelacInversionTerrenoAOficCen FLOAT,
  RelacInversionEdificioAOficCen FLOAT,
  RelacCostosIngInstAInversionCX FLOAT,
  RelacCostosEqFuerzaOtrosACX FLOAT,
  FactorLE FLOAT,
  PorcAplicableATercPrimHoja FLOAT,
  PorcInversionSoftw FLOAT,
  EficienciaMaximaEnlaceSenal FLOAT,
  NumMensajesSenalPorIntento FLOAT,
  VelocidadCanal FLOAT,
  PerdidaRutasDirectasFinales FLOAT,
  PerdidaRutasDirectasNoFinales FLOAT,
  PerdidaRutasH FLOAT,
  UmbralRutaD FLOAT,
  UmbralRutaH FLOAT,
  Alfa1 FLOAT,
  Beta1 FLOAT,
  Alfa2 FLOAT,
  Beta2 FLOAT,
  Alfa3 FLOAT,
  Beta3 FLOAT,
  TiempoPromedioDuracIntentoLlam FLOAT,
  UmbralTrafLEPorAbon FLOAT,
  TrafOrigLECapitalVsResto FLOAT,
  MaxAreaTerrenosTX FLOAT,
  Alfa1_fm FLOAT,
  Beta1_fm FLOAT,
  Alfa3_fm FLOAT,
  Beta3_fm FLOAT,
  tope_trh1_a FLOAT,
  tope_trh1_b FLOAT,
  tope_trh2_a FLOAT,
  tope_trh2_b FLOAT,
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Plantillas (
  idPlantilla VARCHAR(20),
  Datos BLOB,
  PRIMARY KEY (idPlantilla)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Componentes (
  idComponente VARCHAR(5),
  Nombre VARCHAR(30),
  PRIMARY KEY (idComponente)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Subcomponentes (
  idSubcomponente VARCHAR(5),
  Nombre VARCHAR(30),
  idComponente VARCHAR(5),
  Criterio VARCHAR(10),
  Gamma FLOAT,
  PRIMARY KEY (idSubcomponente)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByComponente ON Subcomponentes (idComponente, idSubcomponente);

CREATE TABLE TipoServicio (
  idServicio VARCHAR(12),
  Descripcion VARCHAR(40),
  PRIMARY KEY (idServicio)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE ClasesCentral (
  ClaseCentral VARCHAR(3),
  Descripcion VARCHAR(40),
  Nivel INTEGER,
  PRIMARY KEY (ClaseCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Proveedores (
  idProveedor INTEGER,
  Nombre VARCHAR(50),
  PRIMARY KEY (idProveedor)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE CentralEquiv (
  idProveedor INTEGER,
  idProveedorEquiv INTEGER,
  idEquipo VARCHAR(20),
  PRIMARY KEY (idProveedor)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TamanosEmpr (
  CantAbonados INTEGER,
  Tamano VARCHAR(3),
  PRIMARY KEY (CantAbonados)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Impuestos (
  idLocalidad VARCHAR(5),
  TarifaGravamenesIngreso FLOAT,
  TarifaGravamenesInversion FLOAT,
  TarifaContribuciones FLOAT,
  PRIMARY KEY (idLocalidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Accesos (
  Tabla VARCHAR(40),
  SelectAll BOOLEAN,
  NumMinCaracteres SMALLINT,
  TopRec INTEGER,
  Nivel SMALLINT,
  PRIMARY KEY (Tabla)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE CONSULTAS (
  idConsulta AUTOINC,
  Descripcion VARCHAR(60),
  Usuario VARCHAR(20),
  sql MEMO,
  PRIMARY KEY (idConsulta)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Costs: prices, items, cost lines, accounts and the support and management specifications

CREATE TABLE Precios (
  idItem VARCHAR(20),
  idMoneda SMALLINT,
  Escala FLOAT,
  Precio MONEY,
  PrecioAnterior MONEY,
  PRIMARY KEY (idItem, idMoneda, Escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Elementos (
  idItem VARCHAR(20),
  Descripcion VARCHAR(60),
  Unidad VARCHAR(10),
  idLineaInsumo VARCHAR(10),
  Cuenta VARCHAR(10),
  PRIMARY KEY (idItem)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLinea ON Elementos (idLineaInsumo);

CREATE TABLE LineasELEM (
  idLinea VARCHAR(10),
  Descripcion VARCHAR(50),
  Nivel SMALLINT,
  EsSensibleAlTrafico SMALLINT,
  EsDepreciable SMALLINT,
  VidaUtil SMALLINT,
  PorcValorSalvamento FLOAT,
  TarifaImpuestoInversion FLOAT,
  PRIMARY KEY (idLinea)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Cuentas (
  Codigo VARCHAR(10),
  Descripcion VARCHAR(50),
  idClase VARCHAR(1),
  Modo VARCHAR(3),
  OtrosOpex SMALLINT,
  FactorCostoGran FLOAT,
  FactorCostoMed FLOAT,
  FactorCostoPeq FLOAT,
  idComponente VARCHAR(5),
  PRIMARY KEY (Codigo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoOTROSOPEX (
  idRegistro AUTOINC,
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idOrigen VARCHAR(5),
  idItem VARCHAR(20),
  Capacidad SMALLINT,
  Cantidad FLOAT,
  FactorUtilizacion FLOAT,
  CostoUnit MONEY,
  CostoTotal MONEY,
  PRIMARY KEY (idRegistro)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByProyecto ON InfoOTROSOPEX (idProyecto, idComponente, idSubcomponente, idItem);

CREATE TABLE EspecGE (
  idEspecGE SMALLINT,
  idPlataformaSIG VARCHAR(20),
  idProduccionSIG VARCHAR(20),
  idServidorPlataformaGestionRed VARCHAR(20),
  idSoftwareServidorGestionRed VARCHAR(20),
  idColectoresDatos VARCHAR(20),
  idEstacTrabGestionRed VARCHAR(20),
  idLicClienteGestionRed VARCHAR(20),
  idLicAdminGestionRed VARCHAR(20),
  idAplicacComplGestionRed VARCHAR(20),
  idServidorAplicComplGestionRed VARCHAR(20),
  idLicClienteAplicGestionRed VARCHAR(20),
  idPasarelasGestionRed VARCHAR(20),
  idServImplemGestionRed VARCHAR(20),
  idAplicativoFA VARCHAR(20),
  idServidorFA VARCHAR(20),
  idPasarelaFA VARCHAR(20),
  idAdaptadorFuentesFA VARCHAR(20),
  idEstacTrabFA VARCHAR(20),
  idLicClieFA VARCHAR(20),
  idServiciosFA VARCHAR(20),
  idMediadorCDRpeq VARCHAR(20),
  idServiciosCDRpeq VARCHAR(20),
  idMediadorCDRmed VARCHAR(20),
  idServiciosCDRmed VARCHAR(20),
  idMediadorCDRgra VARCHAR(20),
  idServiciosCDRgra VARCHAR(20),
  idServSoftwSS7 VARCHAR(20),
  idTarjetasE1SS7 VARCHAR(20),
  idLicenciaAC VARCHAR(20),
  idServidorAC VARCHAR(20),
  idBDatosAC VARCHAR(20),
  idEstacTrabAC VARCHAR(20),
  idServiciosAC VARCHAR(20),
  PRIMARY KEY (idEspecGE)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecSOPORTE (
  idSoporte VARCHAR(10),
  PorcValoracionGran FLOAT,
  PorcValoracionMed FLOAT,
  PorcValoracionPeq FLOAT,
  idItem VARCHAR(20),
  PRIMARY KEY (idSoporte)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Outside-plant specifications

CREATE TABLE EspecPE (
  TipoRedPE SMALLINT,
  Escala INTEGER,
  idRedAereaPostesTipica VARCHAR(10),
  idRedAereaMuralTipica VARCHAR(10),
  idInstalacionesPostes VARCHAR(10),
  idInstalacionesMural VARCHAR(10),
  CapacidadOptimaPrim SMALLINT,
  CapacidadCableTipicoPrim SMALLINT,
  CapacidadCablePromPrim SMALLINT,
  CapacidadCablePromSec SMALLINT,
  idConex VARCHAR(20),
  idPuente VARCHAR(20),
  idCableInt VARCHAR(20),
  idBast VARCHAR(20),
  idEmpTerm VARCHAR(20),
  idZanjaCalz_RP_RD VARCHAR(20),
  idZanjaAnden_RP_RD VARCHAR(20),
  idDucto_RP_RD VARCHAR(20),
  idAnden_RP_RD VARCHAR(20),
  idCalz_RP_RD VARCHAR(20),
  escala_ZanjaCalz_RP_RD FLOAT,
  escala_ZanjaAnden_RP_RD FLOAT,
  escala_Anden_RP_RD FLOAT,
  escala_Calz_RP_RD FLOAT,
  escala_Ducto_RP_RD FLOAT,
  Cantidad_ZanjaCalz_RP_RD FLOAT,
  cantidad_ZanjaAnden_RP_RD FLOAT,
  cantidad_Ducto_RP_RD FLOAT,
  cantidad_Anden_RP_RD FLOAT,
  cantidad_Calz_RP_RD FLOAT,
  idCamara_RP_RD VARCHAR(20),
  Cantidad_Camara_RP_RD SMALLINT,
  NumDuctosPrim SMALLINT,
  NumDuctosSecA SMALLINT,
  NumDuctosSecB SMALLINT,
  NumDuctosMinSec SMALLINT,
  DistPromEntrCam_RP_RD FLOAT,
  DistPromEntrCam_RS FLOAT,
  idEmp_RP_I VARCHAR(20),
  idEmp_RP_II VARCHAR(20),
  idEmp_RP_III VARCHAR(20),
  idEmp_RP_IV VARCHAR(20),
  idEmp_RP_V VARCHAR(20),
  CantEmp_RP_I SMALLINT,
  CantEmp_RP_II SMALLINT,
  CantEmp_RP_III SMALLINT,
  CantEmp_RP_IV SMALLINT,
  CantEmp_RP_V VARCHAR(10),
  idEmp_RD_I VARCHAR(20),
  idEmp_RD_II VARCHAR(20),
  idEmp_RD_III VARCHAR(20),
  idEmp_RD_IV VARCHAR(20),
  idEmp_RD_V VARCHAR(20),
  idEmp_RD_VI VARCHAR(20),
  idEmp_RD_VII VARCHAR(20),
  CantEmp_RD_I SMALLINT,
  CantEmp_RD_II SMALLINT,
  CantEmp_RD_III SMALLINT,
  CantEmp_RD_IV SMALLINT,
  CantEmp_RD_V SMALLINT,
  CantEmp_RD_VI SMALLINT,
  CantEmp_RD_VII SMALLINT,
  idZanjaSec VARCHAR(20),
  idZanjaCalzSec VARCHAR(20),
  idZanjaAndenSec VARCHAR(20),
  idDuctoSec VARCHAR(20),
  idAndenSec VARCHAR(20),
  idCalzSec VARCHAR(20),
  idEmp_RS_I VARCHAR(20),
  idEmp_RS_II VARCHAR(20),
  idEmp_RS_III VARCHAR(20),
  idEmp_RS_IV VARCHAR(20),
  CantEmp_RS_I SMALLINT,
  CantEmp_RS_II SMALLINT,
  CantEmp_RS_III SMALLINT,
  CantEmp_RS_IV SMALLINT,
  CantParesArm SMALLINT,
  PorcRedAereaMuralDir FLOAT,
  PorcRedAereaPostesDir FLOAT,
  PorcRedAereaMuralSec FLOAT,
  PorcRedAereaPostesSec FLOAT,
  idAcometida VARCHAR(10),
  CantParesAcoMural INTEGER,
  CantParesAcoPostes INTEGER,
  PRIMARY KEY (TipoRedPE)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Resistividades (
  Calibre FLOAT,
  Resistividad FLOAT,
  PRIMARY KEY (Calibre)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Bastidores (
  Escala FLOAT,
  Tamano FLOAT,
  PRIMARY KEY (Escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Tipificaciones (
  TipoRed VARCHAR(1),
  TipoRedPE SMALLINT,
  Escala FLOAT,
  Valor FLOAT,
  PRIMARY KEY (TipoRed, TipoRedPE, Escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE CapacidadElemento (
  TipoElemento VARCHAR(2),
  Capacidad INTEGER,
  PRIMARY KEY (TipoElemento, Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RelacDuctos (
  NumDuctos INTEGER,
  Cantidad INTEGER,
  PRIMARY KEY (NumDuctos)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RelacRepav (
  NumDuctos INTEGER,
  Ancho FLOAT,
  PRIMARY KEY (NumDuctos)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RelacCamaras (
  Escala FLOAT,
  idItem VARCHAR(20),
  PRIMARY KEY (Escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TamArmarios (
  Capacidad INTEGER,
  Tamano INTEGER,
  PRIMARY KEY (Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Equivalencias (
  TipoElemento VARCHAR(2),
  idEquivalente VARCHAR(10),
  PRIMARY KEY (TipoElemento)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RedAerea (
  idRedAerea VARCHAR(5),
  Descripcion VARCHAR(40),
  ParesMetro FLOAT,
  PRIMARY KEY (idRedAerea)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE RedAereaDet (
  idRedAerea VARCHAR(5),
  TipoRedPE SMALLINT,
  Calibre FLOAT,
  Escala FLOAT,
  idItem VARCHAR(20),
  Cantidad INTEGER,
  PRIMARY KEY (idRedAerea, TipoRedPE, Calibre, Escala, idItem)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Switching specifications

CREATE TABLE EspecABO (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  MaxNumLineas INTEGER,
  Erlangs FLOAT,
  ProbabilidadPerdida FLOAT,
  E1 INTEGER,
  idItemLIN VARCHAR(20),
  idItemINT VARCHAR(20),
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecTRONC (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  E1 INTEGER,
  idItem VARCHAR(20),
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecPROC (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  Capacidad FLOAT,
  idItem VARCHAR(20),
  Distribuido SMALLINT,
  E1llamadas INTEGER,
  LineasLlamadas INTEGER,
  CantProcLlamada INTEGER,
  CantProcOyM INTEGER,
  E1troncales INTEGER,
  CantProcTroncal INTEGER,
  CantProc7 INTEGER,
  idItemProcLlamadas VARCHAR(20),
  idItemProcOYM VARCHAR(20),
  idItemProcTroncal VARCHAR(20),
  idItemProcSS7 VARCHAR(20),
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecCNTRL (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  idItemSoftware VARCHAR(20),
  idItemDispositivoES VARCHAR(20),
  FactorAjuste FLOAT,
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecSENAL (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  idItemTerminal VARCHAR(20),
  idItemControl VARCHAR(20),
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecCentrales (
  idEquipo VARCHAR(20),
  Descripcion VARCHAR(40),
  idProveedor INTEGER,
  PrecioPorLinea MONEY,
  ConsumoPotenciaAirePorAbonado FLOAT,
  ConsumoPotenciaAirePorE1 FLOAT,
  Area FLOAT,
  AreaAdscrita FLOAT,
  AreaAdscritaRSU FLOAT,
  FactorInversionesCXMDF FLOAT,
  idAireAcondicionado VARCHAR(20),
  idGenerador VARCHAR(20),
  idDistribuidor VARCHAR(20),
  idDDF VARCHAR(20),
  idTerreno VARCHAR(20),
  idEdificio VARCHAR(20),
  idSoftware VARCHAR(20),
  idDispositivoES VARCHAR(20),
  idEquipoFuerza VARCHAR(20),
  PRIMARY KEY (idEquipo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Rectificadores (
  CantAbonados INTEGER,
  Corriente FLOAT,
  idItemRectificadores VARCHAR(20),
  idItemBaterias VARCHAR(20),
  PRIMARY KEY (CantAbonados)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecSELEC (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idEquipo VARCHAR(20),
  Capacidad INTEGER,
  idItem VARCHAR(20),
  PRIMARY KEY (idComponente, idSubcomponente, idEquipo, Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Transmission specifications

CREATE TABLE EspecTX (
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idItemInsumo VARCHAR(20),
  idItemInstalacion VARCHAR(20),
  Escala FLOAT,
  Cantidad FLOAT,
  Porcentaje FLOAT,
  PRIMARY KEY (idComponente, idSubcomponente, idItemInsumo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX BySubcomponente ON EspecTX (idSubcomponente);

CREATE TABLE EspecSDH (
  idProveedor INTEGER,
  Capacidad INTEGER,
  idEquipo VARCHAR(20),
  idItem VARCHAR(20),
  Cantidad INTEGER,
  CapacidadMax INTEGER,
  Umbral FLOAT,
  FactorInversionesAdic FLOAT,
  PRIMARY KEY (idProveedor, Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecPDH (
  idProveedor INTEGER,
  Capacidad INTEGER,
  idEquipo VARCHAR(20),
  idItem VARCHAR(20),
  Cantidad INTEGER,
  CapacidadMax INTEGER,
  FactorInversionesAdic FLOAT,
  PRIMARY KEY (idProveedor, Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecANTENAS (
  idProveedor INTEGER,
  Distancia FLOAT,
  Diametro FLOAT,
  idEquipo VARCHAR(20),
  idItem VARCHAR(20),
  PRIMARY KEY (idProveedor, Distancia)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecR_Enlac (
  idProveedor INTEGER,
  Distancia FLOAT,
  Tecnologia VARCHAR(15),
  Velocidad FLOAT,
  idEquipo VARCHAR(20),
  idItem VARCHAR(20),
  PRIMARY KEY (idProveedor, Distancia)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecSELTORR (
  CantRadios SMALLINT,
  TipoNodo VARCHAR(10),
  TipoTorre VARCHAR(10),
  PRIMARY KEY (CantRadios, TipoNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecTORRES (
  idProveedor INTEGER,
  TipoTorre VARCHAR(10),
  Altura SMALLINT,
  idItem VARCHAR(20),
  AreaRequerida FLOAT,
  PRIMARY KEY (idProveedor, TipoTorre, Altura)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TipifTORRES (
  Escala SMALLINT,
  Valor SMALLINT,
  PRIMARY KEY (Escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecOBRATX (
  CantRadios SMALLINT,
  TipoNodo VARCHAR(10),
  idCaseta VARCHAR(20),
  idShelter VARCHAR(20),
  Area FLOAT,
  idCerramiento VARCHAR(20),
  PRIMARY KEY (CantRadios, TipoNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE EspecENERGIATX (
  CantRadios SMALLINT,
  TipoNodo VARCHAR(10),
  Aplica1 SMALLINT,
  Aplica2 SMALLINT,
  Aplica3 SMALLINT,
  Aplica4 SMALLINT,
  Aplica5 SMALLINT,
  Aplica6 SMALLINT,
  Aplica7 SMALLINT,
  idItem1 VARCHAR(20),
  idItem2 VARCHAR(20),
  idItem3 VARCHAR(20),
  idItem4 VARCHAR(20),
  idItem5 VARCHAR(20),
  idItem6 VARCHAR(20),
  idItem7 VARCHAR(20),
  PRIMARY KEY (CantRadios, TipoNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TipifSincro (
  Tamano VARCHAR(5),
  idItem VARCHAR(20),
  Cantidad SMALLINT,
  AplicaSegunMultiplexores SMALLINT,
  PRIMARY KEY (Tamano, idItem)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Operator data written by the workbook imports and the interconnection-levels editor

CREATE TABLE Centrales (
  IdOperador INTEGER,
  idRed INTEGER,
  IdCentral VARCHAR(10),
  IdLocalidad VARCHAR(5),
  Descripcion VARCHAR(40),
  IdProveedor INTEGER,
  VersionCentral VARCHAR(15),
  ClaseCentral VARCHAR(3),
  idCentralSuperior VARCHAR(10),
  EsNodoIX SMALLINT,
  idEquipo VARCHAR(20),
  Latitud VARCHAR(15),
  Longitud VARCHAR(15),
  Unidades VARCHAR(4),
  CantLineasEnEquipo INTEGER,
  CantLineasAlambrica INTEGER,
  CantLineasInalambrica INTEGER,
  TecnologiaInalambrica VARCHAR(15),
  CantAbonadosEnServicio INTEGER,
  CantAbonadosAlambrica INTEGER,
  CantAbonadosInalambrica INTEGER,
  TipoProcesamiento VARCHAR(10),
  TipoRedPE SMALLINT,
  NumLinea INTEGER,
  PRIMARY KEY (IdOperador, idRed, IdCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON Centrales (IdOperador, idRed, IdLocalidad);

CREATE INDEX ByCentral ON Centrales (IdCentral);

CREATE TABLE Bucles (
  idProyecto INTEGER,
  IdCentral VARCHAR(10),
  TipoRed VARCHAR(1),
  TipoElementoOrig VARCHAR(2),
  IdElementoOrig VARCHAR(15),
  TipoElementoDest VARCHAR(2),
  IdElementoDest VARCHAR(15),
  IdOperador INTEGER,
  idRed INTEGER,
  IdLocalidad VARCHAR(5),
  Calibre FLOAT,
  Capacidad INTEGER,
  CapacidadSecundaria INTEGER,
  ValorBucle FLOAT,
  Distancia FLOAT,
  ParesMetro FLOAT,
  TipoRedPE SMALLINT,
  PRIMARY KEY (idProyecto, IdCentral, TipoRed, TipoElementoOrig, IdElementoOrig, TipoElementoDest, IdElementoDest)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON Bucles (idProyecto, IdLocalidad, TipoRed);

CREATE INDEX ByOperador ON Bucles (IdOperador, idRed);

CREATE TABLE TipifRedDir (
  idProyecto INTEGER,
  idLocalidad VARCHAR(5),
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  PorcCan FLOAT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON TipifRedDir (idProyecto, idLocalidad);

CREATE TABLE TipifRedSec (
  idProyecto INTEGER,
  idLocalidad VARCHAR(5),
  idCentral VARCHAR(10),
  idDistrito VARCHAR(15),
  idOperador INTEGER,
  idRed INTEGER,
  PorcCan FLOAT,
  CantArmarios SMALLINT,
  PRIMARY KEY (idProyecto, idCentral, idDistrito)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON TipifRedSec (idProyecto, idLocalidad);

CREATE TABLE TipifMural (
  idProyecto INTEGER,
  idLocalidad VARCHAR(5),
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  RedMural SMALLINT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON TipifMural (idProyecto, idLocalidad);

CREATE TABLE Trafico (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  Servicio VARCHAR(12),
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idOperador, idRed, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Enrutamiento (
  idProyecto INTEGER,
  IdOperador INTEGER,
  idRed INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  IdCentralOrigen VARCHAR(10),
  IdCentralDestino VARCHAR(10),
  TipoRuta VARCHAR(1),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  idRuta SMALLINT,
  PRIMARY KEY (idProyecto, IdOperador, idRed, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TRH3 (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idNodo VARCHAR(10),
  idCentral VARCHAR(10),
  ClaseCentral VARCHAR(5),
  CantTraficoOrigIXLD FLOAT,
  CantTraficoTermIXLD FLOAT,
  CantTraficoOrigIXTM FLOAT,
  CantTraficoTermIXTM FLOAT,
  CantTraficoOrigIXLE FLOAT,
  CantTraficoTermIXLE FLOAT,
  CantTraficoOrigTRELMIK FLOAT,
  CantTraficoTermTRELMIK FLOAT,
  Servicio VARCHAR(12),
  idOperadorIX INTEGER,
  idLocalidad VARCHAR(5),
  PRIMARY KEY (idProyecto, idOperador, idRed, idNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TRH4 (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idNodo VARCHAR(10),
  idCentral VARCHAR(10),
  ClaseCentral VARCHAR(5),
  CantTraficoOrigTRELMIK FLOAT,
  CantTraficoOrigZORVEL FLOAT,
  CantTraficoTermZORVEL FLOAT,
  CantTraficoOrigIX FLOAT,
  CantTraficoTermIX FLOAT,
  idLocalidad VARCHAR(5),
  PRIMARY KEY (idProyecto, idOperador, idRed, idNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE MnH1 (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  Departamento VARCHAR(20),
  TRELMIK FLOAT,
  ZORVEL FLOAT,
  IXsaliente FLOAT,
  IXentrante FLOAT,
  RelacionImpulsosPorMin FLOAT,
  LineasEnServicio INTEGER,
  PRIMARY KEY (idProyecto, idOperador, idRed)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Repetidoras (
  idProyecto INTEGER,
  idRepetidora VARCHAR(5),
  idOperador INTEGER,
  idRed INTEGER,
  Departamento VARCHAR(20),
  Localidad VARCHAR(20),
  idLocalidad VARCHAR(5),
  NombreRepetidora VARCHAR(156),
  Jerarquia SMALLINT,
  TipoRepetidora VARCHAR(10),
  RedPertenencia VARCHAR(10),
  CantOperadoresUso SMALLINT,
  PropiedadTorre VARCHAR(10),
  Altura SMALLINT,
  PRIMARY KEY (idProyecto, idRepetidora)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Enlaces (
  idProyecto INTEGER,
  idEnlace INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  MedioTX VARCHAR(10),
  idNodoOrigen VARCHAR(10),
  NombreNodoOrigen VARCHAR(30),
  idNodoCorresponsal VARCHAR(10),
  NombreNodoCorresponsal VARCHAR(30),
  DistanciaEnlace FLOAT,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idEnlace)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE GestionSIG (
  idOperador INTEGER,
  idRed INTEGER,
  CostoParCartografia MONEY,
  CostoParInventario MONEY,
  CostoParConversion MONEY,
  CostoParImplementacion MONEY,
  CostoParInterfaces MONEY,
  PRIMARY KEY (idOperador, idRed)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE GestionFallas (
  idOperador INTEGER,
  idRed INTEGER,
  idComponente VARCHAR(5),
  id AUTOINC,
  idEquipo VARCHAR(20),
  CantEquipos SMALLINT,
  ConectaDirectamente SMALLINT,
  idGestor VARCHAR(20),
  TieneFuncionCama SMALLINT,
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByRed ON GestionFallas (idOperador, idRed);

CREATE TABLE CXH2 (
  idOperador INTEGER,
  CantLineasLE INTEGER,
  PRIMARY KEY (idOperador)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE GestionLineasLE (
  idOperador INTEGER,
  CantLineasLE INTEGER,
  PRIMARY KEY (idOperador)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE GestionAplic (
  id AUTOINC,
  idOperador INTEGER,
  idRed INTEGER,
  idAplicacion VARCHAR(20),
  Descripcion VARCHAR(60),
  Cantidad INTEGER,
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByRed ON GestionAplic (idOperador, idRed);

CREATE TABLE GestionConsumos (
  id AUTOINC,
  idOperador INTEGER,
  idRed INTEGER,
  idConsumo VARCHAR(20),
  Descripcion VARCHAR(60),
  Valor MONEY,
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByRed ON GestionConsumos (idOperador, idRed);

CREATE TABLE GestionRedCCS7 (
  id AUTOINC,
  idOperador INTEGER,
  idRed INTEGER,
  idEquipo VARCHAR(20),
  CantEquipos SMALLINT,
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByRed ON GestionRedCCS7 (idOperador, idRed);

CREATE TABLE NivelesIX (
  idProyecto INTEGER,
  IdCentralIX VARCHAR(10),
  idCentral VARCHAR(10),
  IdOperador INTEGER,
  idRed INTEGER,
  IdLocalidad VARCHAR(5),
  ClaseCentral VARCHAR(3),
  CantAbonadosEnServicio INTEGER,
  PRIMARY KEY (idProyecto, IdCentralIX, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByCentral ON NivelesIX (idProyecto, idCentral);

-- Traffic, minutes and switching results

CREATE TABLE RelacCentrales (
  idProyecto INTEGER,
  IdOperador INTEGER,
  idRed INTEGER,
  idNodo VARCHAR(10),
  IdCentral VARCHAR(10),
  idLocalidad VARCHAR(5),
  Latitud VARCHAR(15),
  Longitud VARCHAR(15),
  Unidades VARCHAR(4),
  idNodoSuperior VARCHAR(10),
  IdCentralSuperior VARCHAR(10),
  idLocalidadSuperior VARCHAR(5),
  LatitudCentralSuperior VARCHAR(15),
  LongitudCentralSuperior VARCHAR(15),
  UnidadesCentralSuperior VARCHAR(4),
  LongitudLineaRecta FLOAT,
  LongitudEnrutamiento FLOAT,
  ClaseCentral VARCHAR(5),
  ClaseCentralSuperior VARCHAR(5),
  PRIMARY KEY (idProyecto, IdOperador, idRed, idNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TmpEnrut (
  idProyecto INTEGER,
  IdOperador INTEGER,
  idRed INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  IdCentralOrigen VARCHAR(10),
  IdCentralDestino VARCHAR(10),
  TipoRuta VARCHAR(1),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  idRuta SMALLINT,
  PRIMARY KEY (idProyecto, IdOperador, idRed, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMPP (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMT (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoME (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMEX (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoPORCIX (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  Porcentaje FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoVZ (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  Valor FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCIRC (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  Cantidad FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoE1 (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  E1 FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoE1IX (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  E1 FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMIN (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMTMIN (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMEMIN (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoMEXMIN (
  idProyecto INTEGER,
  idNodoOrigen VARCHAR(10),
  idNodoDestino VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  CantTrafico FLOAT,
  idOperadorOrigen INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idOperadorDestino INTEGER,
  idLocalidadDestino VARCHAR(5),
  PRIMARY KEY (idProyecto, idNodoOrigen, idNodoDestino)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoTRCX (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  TrafSenalizacion FLOAT,
  E1Senalizacion INTEGER,
  BHCA FLOAT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCX (
  IdProyecto INTEGER,
  IdCentral VARCHAR(10),
  IdOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idProveedor INTEGER,
  idEquipo VARCHAR(20),
  ClaseCentral VARCHAR(3),
  Latitud VARCHAR(15),
  Longitud VARCHAR(15),
  Unidades VARCHAR(4),
  CantLineasEnEquipo INTEGER,
  CantLineasAlambrica INTEGER,
  CantLineasInalambrica INTEGER,
  CantAbonadosEnServicio INTEGER,
  CantAbonadosAlambrica INTEGER,
  CantAbonadosInalambrica INTEGER,
  TipoProcesamiento SMALLINT,
  TrafSenalizacion FLOAT,
  E1Senalizacion INTEGER,
  CantSubmodulosLinea INTEGER,
  CantSubmodulosInterfaz INTEGER,
  E1TotalesConmutacion INTEGER,
  E1totalesEtapaTroncal INTEGER,
  E1TotalesEtapaTroncal_ix FLOAT,
  E1TotalesEtapaTroncal_ix_excl INTEGER,
  CantModulosTroncalesBasicos INTEGER,
  CapacidadE1ModuloTroncal INTEGER,
  CostoUnitModuloTroncal MONEY,
  E1enlacesConexion INTEGER,
  E1enlacesConexion_ix INTEGER,
  CantProcesadoresLlamadas INTEGER,
  CantProcesadoresOYM INTEGER,
  CantProcesadoresTroncal INTEGER,
  CantProcesadoresSS7 INTEGER,
  CantTerminalesSenalizacion INTEGER,
  FactorInversionesCXMDF FLOAT,
  FactorReservaProcesadorBHCA FLOAT,
  idItemLIN VARCHAR(20),
  idItemINT VARCHAR(20),
  idItemTRONC VARCHAR(20),
  idItemSELEC VARCHAR(20),
  idItemPROC VARCHAR(20),
  idItemProcLlamadas VARCHAR(20),
  idItemProcOYM VARCHAR(20),
  idItemProcTroncal VARCHAR(20),
  idItemProcSS7 VARCHAR(20),
  idItemSoftware VARCHAR(20),
  idItemDispositivoES VARCHAR(20),
  idItemTerminalesSenalizacion VARCHAR(20),
  idItemControlSenalizacion VARCHAR(20),
  idItemFuerza VARCHAR(20),
  idItemBaterias VARCHAR(20),
  idItemDistribuidor VARCHAR(20),
  idItemDDF VARCHAR(20),
  idItemAire VARCHAR(20),
  idItemTerreno VARCHAR(20),
  idItemEdificio VARCHAR(20),
  BHCA FLOAT,
  ConsumoPotencia FLOAT,
  CorrienteAlimentacionEquipos FLOAT,
  CorrienteTotal FLOAT,
  CorrienteTotalConReserva FLOAT,
  CantRectificadores INTEGER,
  CantTotalRectificadores INTEGER,
  BTU FLOAT,
  BTUconReserva FLOAT,
  BTUtotales FLOAT,
  ToneladasRefrigeracion FLOAT,
  M2central FLOAT,
  idItemGenerador VARCHAR(20),
  CantGeneradores INTEGER,
  PRIMARY KEY (IdProyecto, IdCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoCX (IdProyecto, idLocalidad);

-- Transmission results

CREATE TABLE InfoTX (
  idProyecto INTEGER,
  NivelSup INTEGER,
  idCentralSuperior VARCHAR(10),
  Ordenamiento INTEGER,
  Nivel INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idCentralSuperiorEquiv VARCHAR(10),
  idCentralEquiv VARCHAR(10),
  NombreCentralSuperior VARCHAR(40),
  NombreCentral VARCHAR(40),
  ClaseCentralSuperior VARCHAR(3),
  ClaseCentral VARCHAR(3),
  latitudSup VARCHAR(15),
  longitudSup VARCHAR(15),
  latitud VARCHAR(15),
  longitud VARCHAR(15),
  Unidades VARCHAR(5),
  Vertical FLOAT,
  Horizontal FLOAT,
  LongitudLineaRecta FLOAT,
  FactorLE FLOAT,
  LongitudEnrutamiento FLOAT,
  idAnillo SMALLINT,
  TipoAnillo VARCHAR(10),
  idProveedor INTEGER
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByOrden ON InfoTX (idProyecto, NivelSup, idCentralSuperior, Ordenamiento, Nivel, idCentral);

CREATE INDEX ByLocalidad ON InfoTX (idProyecto, idLocalidad);

CREATE TABLE InfoAnillos (
  idProyecto INTEGER,
  idAnillo SMALLINT,
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoAnillo VARCHAR(5),
  idCentralSuperior VARCHAR(10),
  idCentralSuperiorEquiv VARCHAR(10),
  NumNodos SMALLINT,
  E1Anillo FLOAT,
  E1ixAnillo FLOAT,
  MinutosAnillo FLOAT,
  MinutosIxAnillo FLOAT,
  idProveedor INTEGER,
  idEquipo VARCHAR(20),
  idItem VARCHAR(20),
  CantEquipos SMALLINT,
  CapacidadMaxE1 INTEGER,
  FactorInversionesAdic FLOAT,
  FactorUtilizacionEquipo FLOAT,
  CostoTotal MONEY
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByAnillo ON InfoAnillos (idProyecto, idOperador, idLocalidad, idAnillo);

CREATE TABLE InfoAnillosDet (
  idProyecto INTEGER,
  idAnillo SMALLINT,
  segmento SMALLINT,
  idOperador INTEGER,
  idREd INTEGER,
  idLocalidad VARCHAR(5),
  idCentralOrigen VARCHAR(10),
  idCentralDestino VARCHAR(10),
  idCentralOrigenEQuiv VARCHAR(10),
  idCentralDestinoEQuiv VARCHAR(10),
  Unidades VARCHAR(5),
  Vo VARCHAR(15),
  Ho VARCHAR(15),
  Vd VARCHAR(15),
  Hd VARCHAR(15),
  LongitudLineaRecta FLOAT,
  LongitudEnrutamiento FLOAT,
  CostoPorE1PorKm MONEY,
  CostoPorE1Segmento MONEY
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX BySegmento ON InfoAnillosDet (idProyecto, idOperador, idREd, idLocalidad, idAnillo, segmento);

CREATE TABLE InfoTRAYECTOS (
  idProyecto INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idLocalidadDestino VARCHAR(5),
  idNodoInicial VARCHAR(10),
  idNodoFinal VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idEnlace INTEGER,
  E1 FLOAT,
  E1ix FLOAT,
  Minutos FLOAT,
  MinutosIX FLOAT,
  idZona VARCHAR(10),
  PRIMARY KEY (idProyecto, idLocalidadOrigen, idLocalidadDestino, idNodoInicial, idNodoFinal)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCAMINOS (
  idProyecto INTEGER,
  idLocalidadOrigen VARCHAR(5),
  idLocalidadDestino VARCHAR(5),
  idNodoInicial VARCHAR(10),
  idNodoFinal VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idZona VARCHAR(10),
  idEnlace INTEGER,
  E1 FLOAT,
  E1ix FLOAT,
  Minutos FLOAT,
  MinutosIX FLOAT,
  PRIMARY KEY (idProyecto, idLocalidadOrigen, idLocalidadDestino, idNodoInicial, idNodoFinal)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoENLACES (
  idProyecto INTEGER,
  idNodoInicial VARCHAR(10),
  idNodoFinal VARCHAR(10),
  idEnlace INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  DistanciaEnlace FLOAT,
  MedioTX VARCHAR(10),
  E1 FLOAT,
  E1ix FLOAT,
  Minutos FLOAT,
  MinutosIx FLOAT,
  CostoRadios MONEY,
  CostoAntenas MONEY,
  CostoMUX MONEY,
  CostoFibraEInfr MONEY
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByNodos ON InfoENLACES (idProyecto, idNodoInicial, idNodoFinal);

CREATE TABLE InfoNODOS (
  idProyecto INTEGER,
  idNodo VARCHAR(10),
  NombreNodo VARCHAR(40),
  TipoNodo VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  E1 FLOAT,
  E1ix FLOAT,
  idItemMUX VARCHAR(20),
  CantMUX FLOAT,
  idItemANT VARCHAR(20),
  CantAntenas SMALLINT,
  idItemRadioEntrante VARCHAR(20),
  CantRadiosEntrantes SMALLINT,
  idItemRadioSaliente VARCHAR(20),
  CantRadiosSalientes SMALLINT,
  AlturaTorre SMALLINT,
  idItemTorre VARCHAR(20),
  Costo MONEY,
  CostoIx MONEY,
  PRIMARY KEY (idProyecto, idNodo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoSENAL (
  idProyecto INTEGER,
  idOperadorOrigen INTEGER,
  IdCentralOrigen VARCHAR(10),
  IdOperadorDestino INTEGER,
  IdCentralDestino VARCHAR(10),
  IdOperador INTEGER,
  idRed INTEGER,
  IdLocalidad VARCHAR(5),
  Unidades VARCHAR(5),
  Vo VARCHAR(15),
  Ho VARCHAR(15),
  Vd VARCHAR(15),
  Hd VARCHAR(15),
  LongitudLineaRecta FLOAT,
  LongitudEnrutamiento FLOAT,
  idCentralSuperior VARCHAR(10),
  idRuta SMALLINT,
  TipoRuta VARCHAR(1),
  ClaseCentralOrigen VARCHAR(5),
  ClaseCentralDestino VARCHAR(5),
  TrafSenalizacion FLOAT,
  E1Senalizacion INTEGER,
  CostoPorE1PorKm MONEY,
  CostoPorE1PorRuta MONEY,
  idProveedor SMALLINT,
  idItem VARCHAR(20),
  CantEquipos SMALLINT
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByRuta ON InfoSENAL (idProyecto, idOperadorOrigen, IdCentralOrigen, IdOperadorDestino, IdCentralDestino);

CREATE INDEX ByLocalidad ON InfoSENAL (idProyecto, IdLocalidad);

-- Outside-plant results

CREATE TABLE InfoPRIM (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoRedPE SMALLINT,
  Capacidad LARGEINT,
  ParesMetro FLOAT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoPRIM (idProyecto, idLocalidad);

CREATE TABLE InfoPRIM_A (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  Calibre FLOAT,
  TipoRedPE SMALLINT,
  Capacidad LARGEINT,
  ParesMetro FLOAT,
  idItem VARCHAR(20),
  PRIMARY KEY (idProyecto, idCentral, Calibre)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoPRIM_A (idProyecto, idLocalidad);

CREATE TABLE InfoDIR (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoRedPE SMALLINT,
  Capacidad INTEGER,
  ParesMetro FLOAT,
  PorcCan FLOAT,
  ParesMetroCan FLOAT,
  PorcCanTipico FLOAT,
  ParesMetroCanTipico FLOAT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoDIR (idProyecto, idLocalidad);

CREATE TABLE InfoDIR_A (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  Calibre FLOAT,
  TipoRedPE SMALLINT,
  Capacidad INTEGER,
  ParesMetro FLOAT,
  idItem VARCHAR(20),
  idRedAereaPostes VARCHAR(5),
  idRedAereaMural VARCHAR(5),
  PRIMARY KEY (idProyecto, idCentral, Calibre)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoDIR_A (idProyecto, idLocalidad);

CREATE TABLE InfoSEC (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idElementoOrig VARCHAR(15),
  TipoRedPE SMALLINT,
  Capacidad LARGEINT,
  ParesMetro FLOAT,
  PorcCan FLOAT,
  ParesMetroCan FLOAT,
  PRIMARY KEY (idProyecto, idCentral, idElementoOrig)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoSEC (idProyecto, idLocalidad);

CREATE TABLE InfoSEC_A (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoRedPE SMALLINT,
  Capacidad INTEGER,
  ParesMetro FLOAT,
  ParesMetroCan FLOAT,
  PorcCanProm FLOAT,
  PorcCanTipico FLOAT,
  ParesMetroCanTipico FLOAT,
  PRIMARY KEY (idProyecto, idCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoSEC_A (idProyecto, idLocalidad);

CREATE TABLE InfoSEC_B (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idElementoOrig VARCHAR(15),
  Calibre FLOAT,
  TipoRedPE SMALLINT,
  Capacidad INTEGER,
  ParesMetro FLOAT
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoSEC_B (idProyecto, idLocalidad);

CREATE TABLE InfoSEC_C (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  Calibre FLOAT,
  TipoRedPE SMALLINT,
  Capacidad INTEGER,
  ParesMetro FLOAT,
  idItem VARCHAR(20),
  idRedAereaPostes VARCHAR(5),
  idRedAereaMural VARCHAR(5),
  PRIMARY KEY (idProyecto, idCentral, Calibre)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoSEC_C (idProyecto, idLocalidad);

CREATE TABLE CantArmarios (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  Capacidad INTEGER,
  CapacidadSecundaria INTEGER,
  TipoRedPE SMALLINT,
  NumBloques FLOAT,
  idItemBloque VARCHAR(20),
  Tamano INTEGER,
  idItemArmario VARCHAR(20),
  idItemCamaraArm VARCHAR(20),
  idItemTierraArm VARCHAR(20),
  Cantidad INTEGER,
  PRIMARY KEY (idProyecto, idCentral, Capacidad, CapacidadSecundaria)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON CantArmarios (idProyecto, idLocalidad);

CREATE TABLE CantCajas (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoRed VARCHAR(1),
  TipoElementoDest VARCHAR(2),
  Capacidad INTEGER,
  TipoRedPE SMALLINT,
  CantidadTotal INTEGER,
  PRIMARY KEY (idProyecto, idCentral, TipoRed, TipoElementoDest, Capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON CantCajas (idProyecto, idLocalidad);

CREATE TABLE InfoPE (
  IdProyecto INTEGER,
  IdCentral VARCHAR(10),
  IdOperador INTEGER,
  idRed INTEGER,
  IdLocalidad VARCHAR(5),
  TipoRedPE SMALLINT,
  CantLineas INTEGER,
  CantLineasAlambrica INTEGER,
  CantLineasInalambrica INTEGER,
  idItemInalambrica VARCHAR(20),
  CantAbonadosEnServicio INTEGER,
  CantAbonadosAlambrica INTEGER,
  CantAbonadosInalambrica INTEGER,
  CantParesCajasMuralesDir INTEGER,
  CantParesCajasMuralesSec INTEGER,
  CantTotalParesCajasDir INTEGER,
  CantTotalParesCajasSec INTEGER,
  CantAbonadosStrips INTEGER,
  CantAbonadosCajas INTEGER,
  CantAbonadosPosteDir INTEGER,
  CantAbonadosMuroDir INTEGER,
  CantAbonadosPosteSec INTEGER,
  CantAbonadosMuroSec INTEGER,
  CantBloques INTEGER,
  CapacidadPrim INTEGER,
  ParesMetroPrim FLOAT,
  idRedAereaPostes VARCHAR(5),
  idRedAereaMural VARCHAR(5),
  idInstalacionesPostes VARCHAR(5),
  idInstalacionesMural VARCHAR(5),
  CapacidadDir INTEGER,
  PorcCanDir FLOAT,
  PorcCanDirTipico FLOAT,
  ParesMetroDir FLOAT,
  CapacidadSec INTEGER,
  PorcCanSec FLOAT,
  PorcCanSecTipico FLOAT,
  ParesMetroSec FLOAT,
  CostoConexiones MONEY,
  CostoPar MONEY,
  CostoPuentes MONEY,
  CantCableInt INTEGER,
  CostoCableInt MONEY,
  TamanoBastidor FLOAT,
  CostoBastidor MONEY,
  CantEmpalmesTerminales SMALLINT,
  CostoEmpalmesTerminales MONEY,
  NumMedioDuctosPrim SMALLINT,
  ParesMetroCanDirTipico FLOAT,
  CostoUnitZanja_RP_RD MONEY,
  CostoUnitDuctos_RP_RD MONEY,
  CostoUnitRepav_RP_RD MONEY,
  CostoUnitCan_RP_RD MONEY,
  CostoUnitCanUnDuctoMetro_RP_RD MONEY,
  CostoCanUnParMetro_RP_RD MONEY,
  CostoCan_RP_RD MONEY,
  LongCan_RP_RD FLOAT,
  DistPromEntrCam_RP_RD FLOAT,
  CantCamaras_RP_RD INTEGER,
  CostoCamaras_RP_RD MONEY,
  NumMedioDuctosSec SMALLINT,
  ParesMetroCanSecTipico FLOAT,
  CostoUnitZanjaSec MONEY,
  CostoUnitDuctosSec MONEY,
  CostoUnitRepavSec MONEY,
  CostoUnitCanSec MONEY,
  CostoUnitCanUnDuctoMetroSec MONEY,
  CostoCanUnParMetroSec MONEY,
  CostoCanSec MONEY,
  LongCanSec FLOAT,
  DistPromEntrCamSec FLOAT,
  CantCamarasSec INTEGER,
  CostoCamarasSec MONEY,
  CantCableCan_RP_RD INTEGER,
  CostoCableCan_RP_RD MONEY,
  CantCableCanSec FLOAT,
  CostoCableCanSec MONEY,
  CostoEmpalmes_RP MONEY,
  CostoEmpalmesCan_RD MONEY,
  CostoEmpalmesCanSec MONEY,
  CostoArmarios MONEY,
  NumBloques INTEGER,
  CostoBloques MONEY,
  RedMural SMALLINT,
  PorcRedAereaMuralDir FLOAT,
  PorcRedAereaPostesDir FLOAT,
  PorcRedAereaMuralSec FLOAT,
  PorcRedAereaPostesSec FLOAT,
  PorcRedAereaDir FLOAT,
  PorcRedAereaSec FLOAT,
  CostoRedAereaDirecta MONEY,
  CostoRedAereaSecundaria MONEY,
  CostoCajasEnPoste MONEY,
  CostoCajasEnMuro MONEY,
  CostoStrips MONEY,
  CostoAcometidasMuralesDir MONEY,
  CostoAcometidasPostesDir MONEY,
  CostoAcometidasMuralesSec MONEY,
  CostoAcometidasPostesSec MONEY,
  CostoInstalacionesExtSec MONEY,
  CostoInstalacionesExtDir MONEY,
  CostoInalambrica MONEY,
  PRIMARY KEY (IdProyecto, IdCentral)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoPE (IdProyecto, IdLocalidad);

CREATE TABLE InfoAEREA (
  idProyecto INTEGER,
  idCentral VARCHAR(10),
  idCalibreReferencia FLOAT,
  TipoRed VARCHAR(1),
  idRedAerea VARCHAR(5),
  idItem VARCHAR(20),
  TipoRedPE SMALLINT,
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  ParesMetro FLOAT,
  Cantidad INTEGER,
  PorcCanTipico FLOAT,
  ParesMetroAereos FLOAT,
  Factor FLOAT,
  Totalitems FLOAT,
  PorcAplic FLOAT,
  NetoItems FLOAT,
  PRIMARY KEY (idProyecto, idCentral, idCalibreReferencia, TipoRed, idRedAerea, idItem)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCAJAS (
  IdProyecto INTEGER,
  IdCentral VARCHAR(10),
  tipoRed VARCHAR(1),
  TipoElementoDest VARCHAR(2),
  capacidad INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idItem VARCHAR(10),
  CantidadTotal INTEGER,
  EsCajaProtegida BOOLEAN,
  PorcProtecc FLOAT,
  idRedAereaPostes VARCHAR(5),
  idRedAereaMural VARCHAR(5),
  PorcRedAereaPostes FLOAT,
  PorcRedAereaMural FLOAT,
  PRIMARY KEY (IdProyecto, IdCentral, tipoRed, TipoElementoDest, capacidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoACO (
  IdProyecto INTEGER,
  IdCentral VARCHAR(10),
  idItem VARCHAR(20),
  escala FLOAT,
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  TipoRedPE SMALLINT,
  CantParesCajasMuralesDir INTEGER,
  CantParesCajasMuralesSec INTEGER,
  CantTotalParesCajasDir INTEGER,
  CantTotalParesCajasSec INTEGER,
  CantParesAcoMural INTEGER,
  CantParesAcoPostes INTEGER,
  idRedAerea VARCHAR(5),
  cantidad INTEGER,
  CantAcometidasMuralesDir INTEGER,
  CantAcometidasMuralesSec INTEGER,
  CantAcometidasPostesDir INTEGER,
  CantAcometidasPostesSec INTEGER,
  PRIMARY KEY (IdProyecto, IdCentral, idItem, escala)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoABO (
  IdProyecto INTEGER,
  IdCentral VARCHAR(10),
  TipoRed VARCHAR(1),
  idInstalacion VARCHAR(5),
  idItem VARCHAR(20),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  Cantidad INTEGER,
  CantAbonados INTEGER,
  TotalItems INTEGER,
  PRIMARY KEY (IdProyecto, IdCentral, TipoRed, idInstalacion, idItem)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

-- Cost ledger, totals, investment, operating and interconnection costs

CREATE TABLE InfoELEM (
  idRegistro AUTOINC,
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idOrigen VARCHAR(5),
  idReferencia VARCHAR(10),
  idNodoInicial VARCHAR(10),
  idNodoFinal VARCHAR(10),
  idItem VARCHAR(20),
  Capacidad FLOAT,
  Cantidad FLOAT,
  CostoUnit MONEY,
  FactorUtilizacion FLOAT,
  CostoTotal MONEY,
  PRIMARY KEY (idRegistro)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoELEM (idProyecto, idLocalidad, idComponente, idSubcomponente);

CREATE INDEX ByComponente ON InfoELEM (idProyecto, idComponente, idSubcomponente);

CREATE INDEX ByItem ON InfoELEM (idItem);

CREATE TABLE InfoRED (
  IdProyecto INTEGER,
  idLocalidad VARCHAR(5),
  IdOperador INTEGER,
  idRed INTEGER,
  CantLineas INTEGER,
  CantLineasAlambrica INTEGER,
  CantLineasInalambrica INTEGER,
  CantAbonadosEnServicio INTEGER,
  CantAbonadosAlambrica INTEGER,
  CantAbonadosInalambrica INTEGER,
  CantAbonadosStrips INTEGER,
  CantAbonadosCajas INTEGER,
  CantAbonadosPosteDir INTEGER,
  CantAbonadosMuroDir INTEGER,
  CantAbonadosPosteSec INTEGER,
  CantAbonadosMuroSec INTEGER,
  CantBloques INTEGER,
  CapacidadPrim INTEGER,
  CapacidadDir INTEGER,
  CapacidadSec INTEGER,
  ParesMetroPrim FLOAT,
  ParesMetroDir FLOAT,
  ParesMetroSec FLOAT,
  InversionTerrenosCX MONEY,
  InversionEdificiosCX MONEY,
  InversionTotalPE MONEY,
  InversionTotalCX MONEY,
  InversionTotalTXlocal MONEY,
  InversionTotalTXReg MONEY,
  InversionTotalGE MONEY,
  InversionTotalSO MONEY,
  Tamano VARCHAR(3),
  PRIMARY KEY (IdProyecto, IdOperador, idRed, idLocalidad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByLocalidad ON InfoRED (IdProyecto, idLocalidad);

CREATE TABLE InfoREDproy (
  IdProyecto INTEGER,
  IdOperador INTEGER,
  idRed INTEGER,
  CantLineas INTEGER,
  CantLineasAlambrica INTEGER,
  CantLineasInalambrica INTEGER,
  CantAbonadosEnServicio INTEGER,
  CantAbonadosAlambrica INTEGER,
  CantAbonadosInalambrica INTEGER,
  CantAbonadosStrips INTEGER,
  CantAbonadosCajas INTEGER,
  CantAbonadosPosteDir INTEGER,
  CantAbonadosMuroDir INTEGER,
  CantAbonadosPosteSec INTEGER,
  CantAbonadosMuroSec INTEGER,
  CantBloques INTEGER,
  CapacidadPrim INTEGER,
  CapacidadDir INTEGER,
  CapacidadSec INTEGER,
  ParesMetroPrim FLOAT,
  ParesMetroDir FLOAT,
  ParesMetroSec FLOAT,
  InversionTerrenosCX MONEY,
  InversionEdificiosCX MONEY,
  InversionTotalPE MONEY,
  InversionTotalCX MONEY,
  InversionTotalTXlocal MONEY,
  InversionTotalTXReg MONEY,
  InversionTotalGE MONEY,
  InversionTotalSO MONEY,
  Tamano VARCHAR(3),
  PRIMARY KEY (IdProyecto, IdOperador, idRed)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoSOPORTE (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  Tamano VARCHAR(3),
  InversionTotalRed MONEY,
  InversionEdificiosCX MONEY,
  idItemTerrenos VARCHAR(20),
  idItemEdificios VARCHAR(20),
  idItemMuebles VARCHAR(20),
  idItemComputadores VARCHAR(20),
  idItemVehiculos VARCHAR(20),
  PorcInversionTerrenos FLOAT,
  PorcInversionEdificios FLOAT,
  PorcInversionMuebles FLOAT,
  PorcInversionComputadores FLOAT,
  PorcInversionVehiculos FLOAT,
  CostoTerrenos MONEY,
  CostoEdificios MONEY,
  CostoMuebles MONEY,
  CostoComputadores MONEY,
  CostoVehiculos MONEY,
  PRIMARY KEY (idProyecto)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCAPEX (
  idProyecto INTEGER,
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idLineaInsumo VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  CostoTotal MONEY,
  CantAbonados INTEGER,
  EsSensibleAlTrafico SMALLINT,
  EsDepreciable SMALLINT,
  VidaUtil SMALLINT,
  HorizonteProyeccion SMALLINT,
  PorcValorSalvamento FLOAT,
  TasaOportunidad FLOAT,
  TarifaImpuestoRenta FLOAT,
  PorcCrecimientoGeometricoAnual FLOAT,
  WACC FLOAT,
  TarifaGravamenesIngreso FLOAT,
  TarifaGravamenesInversion FLOAT,
  TarifaCostoOperacion FLOAT,
  TasaDescuento FLOAT,
  DiasEntreFacturacionYRecaudo INTEGER,
  FactorF FLOAT,
  FactorK FLOAT,
  FactorL FLOAT,
  PagoAnual MONEY,
  CostoPorLinea MONEY,
  PRIMARY KEY (idProyecto, idComponente, idSubcomponente, idLineaInsumo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoOPEX (
  idProyecto INTEGER,
  Codigo VARCHAR(10),
  idOperador INTEGER,
  idRed INTEGER,
  OtrosOpex SMALLINT,
  idClase VARCHAR(1),
  FactorCostoGran FLOAT,
  FactorCostoMed FLOAT,
  FactorCostoPeq FLOAT,
  FactorAplicado FLOAT,
  TarifaGravamenesIngreso FLOAT,
  TarifaContribuciones FLOAT,
  CantAbonados INTEGER,
  idComponente VARCHAR(5),
  WACC FLOAT,
  TasaDescuento FLOAT,
  DiasEntreFacturacionYRecaudo INTEGER,
  Base FLOAT,
  Tamano VARCHAR(3),
  ValorAnual MONEY,
  CostoPorLinea MONEY,
  PRIMARY KEY (idProyecto, Codigo)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoGE (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  CantParesPrim INTEGER,
  CantParesSec INTEGER,
  CantParesDir INTEGER,
  CostoParCartografia MONEY,
  CostoParInventarioRed MONEY,
  CostoParConversion MONEY,
  CostoParAdaptacion MONEY,
  CostoParInterfaces MONEY,
  CostoTotalCartografia MONEY,
  CostoTotalInventarioRed MONEY,
  CostoTotalConversion MONEY,
  CostoTotalAdaptacion MONEY,
  CostoTotalInterfaces MONEY,
  idProduccionSIG VARCHAR(20),
  CostoProduccionSIG MONEY,
  idPlataformaSIG VARCHAR(20),
  CostoPlataformaSIG MONEY,
  CostoTotalSIG MONEY,
  CostoTotalSIG_LE MONEY,
  CantColectores SMALLINT,
  CantLineasLE INTEGER,
  CantLineasOp INTEGER,
  idServidorPlataformaGestionREd VARCHAR(20),
  idSoftwareServidorGestionRed VARCHAR(20),
  CostoSistemaGestionRed MONEY,
  idColectoresDatos VARCHAR(20),
  CostoColectoresDatos MONEY,
  idEstacTrabGestionRed VARCHAR(20),
  CostoEstacTrabGestionRed MONEY,
  idLicClienteGestionRed VARCHAR(20),
  idLicAdminGestionRed VARCHAR(20),
  CostoLicClienteGestionRed MONEY,
  idAplicacComplGestionRed VARCHAR(20),
  idServidorAplicComplGestionRed VARCHAR(20),
  CostoAplicacComplGestionRed MONEY,
  idLicClienteAplicGestionRed VARCHAR(20),
  CostoLicClienteAplicGestionRed MONEY,
  idPasarelasGestionRed VARCHAR(20),
  CostoPasarelasGestionRed MONEY,
  idServImplemGestionRed VARCHAR(20),
  CostoImplemGestionRed MONEY,
  CostoTotalGestionRed MONEY,
  idAplicativoFA VARCHAR(20),
  idServidorFA VARCHAR(20),
  CostoSistemaGestionFA MONEY,
  idPasarelaFA VARCHAR(20),
  idAdaptadorFuentesFA VARCHAR(20),
  CostoPasarelasFA MONEY,
  idEstacTrabFA VARCHAR(20),
  CostoEstacTrabFA MONEY,
  idLicClieFA VARCHAR(20),
  CostoLicClieFA MONEY,
  idServiciosFA VARCHAR(20),
  CostoServiciosFA MONEY,
  CostoTotalFA MONEY,
  CostoTotalFA_LE MONEY,
  idMediadorCDR VARCHAR(20),
  CostoMediadorCDR MONEY,
  idServiciosCDR VARCHAR(20),
  CostoServiciosCDR MONEY,
  CostoTotalCDR MONEY,
  CostoTotalCDR_LE MONEY,
  idServSoftwSS7 VARCHAR(20),
  CostoServSoftwSS7 MONEY,
  idTarjetasE1SS7 VARCHAR(20),
  CostoTarjetasE1SS7 MONEY,
  CostoTotalSS7 MONEY,
  CostoTotalSS7_LE MONEY,
  idLicenciaAC VARCHAR(20),
  CostoLicenciaAC MONEY,
  idServidorAC VARCHAR(20),
  CostoServidorAC MONEY,
  idBDatosAC VARCHAR(20),
  CostoBDatosAC MONEY,
  idEstacTrabAC VARCHAR(20),
  CostoEstacTrabAC MONEY,
  idServiciosAC VARCHAR(20),
  CostoServiciosAC MONEY,
  CostoTotalAC MONEY,
  CostoTotalAC_LE MONEY,
  PRIMARY KEY (idProyecto)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoSIG (
  idProyecto INTEGER,
  idOperador INTEGER,
  idRed INTEGER,
  CantParesPrim INTEGER,
  CantParesDir INTEGER,
  CantParesSec INTEGER,
  CostoParCartografia MONEY,
  CostoParInventarioRed MONEY,
  CostoParConversion MONEY,
  CostoParAdaptacion MONEY,
  CostoParInterfaces MONEY,
  CostoTotalCartografia MONEY,
  CostoTotalInventarioRed MONEY,
  CostoTotalConversion MONEY,
  CostoTotalAdaptacion MONEY,
  CostoTotalInterfaces MONEY,
  CostoPlataforma MONEY,
  CostoTotalSIG MONEY,
  PRIMARY KEY (idProyecto)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE InfoCOSTOSZONAS (
  idRegistro AUTOINC,
  idProyecto INTEGER,
  idZona VARCHAR(10),
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idLineaInsumo VARCHAR(10),
  idReferencia VARCHAR(10),
  TipoCosto VARCHAR(3),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  VidaUtil SMALLINT,
  EsSensibleAlTrafico SMALLINT,
  HorizonteProyeccion SMALLINT,
  PorcValorSalvamento FLOAT,
  TarifaImpuestoRenta FLOAT,
  PorcCrecimientoGeometricoAnual FLOAT,
  TarifaGravamenesIngreso FLOAT,
  TarifaGravamenesInversion FLOAT,
  WACC FLOAT,
  DiasEntreFacturacionYRecaudo INTEGER,
  TasaOportunidad FLOAT,
  TarifaCostoOperacion FLOAT,
  Ponderador FLOAT,
  Factork FLOAT,
  FactorL FLOAT,
  ValorBaseIX FLOAT,
  ValorBase FLOAT,
  CostoTotal MONEY,
  CostoAnual MONEY,
  Lambda FLOAT,
  Beta FLOAT,
  CostoIX MONEY,
  CostoLE MONEY,
  PRIMARY KEY (idRegistro)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByCosto ON InfoCOSTOSZONAS (idProyecto, idZona, idComponente, idSubcomponente, idLineaInsumo, idReferencia, TipoCosto);

CREATE INDEX ByTipoCosto ON InfoCOSTOSZONAS (idProyecto, TipoCosto);

CREATE TABLE InfoCOSTOS (
  idRegistro AUTOINC,
  idProyecto INTEGER,
  idComponente VARCHAR(5),
  idSubcomponente VARCHAR(5),
  idLineaInsumo VARCHAR(10),
  idReferencia VARCHAR(10),
  TipoCosto VARCHAR(3),
  idOperador INTEGER,
  idRed INTEGER,
  idLocalidad VARCHAR(5),
  VidaUtil SMALLINT,
  EsSensibleAlTrafico SMALLINT,
  HorizonteProyeccion SMALLINT,
  PorcValorSalvamento FLOAT,
  TarifaImpuestoRenta FLOAT,
  PorcCrecimientoGeometricoAnual FLOAT,
  TarifaGravamenesIngreso FLOAT,
  TarifaGravamenesInversion FLOAT,
  WACC FLOAT,
  DiasEntreFacturacionYRecaudo INTEGER,
  TasaOportunidad FLOAT,
  TarifaCostoOperacion FLOAT,
  Factork FLOAT,
  FactorL FLOAT,
  ValorBaseIX FLOAT,
  ValorBase FLOAT,
  CostoTotal MONEY,
  CostoAnual MONEY,
  Lambda FLOAT,
  Beta FLOAT,
  CostoIX MONEY,
  CostoLE MONEY,
  PRIMARY KEY (idRegistro)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE INDEX ByCosto ON InfoCOSTOS (idProyecto, idComponente, idSubcomponente, idLineaInsumo, idReferencia, TipoCosto);

-- Tables of the server's earlier named queries, kept so that every published query runs

CREATE TABLE TiposID (
  TipoID VARCHAR(5),
  Descripcion VARCHAR(40),
  PRIMARY KEY (TipoID)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE UsuariosTablas (
  Usuario VARCHAR(20),
  Tabla VARCHAR(40),
  Permisos VARCHAR(10),
  PRIMARY KEY (Usuario, Tabla)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE tabla1 (
  id INTEGER,
  Descripcion VARCHAR(40),
  PRIMARY KEY (id)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Ciudades (
  CodCiudad VARCHAR(5),
  NombreCiudad VARCHAR(50),
  CodDep VARCHAR(5),
  PRIMARY KEY (CodCiudad)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Departamentos (
  CodDep VARCHAR(5),
  NombreDep VARCHAR(50),
  PRIMARY KEY (CodDep)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Localizaciones (
  CodLocalizacion SMALLINT,
  Descripcion VARCHAR(50),
  PRIMARY KEY (CodLocalizacion)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Centros (
  CodCentro VARCHAR(10),
  Descripcion VARCHAR(50),
  PRIMARY KEY (CodCentro)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Paises (
  CodPais SMALLINT,
  NombrePais VARCHAR(50),
  PRIMARY KEY (CodPais)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE Reportes (
  Nombre VARCHAR(40),
  CodFormato SMALLINT,
  Descripcion VARCHAR(80),
  Definicion BLOB,
  PRIMARY KEY (Nombre)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TestNov (
  Code VARCHAR(10),
  ID INTEGER,
  valor FLOAT,
  PRIMARY KEY (Code, ID)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');

CREATE TABLE TestDebCred (
  Code VARCHAR(10),
  valor FLOAT,
  PRIMARY KEY (Code)
  ENCRYPTED WITH 'ZORVEL_TABLE_PASSWORD');
