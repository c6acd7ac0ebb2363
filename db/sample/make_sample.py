#!/usr/bin/python3
"""The sample operator: one data set, written both as the sample workbooks of every import format
(Excel 97, db/sample/workbooks/*.xls) and as the SQL that loads the same data into an
installation until the imports do (db/sample/SampleOperator.sql).

The operator 90 runs network 1 over six localities of the department VALLE. Its exchanges form
the hierarchy the calculation walks: the top exchange CAP01 (class TS, superior "NO") in the
capital, where the trunks to the long-distance operator end (an interconnection node, so that its
trunk E1 used by interconnection alone are costed apart); CAP02 (LS) beside it; NOR01 (TLS) in another locality, which opens the second zone (the
capital's is the first, and "TRONCAL" stands above both); NOR02 (LS) under NOR01; two remote units
RSU01 and RSU02; and the interconnection exchange IX001, whose coordinates are in V&H units while
every other exchange's are degrees, minutes and seconds. The wired lines give the outside-plant
network types 1 (5000 lines or more), 2 and 4 (under 500); NOR02 and RSU01 have wall-mounted
networks. The loops (PE_PLAN) give every wired line a pair from its exchange to a distribution
box, through a cabinet or straight, as an operator's inventory of a network of 35,500 lines
would. Fibre and radio links, with two radio repeaters (one passive), form a tree to the capital.

Texts are written in upper case, as the imports read every cell, so that the SQL holds what an
import of these workbooks would write.

Usage: make_sample.py          writes the SQL file and the workbooks
       make_sample.py --check  reads every committed workbook back with xlrd and compares its
                               rows with the data below; exit status 1 on any difference
       make_sample.py --scale N FILE
                               writes to FILE the SQL of a larger operator for the benchmarks:
                               the six localities and their exchanges N times over (see scale())
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
WORKBOOKS = os.path.join(HERE, "workbooks")
SQL_FILE = os.path.join(HERE, "SampleOperator.sql")

OPERATOR = 90
NETWORK = 1
PROJECT = 900
DEPARTMENT = "VALLE"

LOCALITIES = [  # idLocalidad, Nombre
    ("76001", "VALLE CAPITAL"),
    ("76002", "PUERTO NORTE"),
    ("76003", "SAN MARCOS"),
    ("76004", "LA ESPERANZA"),
    ("76005", "ALTO MIRADOR"),
    ("76006", "RIOSECO"),
]

DEG = "\u00b0"


def dms(d, m, s):
    return "%d%s%02d'%02d\"" % (d, DEG, m, s)


# idCentral, idLocalidad, name, supplier, class, superior, IX node, latitude, longitude,
# lines (wired, wireless), subscribers (wired, wireless), processing type
EXCHANGES = [
    ("CAP01", "76001", "CAPITAL CENTRO", 1, "TS", "NO", 1, dms(3, 27, 0), dms(76, 31, 0),
     (22000, 2000), (19000, 1000), "1"),
    ("CAP02", "76001", "CAPITAL SUR", 2, "LS", "CAP01", 0, dms(3, 24, 30), dms(76, 32, 10),
     (5800, 200), (4900, 100), "1"),
    ("NOR01", "76002", "PUERTO NORTE", 1, "TLS", "CAP01", 0, dms(3, 52, 45), dms(77, 4, 20),
     (2900, 100), (2450, 50), "1"),
    ("NOR02", "76003", "SAN MARCOS", 2, "LS", "NOR01", 0, dms(4, 5, 12), dms(76, 58, 40),
     (1800, 0), (1500, 0), "0"),
    ("RSU01", "76004", "LA ESPERANZA", 1, "RSU", "NOR01", 0, dms(3, 58, 5), dms(76, 49, 30),
     (400, 0), (320, 0), "0"),
    ("RSU02", "76005", "ALTO MIRADOR", 2, "RSU", "CAP02", 0, dms(3, 19, 50), dms(76, 40, 15),
     (300, 0), (250, 0), "0"),
    ("IX001", "76001", "INTERCONEXION CAPITAL", 3, "IX", "CAP01", 1, "5290", "7510",
     (0, 0), (0, 0), "1"),
]

# Outside-plant network type of a number of wired lines: the type of the first scale above it.
PE_SCALES = [(500, 4), (5000, 2), (1000000, 1)]


def network_type(lines):
    for scale, kind in PE_SCALES:
        if scale > lines:
            return kind
    return 1


def exchange(code):
    return next(e for e in EXCHANGES if e[0] == code)


def locality_of(code):
    return exchange(code)[1]


# The outside plant of each wired exchange, as an operator's loop inventory would report it: the
# share of its wired lines served straight from the exchange (the direct network), the primary
# pairs of one cabinet and the secondary pairs it feeds, the pairs of a distribution box (direct,
# secondary), the range of loop lengths in metres (primary, direct, secondary) and the shares of
# the districts' secondary network in ducts, taken in turn (PE-LE5). The pairs reach SPARE times
# the lines they serve, so that every line has a pair from the exchange to a box.
PE_PLAN = {
    "CAP01": (0.10, 1200, 1400, (30, 30), (1200, 3800), (250, 900), (120, 650), (0.4, 0.25)),
    "CAP02": (0.12, 1200, 1400, (30, 30), (1000, 3000), (250, 900), (120, 650), (0.3,)),
    "NOR01": (0.15, 1200, 1400, (20, 20), (1500, 4500), (300, 1200), (150, 800), (0.15,)),
    "NOR02": (0.20, 600, 700, (20, 20), (2500, 6600), (300, 1500), (150, 900), (0.1,)),
    "RSU01": (1.0, 0, 0, (10, 0), (0, 0), (500, 3500), (0, 0), ()),
    "RSU02": (1.0, 0, 0, (10, 0), (0, 0), (600, 3800), (0, 0), ()),
}
SPARE = 1.15
RESISTIVITY = {0.4: 0.1365, 0.5: 0.0874, 0.6: 0.0607}  # ohm per metre, as the catalogue has it


def spread(i, low, high):
    """The i-th of a sequence of lengths spread evenly over [low, high] (golden-ratio steps), to
    ten metres."""
    return float(round((low + (high - low) * ((i * 0.6180339887 + 0.3) % 1.0)) / 10.0) * 10)


def loop(distance, thin=0.4):
    """Gauge and loop resistance of a pair of that length: 0.4 mm up to 3 km, 0.5 mm up to 5 km,
    0.6 mm beyond, never thinner than `thin`."""
    gauge = max(thin, 0.4 if distance <= 3000 else (0.5 if distance <= 5000 else 0.6))
    return gauge, round(2 * RESISTIVITY[gauge] * distance, 1)


def outside_plant():
    """PE-LE1 to PE-LE3 and PE-LE5 from PE_PLAN: primary loops (exchange, cabinet, capacity,
    secondary capacity, gauge, loop value, distance), direct loops (exchange, element type,
    element, capacity, gauge, loop value, distance), secondary loops (exchange, district, element
    type, element, capacity, gauge, loop value, distance) and the districts' typification
    (exchange, district, share in ducts, cabinets). Every sixth box of RSU01 is protected (17 %),
    within the 18 % its network type 4 allows, so the import keeps them protected; NOR01's first
    direct element is a building strip and RSU02's last a distribution frame ("R")."""
    primary, direct, secondary, districts = [], [], [], []
    for number, (code, plan) in enumerate(PE_PLAN.items(), start=1):
        share, cabinet, feeds, (box_d, box_s), (p_lo, p_hi), (d_lo, d_hi), (s_lo, s_hi), ducts = \
            plan
        wired = exchange(code)[9][0]
        thin = 0.5 if network_type(wired) == 4 else 0.4
        boxes = -(-round(wired * share * SPARE) // box_d)
        for i in range(boxes):
            kind = "CP" if code == "RSU01" and i % 6 == 5 else "C"
            if code == "NOR01" and i == 0:
                kind = "S"
            if code == "RSU02" and i == boxes - 1:
                kind = "R"
            pairs = 50 if kind == "S" else box_d
            distance = spread(i, d_lo, d_hi)
            direct.append((code, kind, "%s-%s-%03d" % (kind, code, i + 1), pairs) +
                          loop(distance, thin) + (distance,))
        if cabinet == 0:
            continue
        cabinets = -(-round(wired * (1 - share) * SPARE) // cabinet)
        for k in range(cabinets):
            district = "A-%s-%02d" % (code, k + 1)
            distance = spread(k, p_lo, p_hi)
            primary.append((code, district, cabinet, feeds) + loop(distance, thin) + (distance,))
            districts.append((code, district, ducts[k % len(ducts)], 1))
            for b in range(feeds // box_s):
                length = spread(b + k, s_lo, s_hi)
                secondary.append((code, district, "C", "C-A%02d%02d-%03d" % (number, k + 1, b + 1),
                                  box_s) + loop(length, thin) + (length,))
    return primary, direct, secondary, districts


PRIMARY, DIRECT, SECONDARY, TYPIF_SECONDARY = outside_plant()
# PE-LE4: exchange, share of the direct network in ducts (a fraction in the sheet)
TYPIF_DIRECT = [("CAP01", 0.35), ("CAP02", 0.3), ("NOR01", 0.2), ("NOR02", 0.1),
                ("RSU01", 0.05), ("RSU02", 0.0)]
# PE-LE6: exchange, wall-mounted network
TYPIF_WALL = [("CAP01", 0), ("CAP02", 0), ("NOR01", 0), ("NOR02", 1), ("RSU01", 1),
              ("RSU02", 0)]

# TR-H1: interconnection exchange, interconnected operator, busy-hour Erlangs LD, TM, LE and
# TRELMIK, each originated and terminated. A row reports one service only.
TRAFFIC_IX = [("IX001", "OPERADORA NACIONAL LD", (38.5, 35.2), (0.0, 0.0), (0.0, 0.0),
               (0.0, 0.0))]
# TR-H2: every exchange but the top and the interconnection one: TRELMIK originated, ZORVEL
# originated and terminated, IX originated and terminated, each within 0.025 Erlang a subscriber
TRAFFIC_LOCAL = [
    ("CAP02", 24.5, (92.0, 88.4), (30.0, 33.5)),
    ("NOR01", 12.0, (46.5, 44.0), (14.2, 15.0)),
    ("NOR02", 7.4, (28.3, 27.9), (8.5, 9.1)),
    ("RSU01", 1.6, (6.1, 5.8), (1.8, 2.0)),
    ("RSU02", 1.2, (4.9, 4.6), (1.4, 1.5)),
]
# Traffic by header names: origin exchange, destination exchange, destination operator, service,
# busy-hour Erlangs. A destination of another operator is an interconnection.
TRAFFIC_PAIRS = [
    ("CAP01", "CAP02", OPERATOR, "ZORVEL", 64.0),
    ("CAP02", "CAP01", OPERATOR, "ZORVEL", 61.5),
    ("CAP01", "NOR01", OPERATOR, "ZORVEL", 18.2),
    ("NOR01", "CAP01", OPERATOR, "ZORVEL", 17.6),
    ("NOR01", "NOR02", OPERATOR, "ZORVEL", 9.4),
    ("NOR02", "NOR01", OPERATOR, "ZORVEL", 9.1),
    ("RSU01", "NOR01", OPERATOR, "ZORVEL", 2.3),
    ("RSU02", "CAP02", OPERATOR, "ZORVEL", 1.9),
    ("CAP01", "CAP01", OPERATOR, "TRELMIK", 48.0),
    ("CAP01", "IX001", 91, "IXLD", 22.0),
    ("NOR01", "IX001", 91, "IXLD", 4.1),
]
# Routing: origin, destination, destination operator, service, route type (D direct, H high
# usage, T transit)
ROUTES = [
    ("CAP01", "CAP02", OPERATOR, "ZORVEL", "D"),
    ("CAP02", "CAP01", OPERATOR, "ZORVEL", "D"),
    ("CAP01", "NOR01", OPERATOR, "ZORVEL", "H"),
    ("NOR01", "CAP01", OPERATOR, "ZORVEL", "H"),
    ("NOR02", "CAP01", OPERATOR, "ZORVEL", "T"),
    ("RSU01", "CAP01", OPERATOR, "ZORVEL", "T"),
    ("CAP01", "IX001", 91, "IXLD", "D"),
]
# TX-H1 repeaters: id, locality, name, hierarchy, type, network, operators using the site,
# tower ownership, height, tower type. The site of a locality's main exchange carries the
# locality's code, which is where a locality's main path starts; the other sites keep their own ids.
REPEATERS = [
    ("76001", "76001", "CAPITAL CENTRO", 1, "TERMINAL", "ZORVEL", 2, "PROPIA", 45, "AUTOSOPORTADA"),
    ("CAP02", "76001", "CAPITAL SUR", 2, "TERMINAL", "ZORVEL", 1, "PROPIA", 30, "AUTOSOPORTADA"),
    ("76002", "76002", "PUERTO NORTE", 2, "ACTIVA", "ZORVEL", 1, "PROPIA", 40, "ARRIOSTRADA"),
    ("76003", "76003", "SAN MARCOS", 3, "TERMINAL", "ZORVEL", 1, "ARRENDADA", 24, "MONOPOLO"),
    ("76004", "76004", "LA ESPERANZA", 3, "TERMINAL", "ZORVEL", 1, "PROPIA", 18, "MONOPOLO"),
    ("76005", "76005", "ALTO MIRADOR", 3, "TERMINAL", "ZORVEL", 1, "ARRENDADA", 15, "MONOPOLO"),
    ("IX001", "76001", "INTERCONEXION CAPITAL", 1, "TERMINAL", "LD", 3, "ARRENDADA", 20,
     "AUTOSOPORTADA"),
    ("RP001", "76003", "CERRO SAN MARCOS", 3, "PASIVA", "ZORVEL", 1, "PROPIA", 12,
     "ARRIOSTRADA"),
    ("RP002", "76004", "LOMA LA ESPERANZA", 3, "ACTIVA", "ZORVEL", 2, "ARRENDADA", 36,
     "AUTOSOPORTADA"),
]
# TX-H2 links: number, medium, origin, destination, km, destination locality
LINKS = [
    (1, "FIBRA", "CAP02", "76001", 6.5, "76001"),
    (2, "FIBRA", "76002", "76001", 42.0, "76001"),
    (3, "RADIO", "76003", "RP001", 18.0, "76003"),
    (4, "RADIO", "RP001", "76002", 22.5, "76002"),
    (5, "RADIO", "76004", "RP002", 12.0, "76004"),
    (6, "RADIO", "RP002", "76002", 14.8, "76002"),
    (7, "FIBRA", "76005", "CAP02", 9.8, "76001"),
    (8, "FIBRA", "IX001", "76001", 2.1, "76001"),
]
# GE-H2: cost per pair of cartography, inventory, conversion, implementation, interfaces, in
# pesos (about USD 1 a pair in all), each under the ceiling Parametros sets for it
SIG_COSTS = (1400.0, 850.0, 380.0, 240.0, 170.0)
# GE-H3: component, equipment, units, connects directly, element manager, bed function
MANAGED = [
    ("CX", "CX-ALFA-1", 4, 1, "GER-CX-01", "SI"),
    ("CX", "CX-BETA-2", 2, 0, "GER-CX-01", "1"),
    ("TX", "SDH-STM1", 6, 1, "GER-TX-01", "NO"),
    ("GE", "SERVIDOR-GESTION", 1, 1, "GER-GE-01", "0"),
]
# CX-H2: the operator's lines in all its networks, this one's 35,500 among them
LINES_LE = 40000
# MN-H1: TRELMIK, ZORVEL, IX outgoing and incoming minutes a year, pulses per minute (a whole
# number above 0), lines
MINUTES = (4200000.0, 18500000.0, 2600000.0, 2900000.0, 1, 26970)


def bed_flag(text):
    return 1 if text.upper() in ("SI", "1", "VERDADERO") else 0


def sheets():
    """Every workbook: file name, header row, data rows (in sheet order)."""
    books = []
    books.append(("PE-LE1.xls",
                  ["idOperador", "idLocalidad", "idCentral", "TipoElemento", "idElemento",
                   "Capacidad", "CapacidadSecundaria", "Calibre", "ValorBucle", "Distancia"],
                  [[OPERATOR, locality_of(c), c, "A", e, cap, sec, g, v, d]
                   for c, e, cap, sec, g, v, d in PRIMARY]))
    books.append(("PE-LE2.xls",
                  ["idOperador", "idLocalidad", "idCentral", "TipoElemento", "idElemento",
                   "Capacidad", "Calibre", "ValorBucle", "Distancia"],
                  [[OPERATOR, locality_of(c), c, t, e, cap, g, v, d]
                   for c, t, e, cap, g, v, d in DIRECT]))
    books.append(("PE-LE3.xls",
                  ["idOperador", "idLocalidad", "idCentral", "idDistrito", "TipoElemento",
                   "idElemento", "Capacidad", "Calibre", "ValorBucle", "Distancia"],
                  [[OPERATOR, locality_of(c), c, a, t, e, cap, g, v, d]
                   for c, a, t, e, cap, g, v, d in SECONDARY]))
    books.append(("PE-LE4.xls",
                  ["idOperador", "idLocalidad", "idCentral", "NombreCentral", "PorcCanalizacion"],
                  [[OPERATOR, locality_of(c), c, exchange(c)[2], p] for c, p in TYPIF_DIRECT]))
    books.append(("PE-LE5.xls",
                  ["idOperador", "idLocalidad", "idCentral", "idDistrito", "PorcCanalizacion",
                   "CantArmarios"],
                  [[OPERATOR, locality_of(c), c, a, p, n] for c, a, p, n in TYPIF_SECONDARY]))
    books.append(("PE-LE6.xls",
                  ["idOperador", "idLocalidad", "idCentral", "NombreCentral", "RedMural"],
                  [[OPERATOR, locality_of(c), c, exchange(c)[2], w] for c, w in TYPIF_WALL]))
    books.append(("REDES.xls",
                  ["idOperador", "idRed", "Departamento", "idLocalidad", "NombreLocalidad"],
                  [[OPERATOR, NETWORK, DEPARTMENT, l, n] for l, n in LOCALITIES]))
    books.append(("CX-H1.xls",
                  ["idOperador", "idLocalidad", "idCentral", "NombreCentral", "idProveedor",
                   "ClaseCentral", "idCentralSuperior", "EsNodoIX", "CoordX", "CoordY",
                   "LineasEnEquipo", "LineasAlambrica", "LineasInalambrica", "AbonServicioAlam",
                   "AbonServicioInal", "TipoProcesamiento", "NoEsSuperior"],
                  [[OPERATOR, loc, c, name, prov, cls, sup, ix, lat, lon, lw + ll, lw, ll, sw,
                    sl, proc, 0]
                   for c, loc, name, prov, cls, sup, ix, lat, lon, (lw, ll), (sw, sl), proc
                   in EXCHANGES]))
    books.append(("CX-H2.xls", ["idOperador", "CantLineasLE"], [[OPERATOR, LINES_LE]]))
    books.append(("TR-H1.xls",
                  ["idOperador", "idLocalidad", "NombreLocalidad", "idCentral",
                   "NombreOperadorIX", "CantTraficoOrigIXLD", "CantTraficoTermIXLD",
                   "CantTraficoOrigIXTM", "CantTraficoTermIXTM", "CantTraficoOrigIXLE",
                   "CantTraficoTermIXLE", "CantTraficoOrigTRELMIK", "CantTraficoTermTRELMIK"],
                  [[OPERATOR, locality_of(c), dict(LOCALITIES)[locality_of(c)], c, ixop,
                    ld[0], ld[1], tm[0], tm[1], le[0], le[1], tk[0], tk[1]]
                   for c, ixop, ld, tm, le, tk in TRAFFIC_IX]))
    books.append(("TR-H2.xls",
                  ["idOperador", "idLocalidad", "NombreLocalidad", "idCentral", "NombreCentral",
                   "CantTraficoOrigTRELMIK", "CantTraficoOrigZORVEL", "CantTraficoTermZORVEL",
                   "CantTraficoOrigIX", "CantTraficoTermIX"],
                  [[OPERATOR, locality_of(c), dict(LOCALITIES)[locality_of(c)], c,
                    exchange(c)[2], tk, zv[0], zv[1], ix[0], ix[1]]
                   for c, tk, zv, ix in TRAFFIC_LOCAL]))
    books.append(("TX-H1.xls",
                  ["idOperador", "Departamento", "NombreLocalidad", "idRepetidora",
                   "NombreRepetidora", "Jerarquia", "TipoRepetidora", "RedPertenencia",
                   "CantOperadoresUso", "PropiedadTorre", "Altura", "TipoTorre"],
                  [[OPERATOR, DEPARTMENT, dict(LOCALITIES)[loc], r, name, h, t, net, ops, own,
                    height, tower]
                   for r, loc, name, h, t, net, ops, own, height, tower in REPEATERS]))
    names = {r[0]: r[2] for r in REPEATERS}
    books.append(("TX-H2.xls",
                  ["idOperador", "idEnlace", "MedioTX", "idNodoOrigen", "NombreNodoOrigen",
                   "idNodoCorresponsal", "NombreNodoCorresponsal", "DistanciaEnlace",
                   "idLocalidadDestino"],
                  [[OPERATOR, n, m, a, names[a], b, names[b], km, loc]
                   for n, m, a, b, km, loc in LINKS]))
    books.append(("GE-H2.xls",
                  ["idOperador", "CostoParCartografia", "CostoParInventario",
                   "CostoParConversion", "CostoParImplementacion", "CostoParInterfaces"],
                  [[OPERATOR] + list(SIG_COSTS)]))
    books.append(("GE-H3.xls",
                  ["idOperador", "ComponenteGestionado", "idEquipo", "CantEquipos",
                   "ConectaDirectamente", "idGestorElementosRed", "TieneFuncionCama"],
                  [[OPERATOR, comp, eq, n, direct, mgr, bed]
                   for comp, eq, n, direct, mgr, bed in MANAGED]))
    books.append(("Mn-H1.xls",
                  ["idOperador", "idRed", "Departamento", "TRELMIK", "ZORVEL", "IXSaliente",
                   "IXEntrante", "RelacionImpulsosPorMin", "LineasEnServicio"],
                  [[OPERATOR, NETWORK, DEPARTMENT] + list(MINUTES)]))
    pair_header = ["IDOPERADOR", "IDOPERADORORIGEN", "IDLOCALIDADORIGEN", "IDCENTRALORIGEN",
                   "IDOPERADORDESTINO", "IDLOCALIDADDESTINO", "IDCENTRALDESTINO", "SERVICIO"]
    books.append(("TRAFICO.xls", pair_header + ["CANTTRAFICO"],
                  [[OPERATOR, OPERATOR, locality_of(a), a, op, locality_of(b), b, s, t]
                   for a, b, op, s, t in TRAFFIC_PAIRS]))
    books.append(("ENRUTAMIENTO.xls", pair_header + ["TIPORUTA"],
                  [[OPERATOR, OPERATOR, locality_of(a), a, op, locality_of(b), b, s, r]
                   for a, b, op, s, r in ROUTES]))
    return books


def sql_value(v):
    if v is None:
        return "NULL"
    if isinstance(v, str):
        return "'" + v.replace("'", "''") + "'"
    if isinstance(v, float):
        return repr(v)
    return str(v)


def insert(table, columns, values):
    return "INSERT INTO %s (%s) VALUES (%s);" % (table, ", ".join(columns),
                                                 ", ".join(sql_value(v) for v in values))


def node(code, operator, service):
    """The traffic node of an exchange: another operator's exchange carries its service prefix."""
    if operator == OPERATOR:
        return code
    return (service[:2] if len(service) >= 2 else "IX") + code


def sql_lines():
    out = ["-- The sample operator's data, as the imports of db/sample/workbooks would write it.",
           "-- Generated by db/sample/make_sample.py from the same data as the workbooks: edit",
           "-- the script and run it again rather than this file.", ""]
    P, O, R = PROJECT, OPERATOR, NETWORK
    out.append("-- Operator, network, localities and project")
    out.append(insert("Operadores", ["idOperador", "Nombre", "Estado"],
                      [O, "OPERADORA DE MUESTRA DEL VALLE", 0]))
    out.append(insert("Operadores", ["idOperador", "Nombre", "Estado"],
                      [91, "OPERADORA NACIONAL LD", 0]))
    out.append(insert("Redes", ["idOperador", "idRed", "Descripcion"], [O, R, DEPARTMENT]))
    for loc, name in LOCALITIES:
        out.append(insert("Localidades", ["idLocalidad", "Nombre", "CodDep", "Z"],
                          [loc, name, "76", 0.0]))
        out.append(insert("RedesDet", ["idOperador", "idRed", "idLocalidad"], [O, R, loc]))
    out.append(insert("Proyectos", ["idProyecto", "Nombre", "Fecha", "idOperador", "idRed",
                                    "Estado", "idMoneda", "idUsuario", "PorcProgreso", "idDummy"],
                      [P, "PROYECTO DE MUESTRA", "2026-01-15", O, R, 0, 1, "Supervisor", 0, -1]))
    out.append("")
    out.append("-- Exchanges (CX-H1) and lines of the long-distance exchange (CX-H2)")
    for line, (c, loc, name, prov, cls, sup, ix, lat, lon, (lw, ll), (sw, sl), proc) in \
            enumerate(EXCHANGES, start=2):
        out.append(insert(
            "Centrales",
            ["IdOperador", "idRed", "IdCentral", "IdLocalidad", "Descripcion", "IdProveedor",
             "ClaseCentral", "idCentralSuperior", "EsNodoIX", "Latitud", "Longitud",
             "CantLineasEnEquipo", "CantLineasAlambrica", "CantLineasInalambrica",
             "CantAbonadosEnServicio", "CantAbonadosAlambrica", "CantAbonadosInalambrica",
             "TipoProcesamiento", "TipoRedPE", "NumLinea"],
            [O, R, c, loc, name, prov, cls, None if sup == "NO" else sup, ix, lat, lon,
             lw + ll, lw, ll, sw + sl, sw, sl, proc, network_type(lw), line]))
    out.append(insert("CXH2", ["idOperador", "CantLineasLE"], [O, LINES_LE]))
    out.append("")
    out.append("-- Outside plant: loops (PE-LE1 to PE-LE3) and typifications (PE-LE4 to PE-LE6)")
    loop_columns = ["idProyecto", "IdCentral", "TipoRed", "TipoElementoOrig", "IdElementoOrig",
                    "TipoElementoDest", "IdElementoDest", "IdOperador", "idRed", "IdLocalidad",
                    "Calibre", "Capacidad", "CapacidadSecundaria", "ValorBucle", "Distancia",
                    "ParesMetro", "TipoRedPE"]
    def pe_type(c):
        return network_type(exchange(c)[9][0])
    for c, e, cap, sec, g, v, d in PRIMARY:
        out.append(insert("Bucles", loop_columns, [P, c, "P", "X", c, "A", e, O, R,
                                                   locality_of(c), g, cap, sec, v, d, cap * d,
                                                   pe_type(c)]))
    for c, t, e, cap, g, v, d in DIRECT:
        out.append(insert("Bucles", loop_columns, [P, c, "D", "X", c, t, e, O, R,
                                                   locality_of(c), g, cap, None, v, d, cap * d,
                                                   pe_type(c)]))
    for c, a, t, e, cap, g, v, d in SECONDARY:
        out.append(insert("Bucles", loop_columns, [P, c, "S", "A", a, t, e, O, R,
                                                   locality_of(c), g, cap, None, v, d, cap * d,
                                                   pe_type(c)]))
    typif = ["idProyecto", "idLocalidad", "idCentral", "idOperador", "idRed"]
    for c, p in TYPIF_DIRECT:
        out.append(insert("TipifRedDir", typif + ["PorcCan"],
                          [P, locality_of(c), c, O, R, round(p * 100, 6)]))
    for c, a, p, n in TYPIF_SECONDARY:
        out.append(insert("TipifRedSec", ["idProyecto", "idLocalidad", "idCentral", "idDistrito",
                                          "idOperador", "idRed", "PorcCan", "CantArmarios"],
                          [P, locality_of(c), c, a, O, R, round(p * 100, 6), n]))
    for c, w in TYPIF_WALL:
        out.append(insert("TipifMural", typif + ["RedMural"], [P, locality_of(c), c, O, R, w]))
    out.append("")
    out.append("-- Traffic (TR-H1, TR-H2, by header names), routing and minutes (MN-H1)")
    for c, ixop, ld, tm, le, tk in TRAFFIC_IX:
        out.append(insert(
            "TRH3",
            ["idProyecto", "idOperador", "idRed", "idNodo", "idCentral", "CantTraficoOrigIXLD", "CantTraficoTermIXLD", "CantTraficoOrigIXTM",
             "CantTraficoTermIXTM", "CantTraficoOrigIXLE", "CantTraficoTermIXLE",
             "CantTraficoOrigTRELMIK", "CantTraficoTermTRELMIK", "idLocalidad"],
            [P, O, R, "IX" + c, c, ld[0], ld[1], tm[0], tm[1], le[0], le[1], tk[0], tk[1],
             locality_of(c)]))
    for c, tk, zv, ix in TRAFFIC_LOCAL:
        out.append(insert(
            "trh4",
            ["idProyecto", "idOperador", "idRed", "idNodo", "idCentral", "CantTraficoOrigTRELMIK",
             "CantTraficoOrigZORVEL", "CantTraficoTermZORVEL",
             "CantTraficoOrigIX", "CantTraficoTermIX", "idLocalidad"],
            [P, O, R, c, c, tk, zv[0], zv[1], ix[0], ix[1], locality_of(c)]))
    for a, b, op, s, t in TRAFFIC_PAIRS:
        out.append(insert(
            "Trafico",
            ["idProyecto", "idOperador", "idRed", "idNodoOrigen", "idNodoDestino",
             "idCentralOrigen", "idCentralDestino", "CantTrafico", "Servicio",
             "idOperadorOrigen", "idLocalidadOrigen", "idOperadorDestino", "idLocalidadDestino"],
            [P, O, R, node(a, O, s), node(b, op, s), a, b, t, s, O, locality_of(a), op,
             locality_of(b)]))
    for a, b, op, s, r in ROUTES:
        out.append(insert(
            "Enrutamiento",
            ["idProyecto", "IdOperador", "idRed", "idNodoOrigen", "idNodoDestino",
             "IdCentralOrigen", "IdCentralDestino", "TipoRuta"],
            [P, O, R, node(a, O, s), node(b, op, s), a, b, r]))
    t, z, ixo, ixi, pulses, lines = MINUTES
    out.append(insert("MnH1", ["idProyecto", "idOperador", "idRed", "Departamento", "TRELMIK",
                               "ZORVEL", "IXsaliente", "IXentrante", "RelacionImpulsosPorMin",
                               "LineasEnServicio"],
                      [P, O, R, DEPARTMENT, t, z, ixo, ixi, pulses, lines]))
    out.append("")
    out.append("-- Transmission: repeaters (TX-H1) and links (TX-H2)")
    for r, loc, name, h, typ, net, ops, own, height, tower in REPEATERS:
        out.append(insert(
            "Repetidoras",
            ["idProyecto", "idRepetidora", "idOperador", "idRed", "Departamento", "Localidad",
             "NombreRepetidora", "Jerarquia", "TipoRepetidora", "RedPertenencia",
             "CantOperadoresUso", "PropiedadTorre", "Altura"],
            [P, r, O, R, DEPARTMENT, dict(LOCALITIES)[loc], name, h, typ, net, ops, own,
             height]))
    names = {r[0]: r[2] for r in REPEATERS}
    for n, m, a, b, km, loc in LINKS:
        out.append(insert(
            "Enlaces",
            ["idProyecto", "idEnlace", "idOperador", "idRed", "MedioTX", "idNodoOrigen",
             "NombreNodoOrigen", "idNodoCorresponsal", "NombreNodoCorresponsal",
             "DistanciaEnlace", "idLocalidadDestino"],
            [P, n, O, R, m, a, names[a][:30], b, names[b][:30], km, loc]))
    out.append("")
    out.append("-- Management: information systems (GE-H2) and managed equipment (GE-H3)")
    out.append(insert("GestionSIG", ["idOperador", "idRed", "CostoParCartografia",
                                     "CostoParInventario", "CostoParConversion",
                                     "CostoParImplementacion", "CostoParInterfaces"],
                      [O, R] + list(SIG_COSTS)))
    for comp, eq, n, direct, mgr, bed in MANAGED:
        out.append(insert("GestionFallas", ["idOperador", "idRed", "idComponente", "idEquipo",
                                            "CantEquipos", "ConectaDirectamente", "idGestor",
                                            "TieneFuncionCama"],
                          [O, R, comp, eq, n, direct, mgr, bed_flag(bed)]))
    return out


def write():
    import xlwt
    os.makedirs(WORKBOOKS, exist_ok=True)
    for name, header, rows in sheets():
        book = xlwt.Workbook(encoding="utf-8")
        sheet = book.add_sheet(name[:-4])
        for col, title in enumerate(header):
            sheet.write(0, col, title)
        for r, row in enumerate(rows, start=1):
            for col, value in enumerate(row):
                sheet.write(r, col, value)
        book.save(os.path.join(WORKBOOKS, name))
    with open(SQL_FILE, "w", encoding="utf-8") as f:
        f.write("\n".join(sql_lines()) + "\n")


def cell_value(cell):
    import xlrd
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return int(cell.value) if cell.value == int(cell.value) else cell.value
    return cell.value


def check():
    import xlrd
    faults = 0
    expected = sheets()
    on_disk = sorted(f for f in os.listdir(WORKBOOKS) if f.endswith(".xls"))
    if on_disk != sorted(name for name, _, _ in expected):
        print("workbooks on disk: %s" % on_disk)
        faults += 1
    for name, header, rows in expected:
        book = xlrd.open_workbook(os.path.join(WORKBOOKS, name))
        sheet = book.sheet_by_index(0)
        read = [[cell_value(sheet.cell(r, c)) for c in range(sheet.ncols)]
                for r in range(sheet.nrows)]
        want = [header] + [[v if not isinstance(v, float) or v != int(v) else int(v)
                            for v in row] for row in rows]
        if read != want:
            print("%s: read %r\n   meant %r" % (name, read, want))
            faults += 1
    with open(SQL_FILE, encoding="utf-8") as f:
        if f.read() != "\n".join(sql_lines()) + "\n":
            print("SampleOperator.sql differs from the data: run make_sample.py")
            faults += 1
    return faults


SCALE_LETTERS = {"CAP01": "A", "CAP02": "B", "NOR01": "C", "NOR02": "D", "RSU01": "E",
                 "RSU02": "F", "RP001": "H", "RP002": "I"}


def scale(n):
    """The sample operator n times over, for the benchmarks. Copy 0 is the sample itself; copy k
    (1 <= k < n) has its own six localities ("8kkii") and the sample's exchanges and repeaters but
    the interconnection one, renamed to a letter and k ("A0007" for CAP01), with their loops,
    typifications, local traffic, routes and links. A copy's capital exchange is a TLS under the
    sample's top exchange CAP01, and so is its NOR01; each is joined to CAP01 by traffic and a
    direct route, and the copy's capital site to the sample's by a fibre link. Returns the data
    lists, keyed as the module's globals."""
    import math
    import re
    data = {name: list(globals()[name]) for name in (
        "LOCALITIES", "EXCHANGES", "PRIMARY", "DIRECT", "SECONDARY", "TYPIF_DIRECT",
        "TYPIF_SECONDARY", "TYPIF_WALL", "TRAFFIC_LOCAL", "TRAFFIC_PAIRS", "ROUTES",
        "REPEATERS", "LINKS")}
    data["LINES_LE"] = LINES_LE * n
    data["MINUTES"] = tuple(m * n for m in MINUTES[:4]) + (MINUTES[4], MINUTES[5] * n)
    for k in range(1, n):
        code = {c: l + "%04d" % k for c, l in SCALE_LETTERS.items()}
        loc = {l: "8%02d%02d" % (k, i) for i, (l, _) in enumerate(LOCALITIES, start=1)}

        def ids(text):
            out = text
            for c, new in code.items():
                out = out.replace(c, new)
            return out if out != text else (text + "%03d" % k)[:15]

        # The copy lies 16 to 33 km from the sample, on a bearing of its own: its capital site is
        # joined to the sample's by a fibre link of 30 km.
        bearing = math.radians(k * 137.5)
        radius = 3600 * (0.15 + 0.15 * ((k * 0.6180339887) % 1.0))
        offset = (round(radius * math.cos(bearing)), round(radius * math.sin(bearing)))

        def shift(coord, seconds):
            d, m, s = map(int, re.match(r"(\d+)\D(\d+)'(\d+)", coord).groups())
            t = d * 3600 + m * 60 + s + seconds
            return dms(t // 3600, t % 3600 // 60, t % 60)

        data["LOCALITIES"] += [(loc[l], name) for l, name in LOCALITIES]
        for (c, l, name, prov, cls, sup, ix, lat, lon, lines, subs, proc) in EXCHANGES:
            if c not in code:
                continue
            if c == "CAP01":
                cls, sup, ix = "TLS", "CAP01", 0
            elif c == "NOR01":
                sup = "CAP01"
            else:
                sup = code[sup]
            data["EXCHANGES"].append((code[c], loc[l], name, prov, cls, sup, ix, shift(lat, offset[0]),
                                      shift(lon, offset[1]), lines, subs, proc))
        data["PRIMARY"] += [(code[c], ids(e)) + tuple(rest) for c, e, *rest in PRIMARY]
        data["DIRECT"] += [(code[c], t, ids(e)) + tuple(rest) for c, t, e, *rest in DIRECT]
        data["SECONDARY"] += [(code[c], ids(a), t, ids(e)) + tuple(rest)
                              for c, a, t, e, *rest in SECONDARY]
        data["TYPIF_DIRECT"] += [(code[c], p) for c, p in TYPIF_DIRECT]
        data["TYPIF_SECONDARY"] += [(code[c], ids(a), p, q) for c, a, p, q in TYPIF_SECONDARY]
        data["TYPIF_WALL"] += [(code[c], w) for c, w in TYPIF_WALL]
        data["TRAFFIC_LOCAL"] += [(code[c],) + tuple(rest) for c, *rest in TRAFFIC_LOCAL]
        data["TRAFFIC_PAIRS"] += [(code[a], code[b], op, sv, t)
                                  for a, b, op, sv, t in TRAFFIC_PAIRS
                                  if a in code and b in code]
        data["TRAFFIC_PAIRS"] += [(code["CAP01"], "CAP01", OPERATOR, "ZORVEL", 12.5),
                                  ("CAP01", code["CAP01"], OPERATOR, "ZORVEL", 11.8)]
        data["ROUTES"] += [(code[a], code[b], op, sv, r) for a, b, op, sv, r in ROUTES
                           if a in code and b in code]
        data["ROUTES"] += [(code["CAP01"], "CAP01", OPERATOR, "ZORVEL", "D"),
                           ("CAP01", code["CAP01"], OPERATOR, "ZORVEL", "D")]
        site = {**code, **loc}  # transmission sites: repeater ids and locality codes
        data["REPEATERS"] += [(site[r], loc[l]) + tuple(rest) for r, l, *rest in REPEATERS
                              if r in site]
        data["LINKS"] += [(100 * k + i, m, site[a], site[b], km, loc[l])
                          for i, m, a, b, km, l in LINKS if a in site and b in site]
        data["LINKS"].append((100 * k + 9, "FIBRA", loc["76001"], "76001", 30.0, "76001"))
    return data


def write_scaled(n, path):
    saved = {}
    for name, value in scale(n).items():
        saved[name] = globals()[name]
        globals()[name] = value
    try:
        lines = sql_lines()
    finally:
        globals().update(saved)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--scale":
        write_scaled(int(sys.argv[2]), sys.argv[3])
        sys.exit(0)
    if sys.argv[1:] == ["--check"]:
        sys.exit(1 if check() else 0)
    if sys.argv[1:]:
        sys.exit(__doc__)
    write()
