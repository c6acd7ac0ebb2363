-- Seed catalogue. Outside-plant specifications: network types, gauges, frames, typifications, element capacities, ducts,
-- repaving, chambers, cabinets, terminal elements and the aerial, installation and service-drop kits.
-- Values are of our own making. Format as in db/schema/Def.sql: one INSERT per line.

-- Loop resistance per metre of each wire gauge
INSERT INTO Resistividades (Calibre, Resistividad) VALUES (0.4, 0.1365);
INSERT INTO Resistividades (Calibre, Resistividad) VALUES (0.5, 0.0874);
INSERT INTO Resistividades (Calibre, Resistividad) VALUES (0.6, 0.0607);
INSERT INTO Resistividades (Calibre, Resistividad) VALUES (0.9, 0.027);

-- Outside-plant network types: an exchange of fewer lines than a scale takes its type (4 below 500, 2 below 5000, else 1)
INSERT INTO EspecPE (TipoRedPE, Escala, idRedAereaPostesTipica, idRedAereaMuralTipica, idInstalacionesPostes, idInstalacionesMural, CapacidadOptimaPrim, CapacidadCableTipicoPrim, CapacidadCablePromPrim, CapacidadCablePromSec, idZanjaCalz_RP_RD, idZanjaAnden_RP_RD, idDucto_RP_RD, idAnden_RP_RD, idCalz_RP_RD, escala_Ducto_RP_RD, Cantidad_ZanjaCalz_RP_RD, cantidad_ZanjaAnden_RP_RD, cantidad_Ducto_RP_RD, cantidad_Anden_RP_RD, cantidad_Calz_RP_RD, idCamara_RP_RD, Cantidad_Camara_RP_RD, NumDuctosSecA, NumDuctosSecB, NumDuctosMinSec, DistPromEntrCam_RP_RD, DistPromEntrCam_RS, idEmp_RP_I, idEmp_RP_II, idEmp_RP_III, idEmp_RP_IV, CantEmp_RP_I, CantEmp_RP_II, CantEmp_RP_III, CantEmp_RP_IV, idEmp_RD_I, idEmp_RD_II, idEmp_RD_III, CantEmp_RD_I, CantEmp_RD_II, CantEmp_RD_III, idEmp_RS_I, idEmp_RS_II, CantEmp_RS_I, CantEmp_RS_II, CantParesArm, PorcRedAereaMuralDir, PorcRedAereaPostesDir, PorcRedAereaMuralSec, PorcRedAereaPostesSec, idAcometida, CantParesAcoMural, CantParesAcoPostes) VALUES (4, 500, 'AP4', 'AM4', 'IP4', 'IM4', 300, 300, 300, 150, 'ZANJA-CALZ', 'ZANJA-ANDEN', 'DUCTO-4-PULG', 'ANDEN-CONCR', 'CALZ-CONCR', 4.0, 0.4, 0.6, 4.0, 0.6, 0.4, 'CAMARA-C2', 1, 2, 4, 1, 120.0, 80.0, 'EMP-PRIM-I', 'EMP-PRIM-II', 'EMP-PRIM-III', 'EMP-PRIM-IV', 2, 1, 1, 1, 'EMP-DIR-I', 'EMP-DIR-II', 'EMP-DIR-III', 2, 1, 1, 'EMP-SEC-I', 'EMP-SEC-II', 2, 1, 1200, 30.0, 70.0, 40.0, 60.0, 'AC4', 2, 1);
INSERT INTO EspecPE (TipoRedPE, Escala, idRedAereaPostesTipica, idRedAereaMuralTipica, idInstalacionesPostes, idInstalacionesMural, CapacidadOptimaPrim, CapacidadCableTipicoPrim, CapacidadCablePromPrim, CapacidadCablePromSec, idZanjaCalz_RP_RD, idZanjaAnden_RP_RD, idDucto_RP_RD, idAnden_RP_RD, idCalz_RP_RD, escala_Ducto_RP_RD, Cantidad_ZanjaCalz_RP_RD, cantidad_ZanjaAnden_RP_RD, cantidad_Ducto_RP_RD, cantidad_Anden_RP_RD, cantidad_Calz_RP_RD, idCamara_RP_RD, Cantidad_Camara_RP_RD, NumDuctosSecA, NumDuctosSecB, NumDuctosMinSec, DistPromEntrCam_RP_RD, DistPromEntrCam_RS, idEmp_RP_I, idEmp_RP_II, idEmp_RP_III, idEmp_RP_IV, CantEmp_RP_I, CantEmp_RP_II, CantEmp_RP_III, CantEmp_RP_IV, idEmp_RD_I, idEmp_RD_II, idEmp_RD_III, CantEmp_RD_I, CantEmp_RD_II, CantEmp_RD_III, idEmp_RS_I, idEmp_RS_II, CantEmp_RS_I, CantEmp_RS_II, CantParesArm, PorcRedAereaMuralDir, PorcRedAereaPostesDir, PorcRedAereaMuralSec, PorcRedAereaPostesSec, idAcometida, CantParesAcoMural, CantParesAcoPostes) VALUES (2, 5000, 'AP2', 'AM2', 'IP2', 'IM2', 600, 600, 600, 200, 'ZANJA-CALZ', 'ZANJA-ANDEN', 'DUCTO-4-PULG', 'ANDEN-CONCR', 'CALZ-CONCR', 4.0, 0.4, 0.6, 4.0, 0.6, 0.4, 'CAMARA-C2', 1, 2, 4, 1, 120.0, 80.0, 'EMP-PRIM-I', 'EMP-PRIM-II', 'EMP-PRIM-III', 'EMP-PRIM-IV', 2, 1, 1, 1, 'EMP-DIR-I', 'EMP-DIR-II', 'EMP-DIR-III', 2, 1, 1, 'EMP-SEC-I', 'EMP-SEC-II', 2, 1, 1200, 30.0, 70.0, 40.0, 60.0, 'AC2', 2, 1);
INSERT INTO EspecPE (TipoRedPE, Escala, idRedAereaPostesTipica, idRedAereaMuralTipica, idInstalacionesPostes, idInstalacionesMural, CapacidadOptimaPrim, CapacidadCableTipicoPrim, CapacidadCablePromPrim, CapacidadCablePromSec, idZanjaCalz_RP_RD, idZanjaAnden_RP_RD, idDucto_RP_RD, idAnden_RP_RD, idCalz_RP_RD, escala_Ducto_RP_RD, Cantidad_ZanjaCalz_RP_RD, cantidad_ZanjaAnden_RP_RD, cantidad_Ducto_RP_RD, cantidad_Anden_RP_RD, cantidad_Calz_RP_RD, idCamara_RP_RD, Cantidad_Camara_RP_RD, NumDuctosSecA, NumDuctosSecB, NumDuctosMinSec, DistPromEntrCam_RP_RD, DistPromEntrCam_RS, idEmp_RP_I, idEmp_RP_II, idEmp_RP_III, idEmp_RP_IV, CantEmp_RP_I, CantEmp_RP_II, CantEmp_RP_III, CantEmp_RP_IV, idEmp_RD_I, idEmp_RD_II, idEmp_RD_III, CantEmp_RD_I, CantEmp_RD_II, CantEmp_RD_III, idEmp_RS_I, idEmp_RS_II, CantEmp_RS_I, CantEmp_RS_II, CantParesArm, PorcRedAereaMuralDir, PorcRedAereaPostesDir, PorcRedAereaMuralSec, PorcRedAereaPostesSec, idAcometida, CantParesAcoMural, CantParesAcoPostes) VALUES (1, 1000000, 'AP1', 'AM1', 'IP1', 'IM1', 1200, 900, 1200, 300, 'ZANJA-CALZ', 'ZANJA-ANDEN', 'DUCTO-4-PULG', 'ANDEN-CONCR', 'CALZ-CONCR', 4.0, 0.4, 0.6, 4.0, 0.6, 0.4, 'CAMARA-C2', 1, 2, 4, 1, 120.0, 80.0, 'EMP-PRIM-I', 'EMP-PRIM-II', 'EMP-PRIM-III', 'EMP-PRIM-IV', 2, 1, 1, 1, 'EMP-DIR-I', 'EMP-DIR-II', 'EMP-DIR-III', 2, 1, 1, 'EMP-SEC-I', 'EMP-SEC-II', 2, 1, 1200, 30.0, 70.0, 40.0, 60.0, 'AC1', 2, 1);

