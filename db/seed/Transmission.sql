-- Seed catalogue. Transmission specifications: per-subcomponent items, SDH and PDH multiplexers, antennas, radios, towers,
-- node civil works and power, and the synchronisation equipment.
-- Values are of our own making. Format as in db/schema/Def.sql: one INSERT per line.

-- Transmission specifications per component and subcomponent
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '22', 'MUX-LOCAL', 'INST-MUX', 1.0, 1.0, 100.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '24', 'CABLE-FO-24', 'INST-CABLE-FO', 1.0, 1.0, 100.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '25', 'CABLE-FO-12', 'INST-CABLE-FO', 1.0, 1.0, 100.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '23', 'DUCTO-TX', 'INST-DUCTO-TX', 1.0, 1.0, 60.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '23', 'POSTE-TX', 'INST-POSTE-TX', 1.0, 20.0, 40.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '26', 'DUCTO-TX', 'INST-DUCTO-TX', 1.0, 1.0, 60.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('03', '26', 'POSTE-TX', 'INST-POSTE-TX', 1.0, 20.0, 40.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('04', '33', 'DUCTO-TX', 'INST-DUCTO-TX', 1.0, 1.0, 30.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('04', '33', 'POSTE-TX', 'INST-POSTE-TX', 1.0, 20.0, 70.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('04', '34', 'CABLE-FO-48', 'INST-CABLE-FO', 1.0, 1.0, 100.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('04', '36', 'RADIO-CONF', 'INST-RADIO', 1.0, 1.0, 100.0);
INSERT INTO EspecTX (idComponente, idSubcomponente, idItemInsumo, idItemInstalacion, Escala, Cantidad, Porcentaje) VALUES ('04', '38', 'NODO-TX', 'INST-NODO-TX', 1.0, 1.0, 100.0);

-- SDH equipment by E1 capacity and supplier
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (1, 16, 'SDH-STM1-1', 'SDH-STM1-1', 1, 16, 0.8, 10.0);
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (1, 63, 'SDH-STM4-1', 'SDH-STM4-1', 1, 63, 0.8, 10.0);
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (1, 252, 'SDH-STM16-1', 'SDH-STM16-1', 1, 252, 0.8, 10.0);
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (2, 16, 'SDH-STM1-2', 'SDH-STM1-2', 1, 16, 0.8, 10.0);
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (2, 63, 'SDH-STM4-2', 'SDH-STM4-2', 1, 63, 0.8, 10.0);
INSERT INTO EspecSDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, Umbral, FactorInversionesAdic) VALUES (2, 252, 'SDH-STM16-2', 'SDH-STM16-2', 1, 252, 0.8, 10.0);

-- PDH equipment by E1 capacity and supplier
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (1, 4, 'PDH-4E1-1', 'PDH-4E1-1', 1, 4, 8.0);
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (1, 8, 'PDH-8E1-1', 'PDH-8E1-1', 1, 8, 8.0);
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (1, 16, 'PDH-16E1-1', 'PDH-16E1-1', 1, 16, 8.0);
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (2, 4, 'PDH-4E1-2', 'PDH-4E1-2', 1, 4, 8.0);
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (2, 8, 'PDH-8E1-2', 'PDH-8E1-2', 1, 8, 8.0);
INSERT INTO EspecPDH (idProveedor, Capacidad, idEquipo, idItem, Cantidad, CapacidadMax, FactorInversionesAdic) VALUES (2, 16, 'PDH-16E1-2', 'PDH-16E1-2', 1, 16, 8.0);

-- Antennas by link length (km)
INSERT INTO EspecANTENAS (idProveedor, Distancia, Diametro, idEquipo, idItem) VALUES (1, 10.0, 0.6, 'ANT-06', 'ANT-06');
INSERT INTO EspecANTENAS (idProveedor, Distancia, Diametro, idEquipo, idItem) VALUES (1, 30.0, 1.2, 'ANT-12', 'ANT-12');
INSERT INTO EspecANTENAS (idProveedor, Distancia, Diametro, idEquipo, idItem) VALUES (1, 60.0, 1.8, 'ANT-18', 'ANT-18');
INSERT INTO EspecANTENAS (idProveedor, Distancia, Diametro, idEquipo, idItem) VALUES (2, 30.0, 1.2, 'ANT-12', 'ANT-12');
INSERT INTO EspecANTENAS (idProveedor, Distancia, Diametro, idEquipo, idItem) VALUES (2, 60.0, 1.8, 'ANT-18', 'ANT-18');

-- Radio terminals by link length (km)
INSERT INTO EspecR_Enlac (idProveedor, Distancia, Tecnologia, Velocidad, idEquipo, idItem) VALUES (1, 15.0, 'PDH', 8.0, 'RADIO-8M', 'RADIO-8M');
INSERT INTO EspecR_Enlac (idProveedor, Distancia, Tecnologia, Velocidad, idEquipo, idItem) VALUES (1, 40.0, 'SDH', 155.0, 'RADIO-155M', 'RADIO-155M');
INSERT INTO EspecR_Enlac (idProveedor, Distancia, Tecnologia, Velocidad, idEquipo, idItem) VALUES (1, 80.0, 'SDH', 155.0, 'RADIO-155M-LD', 'RADIO-155M-LD');
INSERT INTO EspecR_Enlac (idProveedor, Distancia, Tecnologia, Velocidad, idEquipo, idItem) VALUES (2, 40.0, 'SDH', 155.0, 'RADIO-155M', 'RADIO-155M');
INSERT INTO EspecR_Enlac (idProveedor, Distancia, Tecnologia, Velocidad, idEquipo, idItem) VALUES (2, 80.0, 'SDH', 155.0, 'RADIO-155M-LD', 'RADIO-155M-LD');

-- Tower type by radios and node type
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (1, 'ACTIVA', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (1, 'PASIVA', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (1, 'TERMINAL', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (2, 'ACTIVA', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (2, 'PASIVA', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (2, 'TERMINAL', 'ARRIOST');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (3, 'ACTIVA', 'AUTOSOP');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (3, 'PASIVA', 'AUTOSOP');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (3, 'TERMINAL', 'AUTOSOP');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (4, 'ACTIVA', 'AUTOSOP');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (4, 'PASIVA', 'AUTOSOP');
INSERT INTO EspecSELTORR (CantRadios, TipoNodo, TipoTorre) VALUES (4, 'TERMINAL', 'AUTOSOP');

-- Tower items by type and height
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'ARRIOST', 30, 'TORRE-ARRI-30', 250.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'ARRIOST', 60, 'TORRE-ARRI-60', 375.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'ARRIOST', 90, 'TORRE-ARRI-90', 500.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'ARRIOST', 120, 'TORRE-ARRI-120', 625.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'AUTOSOP', 30, 'TORRE-AUTO-30', 80.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'AUTOSOP', 60, 'TORRE-AUTO-60', 120.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'AUTOSOP', 90, 'TORRE-AUTO-90', 160.0);
INSERT INTO EspecTORRES (idProveedor, TipoTorre, Altura, idItem, AreaRequerida) VALUES (1, 'AUTOSOP', 120, 'TORRE-AUTO-120', 200.0);

-- Typical tower height for a declared height
INSERT INTO TipifTORRES (Escala, Valor) VALUES (20, 30);
INSERT INTO TipifTORRES (Escala, Valor) VALUES (40, 60);
INSERT INTO TipifTORRES (Escala, Valor) VALUES (70, 90);
INSERT INTO TipifTORRES (Escala, Valor) VALUES (120, 120);

-- Civil works of a transmission node
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (1, 'ACTIVA', 'CASETA-TX', '', 12.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (1, 'PASIVA', '', '', 12.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (1, 'TERMINAL', 'CASETA-TX', '', 12.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (2, 'ACTIVA', 'CASETA-TX', 'SHELTER-TX', 24.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (2, 'PASIVA', '', 'SHELTER-TX', 24.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (2, 'TERMINAL', 'CASETA-TX', 'SHELTER-TX', 24.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (3, 'ACTIVA', 'CASETA-TX', 'SHELTER-TX', 36.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (3, 'PASIVA', '', 'SHELTER-TX', 36.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (3, 'TERMINAL', 'CASETA-TX', 'SHELTER-TX', 36.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (4, 'ACTIVA', 'CASETA-TX', 'SHELTER-TX', 48.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (4, 'PASIVA', '', 'SHELTER-TX', 48.0, 'CERRAMIENTO-TX');
INSERT INTO EspecOBRATX (CantRadios, TipoNodo, idCaseta, idShelter, Area, idCerramiento) VALUES (4, 'TERMINAL', 'CASETA-TX', 'SHELTER-TX', 48.0, 'CERRAMIENTO-TX');

-- Power equipment of a transmission node
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (1, 'ACTIVA', 1, 1, 0, 1, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (1, 'PASIVA', 1, 1, 0, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (1, 'TERMINAL', 1, 1, 0, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (2, 'ACTIVA', 1, 1, 1, 1, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (2, 'PASIVA', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (2, 'TERMINAL', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (3, 'ACTIVA', 1, 1, 1, 1, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (3, 'PASIVA', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (3, 'TERMINAL', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (4, 'ACTIVA', 1, 1, 1, 1, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (4, 'PASIVA', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');
INSERT INTO EspecENERGIATX (CantRadios, TipoNodo, Aplica1, Aplica2, Aplica3, Aplica4, Aplica5, Aplica6, Aplica7, idItem1, idItem2, idItem3, idItem4, idItem5, idItem6, idItem7) VALUES (4, 'TERMINAL', 1, 1, 1, 0, 0, 0, 0, 'RECT-TX-48V', 'BAT-TX-100AH', 'GENERADOR-TX-20KVA', 'PANEL-SOLAR-TX', '', '', '');

-- Synchronisation equipment by company size
INSERT INTO TipifSincro (Tamano, idItem, Cantidad, AplicaSegunMultiplexores) VALUES ('GRA', 'RELOJ-PRC', 2, 0);
INSERT INTO TipifSincro (Tamano, idItem, Cantidad, AplicaSegunMultiplexores) VALUES ('GRA', 'SSU-SINCRO', 1, 1);
INSERT INTO TipifSincro (Tamano, idItem, Cantidad, AplicaSegunMultiplexores) VALUES ('MED', 'RELOJ-PRC', 1, 0);
INSERT INTO TipifSincro (Tamano, idItem, Cantidad, AplicaSegunMultiplexores) VALUES ('MED', 'SSU-SINCRO', 1, 1);
INSERT INTO TipifSincro (Tamano, idItem, Cantidad, AplicaSegunMultiplexores) VALUES ('PEQ', 'SSU-SINCRO', 1, 1);
