// The outside-plant module against a real server on the sample installation: the smallest-scale
// lookups, the Espec rows and the defaults of new rows, the network preparation of a locality
// (process 0) and its InfoPE rows with their aerial percentages (the first steps of process 1).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "ModelFixture.h"
#include "client/model/core/shared/Aritmetica.h"
#include "client/model/data/PEData.h"

namespace {

// Runs its function when it goes: what a test changed in the suite's installation put back.
struct AlSalir {
  // Runs from the destructor without a check, so it must hold a callable: an empty std::function
  // would throw there, and an exception leaving a destructor ends the process. The same goes for
  // whatever the callable itself throws.
  std::function<void()> Hacer;
  ~AlSalir() { Hacer(); }
};

// The helpers below filter on a literal 900 while the module is called with kProyecto, so the two
// have to stay the same number. Results are read back as text by plain SQL, apart from the
// module's own queries.
class PEDataTest : public test::ModelServerTest {
 protected:
  void SetUp() override {
    ModelServerTest::SetUp();
    modulos_->CargarModulos();
  }
  // The column goes into the SQL as it is, so an aggregate such as sum(CapacidadPrim) works too.
  // One value is compared, so the condition has to narrow the table to a single row.
  std::string De(const std::string& tabla, const std::string& columna, const std::string& where) {
    return Valor("select " + columna + " from " + tabla + " where idProyecto=900 and " + where);
  }
  // The count comes back as text: compare it with "2", not 2.
  std::string Cuantas(const std::string& tabla, const std::string& localidad) {
    return Valor("select count(*) from " + tabla + " where idProyecto=900 and idLocalidad='" +
                 localidad + "'");
  }
  // The networks go first because the InfoPE rows carry their results: CAP01's CapacidadPrim of
  // 22800 is the Capacidad that PrepararRedes left in InfoPRIM.
  void Preparar(const std::string& localidad) {
    modulos_->PEData().PrepararRedes(kProyecto, localidad);
    modulos_->PEData().PrepararInfoPE(kProyecto, localidad);
  }
};

TEST_F(PEDataTest, LookupsTakeTheSmallestScaleAtOrAboveAndNothingAboveTheLargest) {
  // A scale equal to a row's takes that row (1000 gives 1000), and a fraction above it moves to
  // the next (1000.5 gives 5000). Past the last row, 100001 gives 0 and not the largest size.
  const struct {
    long double Escala;
    double Tamano;
  } bastidores[] = {{0, 1000}, {1000, 1000}, {1000.5L, 5000}, {100000, 100000}, {100001, 0}};
  for (const auto& c : bastidores) {
    EXPECT_EQ(modulos_->PEData().ObtenerTamanoBastidor(c.Escala), c.Tamano)
        << static_cast<double>(c.Escala);
  }
  // Both types choose the rows before the scale is looked at: "S" with 4 still answers at one
  // million, while "D" with 3 has nothing to answer even at 10.
  const struct {
    const char* TipoRed;
    std::int32_t TipoRedPE;
    long double Escala;
    double Valor;
  } tipificaciones[] = {
      {"D", 1, 35, 41},   {"D", 1, 1000, 41}, {"D", 1, 1001, 56},
      {"S", 2, 5000, 57}, {"S", 4, 1e6L, 74}, {"D", 1, 1e6L + 1, 0},  // above the largest scale
      {"D", 3, 10, 0},                                                // a type without rows
  };
  for (const auto& c : tipificaciones) {
    EXPECT_EQ(modulos_->PEData().ObtenerTipificacion(c.TipoRed, c.TipoRedPE, c.Escala), c.Valor)
        << c.TipoRed << c.TipoRedPE << " " << static_cast<double>(c.Escala);
  }
  // No box holds exactly 15 pairs, so the next capacity up, 20, is taken; the 600 below matches
  // its own row.
  EXPECT_EQ(modulos_->PEData().ObtenerCapacidadElemento("C", 15), 20);
  EXPECT_EQ(modulos_->PEData().ObtenerCapacidadElemento("A", 600), 600);
  EXPECT_EQ(modulos_->PEData().ObtenerCapacidadElemento("C", 31),
            0);  // the 50 of "S" is not a box's
  EXPECT_EQ(modulos_->PEData().ObtenerCantidadDuctos(3), 4);
  EXPECT_EQ(modulos_->PEData().ObtenerCantidadDuctos(49), 0);
  EXPECT_EQ(modulos_->PEData().ObtenerAnchoRepavimento(5), 0.6);
  EXPECT_EQ(modulos_->PEData().ObtenerAnchoRepavimento(49), 0);
  // 6 and 7 lie on the two sides of a step between chamber items. Past the last row this lookup
  // answers an empty text where the numeric ones answer 0.
  EXPECT_EQ(modulos_->PEData().ObtenerItemCamara(6), "CAMARA-C2");
  EXPECT_EQ(modulos_->PEData().ObtenerItemCamara(7), "CAMARA-C4");
  EXPECT_EQ(modulos_->PEData().ObtenerItemCamara(49), "");
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());
}