-- Distribution-frame size for a number of pairs
INSERT INTO Bastidores (Escala, Tamano) VALUES (1000, 1000);
INSERT INTO Bastidores (Escala, Tamano) VALUES (5000, 5000);
INSERT INTO Bastidores (Escala, Tamano) VALUES (20000, 20000);
INSERT INTO Bastidores (Escala, Tamano) VALUES (100000, 100000);

-- Typical canalized percentage of the direct (D) and secondary (S) networks by network type and size
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 1, 1000, 41.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 1, 10000, 56.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 1, 1000000, 71.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 2, 1000, 42.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 2, 10000, 57.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 2, 1000000, 72.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 4, 1000, 44.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 4, 10000, 59.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('D', 4, 1000000, 74.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 1, 1000, 41.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 1, 10000, 56.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 1, 1000000, 71.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 2, 1000, 42.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 2, 10000, 57.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 2, 1000000, 72.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 4, 1000, 44.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 4, 10000, 59.0);
INSERT INTO Tipificaciones (TipoRed, TipoRedPE, Escala, Valor) VALUES ('S', 4, 1000000, 74.0);

-- Standard capacities of boxes (C, CP), strips (ST) and cabinets (A)
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('C', 10);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('C', 20);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('C', 30);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('CP', 10);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('CP', 20);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('S', 10);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('S', 50);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('A', 600);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('A', 1200);
INSERT INTO CapacidadElemento (TipoElemento, Capacidad) VALUES ('A', 2400);

