-- Seed catalogue. Switching specifications of the two equipment models, rectifier sets and switching matrices.
-- Values are of our own making. Format as in db/schema/Def.sql: one INSERT per line.

-- Line submodules of each equipment model
INSERT INTO EspecABO (idComponente, idSubcomponente, idEquipo, MaxNumLineas, Erlangs, ProbabilidadPerdida, E1, idItemLIN, idItemINT) VALUES ('02', '12', 'CX-ALFA-1', 128, 12.5, 0.01, 2, 'LIN-ALFA', 'INT-ALFA');
INSERT INTO EspecABO (idComponente, idSubcomponente, idEquipo, MaxNumLineas, Erlangs, ProbabilidadPerdida, E1, idItemLIN, idItemINT) VALUES ('02', '12', 'CX-BETA-2', 128, 12.5, 0.01, 2, 'LIN-BETA', 'INT-BETA');

-- Basic trunk modules
INSERT INTO EspecTRONC (idComponente, idSubcomponente, idEquipo, E1, idItem) VALUES ('02', '13', 'CX-ALFA-1', 16, 'TRONC-ALFA');
INSERT INTO EspecTRONC (idComponente, idSubcomponente, idEquipo, E1, idItem) VALUES ('02', '13', 'CX-BETA-2', 16, 'TRONC-BETA');

-- Processors
INSERT INTO EspecPROC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem, Distribuido, E1llamadas, LineasLlamadas, CantProcLlamada, CantProcOyM, E1troncales, CantProcTroncal, CantProc7, idItemProcLlamadas, idItemProcOYM, idItemProcTroncal, idItemProcSS7) VALUES ('02', '15', 'CX-ALFA-1', 250000.0, 'PROC-ALFA', 1, 64, 8000, 1, 1, 32, 1, 1, 'PROC-LLAM-ALFA', 'PROC-OYM-ALFA', 'PROC-TRONC-ALFA', 'PROC-SS7-ALFA');
INSERT INTO EspecPROC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem, Distribuido, E1llamadas, LineasLlamadas, CantProcLlamada, CantProcOyM, E1troncales, CantProcTroncal, CantProc7, idItemProcLlamadas, idItemProcOYM, idItemProcTroncal, idItemProcSS7) VALUES ('02', '15', 'CX-BETA-2', 250000.0, 'PROC-BETA', 1, 64, 8000, 1, 1, 32, 1, 1, 'PROC-LLAM-BETA', 'PROC-OYM-BETA', 'PROC-TRONC-BETA', 'PROC-SS7-BETA');

-- Control software and input/output device
INSERT INTO EspecCNTRL (idComponente, idSubcomponente, idEquipo, idItemSoftware, idItemDispositivoES, FactorAjuste) VALUES ('02', '15', 'CX-ALFA-1', 'SOFTW-ALFA', 'DISP-ES-ALFA', 1.0);
INSERT INTO EspecCNTRL (idComponente, idSubcomponente, idEquipo, idItemSoftware, idItemDispositivoES, FactorAjuste) VALUES ('02', '15', 'CX-BETA-2', 'SOFTW-BETA', 'DISP-ES-BETA', 1.0);

-- Signalling terminals and control
INSERT INTO EspecSENAL (idComponente, idSubcomponente, idEquipo, idItemTerminal, idItemControl) VALUES ('02', '16', 'CX-ALFA-1', 'TERM-SEN-ALFA', 'CTRL-SEN-ALFA');
INSERT INTO EspecSENAL (idComponente, idSubcomponente, idEquipo, idItemTerminal, idItemControl) VALUES ('02', '16', 'CX-BETA-2', 'TERM-SEN-BETA', 'CTRL-SEN-BETA');

-- Exchange equipment models (the default model is Parametros.idEquipoCX)
INSERT INTO EspecCentrales (idEquipo, Descripcion, idProveedor, PrecioPorLinea, ConsumoPotenciaAirePorAbonado, ConsumoPotenciaAirePorE1, Area, AreaAdscrita, AreaAdscritaRSU, FactorInversionesCXMDF, idAireAcondicionado, idGenerador, idDistribuidor, idDDF, idTerreno, idEdificio, idSoftware, idDispositivoES, idEquipoFuerza) VALUES ('CX-ALFA-1', 'Central digital ALFA', 1, 95.0, 2.5, 40.0, 180.0, 0.02, 0.01, 5.0, 'AIRE-ACOND-10TR', 'GENERADOR-100KVA', 'MDF-PAR', 'DDF-E1', 'TERRENO-M2', 'EDIFICIO-M2', 'SOFTW-ALFA', 'DISP-ES-ALFA', 'RECT-50A');
INSERT INTO EspecCentrales (idEquipo, Descripcion, idProveedor, PrecioPorLinea, ConsumoPotenciaAirePorAbonado, ConsumoPotenciaAirePorE1, Area, AreaAdscrita, AreaAdscritaRSU, FactorInversionesCXMDF, idAireAcondicionado, idGenerador, idDistribuidor, idDDF, idTerreno, idEdificio, idSoftware, idDispositivoES, idEquipoFuerza) VALUES ('CX-BETA-2', 'Central digital BETA', 2, 95.0, 2.5, 40.0, 180.0, 0.02, 0.01, 5.0, 'AIRE-ACOND-10TR', 'GENERADOR-100KVA', 'MDF-PAR', 'DDF-E1', 'TERRENO-M2', 'EDIFICIO-M2', 'SOFTW-BETA', 'DISP-ES-BETA', 'RECT-50A');

-- Rectifier sets by subscribers
INSERT INTO Rectificadores (CantAbonados, Corriente, idItemRectificadores, idItemBaterias) VALUES (2000, 50.0, 'RECT-50A', 'BAT-200AH');
INSERT INTO Rectificadores (CantAbonados, Corriente, idItemRectificadores, idItemBaterias) VALUES (10000, 100.0, 'RECT-100A', 'BAT-500AH');
INSERT INTO Rectificadores (CantAbonados, Corriente, idItemRectificadores, idItemBaterias) VALUES (50000, 200.0, 'RECT-200A', 'BAT-1000AH');
INSERT INTO Rectificadores (CantAbonados, Corriente, idItemRectificadores, idItemBaterias) VALUES (1000000, 400.0, 'RECT-400A', 'BAT-2000AH');

-- Switching matrices by E1 capacity
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-ALFA-1', 64, 'SELEC-ALFA-64');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-ALFA-1', 256, 'SELEC-ALFA-256');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-ALFA-1', 1024, 'SELEC-ALFA-1024');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-ALFA-1', 4096, 'SELEC-ALFA-4096');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-BETA-2', 64, 'SELEC-BETA-64');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-BETA-2', 256, 'SELEC-BETA-256');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-BETA-2', 1024, 'SELEC-BETA-1024');
INSERT INTO EspecSELEC (idComponente, idSubcomponente, idEquipo, Capacidad, idItem) VALUES ('02', '14', 'CX-BETA-2', 4096, 'SELEC-BETA-4096');