TEST_F(PEDataTest, DuringARunEachLookupIsAskedOnceByItsExactParameters) {
  client::TPEData& pe = modulos_->PEData();
  // Declared outside the inner block, so the row is put back after the remembering has ended, and
  // also when a statement in between throws.
  const AlSalir restaurar{
      [this] { Ejecutar("update Bastidores set Tamano=1000 where Escala=1000"); }};
  {
    // Answers are remembered for as long as this object lives; the closing brace of the block is
    // what ends the run.
    const client::TPEData::TRecordarBusquedas recordar(pe);
    EXPECT_EQ(pe.ObtenerTamanoBastidor(1000), 1000);
    // The row changes behind the module's back, so the 1000 expected next can come only from
    // memory, and a 1234 shows that the server was asked.
    Ejecutar("update Bastidores set Tamano=1234 where Escala=1000");
    EXPECT_EQ(pe.ObtenerTamanoBastidor(1000), 1000);  // the answer kept
    // Another scale, however close, and another kind of network are new questions.
    EXPECT_EQ(pe.ObtenerTamanoBastidor(999.9999999999L), 1234);
    // The scale of 35 is the same in both calls; only the types differ, and 41 against 42 shows
    // that they are part of what is remembered.
    EXPECT_EQ(pe.ObtenerTipificacion("D", 1, 35), 41);
    EXPECT_EQ(pe.ObtenerTipificacion("S", 2, 35), 42);
  }
  EXPECT_EQ(pe.ObtenerTamanoBastidor(1000), 1234);  // after the run, asked again
}

TEST_F(PEDataTest, SpecificationsByNetworkTypeAndTheDefaultsOfNewRows) {
  // Builds the check for one network type; the inner lambda keeps its own copy of the number, so
  // type 2 expects the specification row to name "AP2".
  const auto postesTipica = [](std::int32_t tipo) {
    return [tipo](const platform::DataSet& espec) {
      EXPECT_EQ(espec.FieldByName("idRedAereaPostesTipica").AsString(),
                "AP" + std::to_string(tipo));
    };
  };
  for (std::int32_t tipo : {1, 2, 4})
    ASSERT_TRUE(modulos_->PEData().VerEspecPE(tipo, postesTipica(tipo)));
  // Type 3 has no specification row: the answer is false, and the aerial percentages test relies
  // on that same gap.
  EXPECT_FALSE(modulos_->PEData().VerEspecPE(3, postesTipica(3)));
  const std::map<double, double> resistividades = modulos_->PEData().Resistividades();
  // The map's keys are doubles, and 0.5 has an exact binary form, so finding it by equality is
  // sound.
  const auto calibre = resistividades.find(0.5);
  EXPECT_TRUE(calibre != resistividades.end());
  // The EXPECT above doesn't stop the test, so this guard keeps a missing gauge from being read
  // through end() and lets the remaining checks run.
  if (calibre != resistividades.end()) {
    EXPECT_EQ(calibre->second, 0.0874);
  }

  modulos_->PEData().VerFilaNuevaInfoPE(kProyecto, "NINGU", [](const platform::DataSet& pe) {
    EXPECT_EQ(pe.FieldByName("CantLineas").GetValue(), platform::Value(0));
    EXPECT_EQ(pe.FieldByName("CostoConexiones").AsFloat(), 0);
    // Zero and null are told apart in a new row: CostoConexiones starts at 0, while CostoStrips,
    // in the list below, starts null.
    EXPECT_FALSE(pe.FieldByName("CostoConexiones").IsNull());
    EXPECT_EQ(pe.FieldByName("DistPromEntrCam_RP_RD").AsFloat(), 120);
    EXPECT_EQ(pe.FieldByName("DistPromEntrCamSec").AsFloat(), 80);
    for (const char* vacio : {"CostoStrips", "CantTotalParesCajasDir", "CostoInalambrica",
                              "IdCentral", "idItemInalambrica"}) {
      EXPECT_TRUE(pe.FieldByName(vacio).IsNull()) << vacio;
    }
  });

  // The ledger's new rows take the current ids and the locality being costed, empty so far.
  EXPECT_EQ(modulos_->PEData().LocalidadActual(), "");
  modulos_->PEData().VerFilaNuevaELEM(kProyecto, [](const platform::DataSet& elem) {
    EXPECT_EQ(elem.FieldByName("idOperador").AsInteger(), kOperador);
    EXPECT_EQ(elem.FieldByName("idLocalidad").AsString(), "");
  });
}