-- Duct counts offered for a number of ducts asked
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (2, 2);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (4, 4);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (6, 6);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (8, 8);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (12, 12);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (16, 16);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (24, 24);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (36, 36);
INSERT INTO RelacDuctos (NumDuctos, Cantidad) VALUES (48, 48);

-- Repaving width for a number of ducts
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (2, 0.4);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (4, 0.5);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (6, 0.6);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (8, 0.7);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (12, 0.8);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (16, 0.9);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (24, 1.1);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (36, 1.4);
INSERT INTO RelacRepav (NumDuctos, Ancho) VALUES (48, 1.7);

-- Chamber item for a number of ducts
INSERT INTO RelacCamaras (Escala, idItem) VALUES (6, 'CAMARA-C2');
INSERT INTO RelacCamaras (Escala, idItem) VALUES (48, 'CAMARA-C4');

-- Cabinet size for the primary capacity of a cabinet
INSERT INTO TamArmarios (Capacidad, Tamano) VALUES (300, 600);
INSERT INTO TamArmarios (Capacidad, Tamano) VALUES (600, 1200);
INSERT INTO TamArmarios (Capacidad, Tamano) VALUES (1200, 2400);
INSERT INTO TamArmarios (Capacidad, Tamano) VALUES (2400, 3600);

-- Base item of each terminal element type
INSERT INTO Equivalencias (TipoElemento, idEquivalente) VALUES ('C', 'CAJA');
INSERT INTO Equivalencias (TipoElemento, idEquivalente) VALUES ('CP', 'CAJA-PROT');
INSERT INTO Equivalencias (TipoElemento, idEquivalente) VALUES ('S', 'STRIP');

-- Aerial network, external installation and service-drop kits
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AP1', 'Red aerea en postes tipo 1', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IP1', 'Instalaciones externas en postes tipo 1', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AM1', 'Red aerea en mural tipo 1', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IM1', 'Instalaciones externas en mural tipo 1', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AC1', 'Acometida tipo 1', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AP2', 'Red aerea en postes tipo 2', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IP2', 'Instalaciones externas en postes tipo 2', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AM2', 'Red aerea en mural tipo 2', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IM2', 'Instalaciones externas en mural tipo 2', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AC2', 'Acometida tipo 2', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AP4', 'Red aerea en postes tipo 4', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IP4', 'Instalaciones externas en postes tipo 4', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AM4', 'Red aerea en mural tipo 4', 1000.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('IM4', 'Instalaciones externas en mural tipo 4', 1.0);
INSERT INTO RedAerea (idRedAerea, Descripcion, ParesMetro) VALUES ('AC4', 'Acometida tipo 4', 1.0);

-- Items of each kit per network type and wire gauge
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.4, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.5, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.6, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP1', 1, 0.9, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP1', 1, 0.4, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP1', 1, 0.5, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP1', 1, 0.6, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP1', 1, 0.9, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.4, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.5, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.6, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM1', 1, 0.9, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM1', 1, 0.4, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM1', 1, 0.5, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM1', 1, 0.6, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM1', 1, 0.9, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC1', 1, 0.4, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC1', 1, 0.5, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC1', 1, 0.6, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC1', 1, 0.9, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.4, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.5, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.6, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP2', 2, 0.9, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP2', 2, 0.4, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP2', 2, 0.5, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP2', 2, 0.6, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP2', 2, 0.9, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.4, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.5, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.6, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM2', 2, 0.9, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM2', 2, 0.4, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM2', 2, 0.5, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM2', 2, 0.6, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM2', 2, 0.9, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC2', 2, 0.4, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC2', 2, 0.5, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC2', 2, 0.6, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC2', 2, 0.9, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.4, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.5, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.6, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AP4', 4, 0.9, 1.0, 'HERRAJE-POSTE', 12);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP4', 4, 0.4, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP4', 4, 0.5, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP4', 4, 0.6, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IP4', 4, 0.9, 1.0, 'KIT-INST-POSTE', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.4, 1.0, 'CABLE-AEREO-4', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.4, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.5, 1.0, 'CABLE-AEREO-5', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.5, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.6, 1.0, 'CABLE-AEREO-6', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.6, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.9, 1.0, 'CABLE-AEREO-9', 1000);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AM4', 4, 0.9, 1.0, 'HERRAJE-MURO', 20);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM4', 4, 0.4, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM4', 4, 0.5, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM4', 4, 0.6, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('IM4', 4, 0.9, 1.0, 'KIT-INST-MURO', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC4', 4, 0.4, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC4', 4, 0.5, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC4', 4, 0.6, 1.0, 'ACOMETIDA-PAR', 1);
INSERT INTO RedAereaDet (idRedAerea, TipoRedPE, Calibre, Escala, idItem, Cantidad) VALUES ('AC4', 4, 0.9, 1.0, 'ACOMETIDA-PAR', 1);