TEST_F(PEDataTest, PreparingALocalityRebuildsItsWorkTablesAndARerunChangesNothing) {
  // Gives the other locality rows of its own, which the two runs for 76001 must leave alone; they
  // are counted at the end.
  modulos_->PEData().PrepararRedes(kProyecto, "76002");
  // Cleared so that the project found current afterwards can only have been set by PrepararRedes.
  def_->ProyectoActual = 0;
  // Twice, since a run that added its rows without removing the earlier ones would double the
  // counts below.
  for (int vuelta = 0; vuelta < 2; ++vuelta) modulos_->PEData().PrepararRedes(kProyecto, "76001");
  EXPECT_EQ(def_->ProyectoActual, kProyecto);
  EXPECT_EQ(def_->qryProyectos.FieldByName("idProyecto").AsInteger(), kProyecto);

  const struct {
    const char* Tabla;
    const char* Filas;
  } filas[] = {{"InfoPRIM", "2"},     {"InfoPRIM_A", "3"}, {"InfoDIR", "2"},    {"InfoDIR_A", "2"},
               {"InfoSEC", "24"},     {"InfoSEC_A", "2"},  {"InfoSEC_B", "24"}, {"InfoSEC_C", "2"},
               {"CantArmarios", "2"}, {"CantCajas", "4"}};
  for (const auto& f : filas) EXPECT_EQ(Cuantas(f.Tabla, "76001"), f.Filas) << f.Tabla;

  EXPECT_EQ(De("InfoPRIM", "Capacidad", "idCentral='CAP01'"), "22800");  // 19 cabinets of 1200
  // The item's code ends in the network type and the gauge's decimal: type 1 and 0.5 give 1-5, as
  // type 0 and 0.4 give 0-4 in the next test.
  EXPECT_EQ(De("InfoPRIM_A", "idItem", "idCentral='CAP01' and Calibre=0.5"), "CABLE-PROM-PD-1-5");
  // Direct: 35 % canalized takes the typical 41 %, over the 1 454 100 pair-metres.
  EXPECT_EQ(De("InfoDIR", "PorcCan", "idCentral='CAP01'"), "35");
  EXPECT_EQ(De("InfoDIR", "PorcCanTipico", "idCentral='CAP01'"), "41");
  EXPECT_EQ(De("InfoDIR", "ParesMetroCanTipico", "idCentral='CAP01'"), "596181");
  EXPECT_EQ(De("InfoDIR_A", "idRedAereaPostes", "idCentral='CAP01'"), "AP1");
  EXPECT_EQ(De("InfoDIR_A", "idRedAereaMural", "idCentral='CAP02'"), "AM1");
  // Secondary: the pair-metre-weighted 3 310 020 of 10 068 300 canalized (districts of 40 % and
  // 25 % in turn); the typical 41 % of its pair-metres.
  EXPECT_NEAR(std::stod(De("InfoSEC_A", "PorcCanProm", "idCentral='CAP01'")),
              100.0 * 3310020 / 10068300, 1e-9);
  EXPECT_EQ(De("InfoSEC_A", "ParesMetroCanTipico", "idCentral='CAP01'"), "4128003");
  EXPECT_EQ(De("InfoSEC_C", "idItem", "idCentral='CAP01' and Calibre=0.4"), "CABLE-PROM-SEC-1-4");
  EXPECT_EQ(De("InfoSEC_C", "idRedAereaPostes", "idCentral='CAP02'"), "AP1");
  EXPECT_EQ(De("CantArmarios", "idItemArmario", "idCentral='CAP01' and Capacidad=1200"),
            "ARMARIO-2400");
  // 19 x 46 = 874 boxes, and 874 x 30 pairs = 26220, the CapacidadSec that InfoPE shows for CAP01.
  EXPECT_EQ(De("CantCajas", "CantidadTotal", "idCentral='CAP01' and TipoRed='S' and Capacidad=30"),
            "874");  // 46 boxes of 30 pairs under each of the 19 cabinets
  // Another locality keeps its rows.
  EXPECT_EQ(Cuantas("InfoPRIM", "76002"), "1");
  EXPECT_EQ(Cuantas("CantCajas", "76002"), "3");
}

TEST_F(PEDataTest, ANetworkTypeOfZeroKeepsTheDirectAerialNetworksEmpty) {
  // Direct and secondary loops of network type 0 and without typifications in a locality of
  // their own: only the secondary cables take the aerial networks of type 1; the typical
  // percentages look type 0 up and find none.
  const std::string columnas =
      "insert into Bucles (idProyecto, IdCentral, TipoRed, TipoElementoOrig, IdElementoOrig, "
      "TipoElementoDest, IdElementoDest, IdOperador, idRed, IdLocalidad, Calibre, Capacidad, "
      "ParesMetro, TipoRedPE) values ";
  Ejecutar(columnas +
           "(900, 'TIPO0', 'D', 'X', 'TIPO0', 'C', 'C-T0-1', 90, 1, '76006', 0.4, "
           "10, 1000, 0)");
  Ejecutar(columnas +
           "(900, 'TIPO0', 'S', 'A', 'A-T0', 'C', 'C-T0-2', 90, 1, '76006', 0.4, 10, "
           "1000, 0)");
  modulos_->PEData().PrepararRedes(kProyecto, "76006");
  // The loops go as soon as the tables are built: the checks read only the work tables, and the
  // last preparation finds a locality without loops.
  Ejecutar("delete from Bucles where idProyecto=900 and idCentral='TIPO0'");
  EXPECT_EQ(De("InfoDIR_A", "idRedAereaPostes", "idCentral='TIPO0'"), "");
  EXPECT_EQ(De("InfoDIR_A", "idItem", "idCentral='TIPO0'"), "CABLE-PROM-PD-0-4");
  EXPECT_EQ(De("InfoSEC_C", "idRedAereaPostes", "idCentral='TIPO0'"), "AP1");
  // The actual percentage is left empty, whereas the typical one, looked up without finding a row,
  // is 0.
  EXPECT_EQ(De("InfoDIR", "PorcCan", "idCentral='TIPO0'"), "");
  EXPECT_EQ(De("InfoDIR", "PorcCanTipico", "idCentral='TIPO0'"), "0");  // no type 0 rows
  EXPECT_EQ(De("InfoSEC_A", "ParesMetro", "idCentral='TIPO0'"), "1000");
  EXPECT_EQ(De("InfoSEC_A", "PorcCanTipico", "idCentral='TIPO0'"), "0");
  // With no loops left there is nothing to insert, yet the rows of the earlier run must still be
  // removed.
  modulos_->PEData().PrepararRedes(kProyecto, "76006");
  EXPECT_EQ(Cuantas("InfoDIR", "76006"), "0");
}

TEST_F(PEDataTest, AFailedPreparationLeavesThePreviousWorkTablesWhole) {
  modulos_->PEData().PrepararRedes(kProyecto, "76001");
  // The last insert breaks a unique index made for the test; the loops changed meanwhile.
  Ejecutar("delete from CantCajas where idProyecto=900");
  // Allows one row per locality, and 76001 has four in CantCajas, so the second breaks it. The
  // table had to be emptied first: the index can't be made over repeated values.
  Ejecutar("create unique index Unico on CantCajas (idProyecto, idLocalidad)");
  // Makes a half-kept run visible: with 1300 the five cabinets of CAP02 would add up to 6500 in
  // InfoPRIM, not the 6000 of the first preparation.
  Ejecutar(
      "update Bucles set Capacidad=1300 where idProyecto=900 and idCentral='CAP02' and "
      "TipoRed='P'");
  EXPECT_ANY_THROW(modulos_->PEData().PrepararRedes(kProyecto, "76001"));
  Ejecutar("drop index CantCajas.Unico");
  Ejecutar(
      "update Bucles set Capacidad=1200 where idProyecto=900 and idCentral='CAP02' and "
      "TipoRed='P'");
  EXPECT_EQ(De("InfoPRIM", "Capacidad", "idCentral='CAP02'"), "6000");  // 5 cabinets of 1200
  EXPECT_EQ(Cuantas("InfoSEC_C", "76001"), "2");
  // Zero because the test itself emptied the table; the failed run left none of its inserts
  // behind.
  EXPECT_EQ(Cuantas("CantCajas", "76001"), "0");
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());
}

TEST_F(PEDataTest, InfoPEHasOneRowPerExchangeWithItsSubscribersOnStripsAndBoxes) {
  // Starts InfoRED from nothing, so the two rows counted at the end are those made by these
  // preparations.
  Ejecutar("delete from InfoRED where idProyecto=900");
  // The second round must replace the rows: both InfoPE and InfoRED are counted after it.
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    Preparar("76001");
    Preparar("76002");
  }
  EXPECT_EQ(Cuantas("InfoPE", "76001"), "2");  // CAP01 and CAP02; IX001 has no loops
  EXPECT_EQ(De("InfoPE", "count(*)", "idCentral='IX001'"), "0");
  // Subscribers are split between strips and boxes: NOR01's 2500 are 40 on strips (0.8 x 50) and
  // the other 2460 on boxes.
  const struct {
    const char* Central;
    const char* Columna;
    const char* Valor;
  } casos[] = {
      {"CAP01", "TipoRedPE", "1"},
      {"CAP01", "CantLineas", "24000"},
      {"CAP01", "CantAbonadosEnServicio", "20000"},
      {"CAP01", "CantAbonadosStrips", "0"},
      {"CAP01", "CantAbonadosCajas", "20000"},  // boxes and no strips
      {"CAP01", "CapacidadPrim", "22800"},
      {"CAP01", "ParesMetroPrim", "56640000"},
      {"CAP01", "CapacidadDir", "2550"},
      {"CAP01", "ParesMetroCanDirTipico", "596181"},
      {"CAP01", "CapacidadSec", "26220"},
      {"CAP01", "ParesMetroCanSecTipico", "4128003"},
      {"CAP01", "RedMural", "0"},
      {"CAP01", "CantBloques", "0"},
      {"CAP01", "CantTotalParesCajasDir", "0"},
      {"CAP01", "DistPromEntrCam_RP_RD", "120"},
      {"CAP01", "idItemInalambrica", "INALAMBRICA-WLL"},
      {"CAP01", "CostoStrips", ""},
      {"NOR01", "CantAbonadosStrips", "40"},  // 80 % of the 50 strip pairs
      {"NOR01", "CantAbonadosCajas", "2460"},
      {"NOR01", "PorcCanDirTipico", "42"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(De("InfoPE", c.Columna, std::string("idCentral='") + c.Central + "'"), c.Valor)
        << c.Central << " " << c.Columna;
  }
  EXPECT_EQ(Valor("select count(*) from InfoRED where idProyecto=900"), "2");
  EXPECT_EQ(Valor("select IdOperador from InfoRED where idProyecto=900 and idLocalidad='76002'"),
            "90");
  // Preparing only creates the InfoRED row; its lines stay at 0 until TotalizarInfoRED adds them
  // up, as the next test does.
  EXPECT_EQ(Valor("select CantLineas from InfoRED where idProyecto=900 and idLocalidad='76002'"),
            "0");
}

TEST_F(PEDataTest, LoopsOfAnExchangeOfAnotherLocalityTakeItsLinesButNotTheLocalitysTotals) {
  // Primary loops of 76002 that name CAP01 (of 76001) in other letters.
  const AlSalir restaurar{[this] {
    for (const char* tabla : {"Bucles", "InfoPRIM", "InfoPRIM_A", "InfoPE"})
      Ejecutar(std::string("delete from ") + tabla + " where idProyecto=900 and IdCentral='cap01'");
  }};
  Ejecutar(
      "INSERT INTO Bucles (idProyecto, IdCentral, TipoRed, TipoElementoOrig, IdElementoOrig, "
      "TipoElementoDest, IdElementoDest, IdOperador, idRed, IdLocalidad, Calibre, Capacidad, "
      "CapacidadSecundaria, ValorBucle, Distancia, ParesMetro, TipoRedPE) VALUES (900, 'cap01', "
      "'P', 'X', 'cap01', 'A', 'A-cap01-01', 90, 1, '76002', 0.4, 1200, 1400, 500.0, 1000.0, "
      "1200000.0, 1)");
  Preparar("76002");
  // Needs the InfoPE rows just prepared, because the locality's totals are drawn from them.
  modulos_->PEData().TotalizarInfoRED(kProyecto, "76002");
  EXPECT_EQ(Cuantas("InfoPE", "76002"), "2");
  // The lines and subscribers are those of the exchange named, but the capacity is only that of
  // the one loop inserted here, 1200.
  const struct {
    const char* Central;
    const char* Columna;
    const char* Valor;
  } casos[] = {
      {"cap01", "CantLineas", "24000"},  // CAP01's
      {"cap01", "CantAbonadosEnServicio", "20000"},
      {"cap01", "CapacidadPrim", "1200"},
      {"NOR01", "CantLineas", "3000"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(De("InfoPE", c.Columna,
                 std::string("idLocalidad='76002' and idCentral='") + c.Central + "'"),
              c.Valor)
        << c.Central << " " << c.Columna;
  }
  // The locality's lines are those of its own exchanges; its loops' sums take in CAP01's.
  EXPECT_EQ(De("InfoRED", "CantLineas", "idLocalidad='76002'"), "3000");
  // Compared with the sum over both InfoPE rows, so the 1200 of cap01 count here, although its
  // 24000 lines are kept out of the 3000 above.
  EXPECT_EQ(De("InfoRED", "CapacidadPrim", "idLocalidad='76002'"),
            De("InfoPE", "sum(CapacidadPrim)", "idLocalidad='76002'"));
}

TEST_F(PEDataTest, AerialPercentagesAndAMissingSpecificationThatWritesNothing) {
  // One locality without wall-mounted network and one with it, so both ways of sharing out the
  // percentages are covered.
  for (const char* localidad : {"76001", "76003"}) {
    Preparar(localidad);
    modulos_->PEData().CalcularPorcRedAerea(kProyecto, localidad);
  }
  EXPECT_EQ(modulos_->PEData().OrigenActual(), "CALRA");
  // No wall-mounted network: everything on poles.
  EXPECT_EQ(De("InfoPE", "PorcRedAereaPostesDir", "idCentral='CAP01'"), "100");
  EXPECT_EQ(De("InfoPE", "PorcRedAereaPostesSec", "idCentral='CAP01'"), "100");
  // Direct and secondary are shared out separately: NOR02 has 30 on walls and 70 on poles in the
  // direct network, and 0 and 100 in the secondary.
  EXPECT_EQ(De("InfoPE", "PorcRedAereaMuralDir", "idCentral='NOR02'"), "30");
  EXPECT_EQ(De("InfoPE", "PorcRedAereaPostesDir", "idCentral='NOR02'"), "70");
  EXPECT_EQ(De("InfoPE", "PorcRedAereaMuralSec", "idCentral='NOR02'"), "0");
  EXPECT_EQ(De("InfoPE", "PorcRedAereaPostesSec", "idCentral='NOR02'"), "100");

  // Type 3 has no specification. RedMural goes to 0 as well, which for CAP01 meant everything on
  // poles, so a 30 still there afterwards shows that nothing was written.
  Ejecutar(
      "update InfoPE set TipoRedPE=3, RedMural=0 where idProyecto=900 and "
      "idCentral='NOR02'");
  // Caught by hand because the message is checked too; FAIL is reached only when nothing is
  // thrown.
  try {
    modulos_->PEData().CalcularPorcRedAerea(kProyecto, "76003");
    FAIL();
  } catch (const client::ECalculo& e) {
    EXPECT_STREQ(e.what(), "No hay especificaciones de Planta Externa para el tipo de Red: 3");
  }
  EXPECT_EQ(De("InfoPE", "PorcRedAereaMuralDir", "idCentral='NOR02'"), "30");
  // The queries must be closed on the way out of the exception as well, not only after a normal
  // run.
  EXPECT_FALSE(modulos_->PEData().ConsultasAbiertas());
}

}  // namespace
