// The outside-plant formats against a real server on the sample installation: per format a table
// of rows, each with the exact messages it must get (in order, with its sheet row), and the
// values the reading leaves; the protected boxes of the direct and secondary networks; the
// missing-column messages; and the typification targets, which read no stored row.
#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "client/imports/FormatosBucles.h"
#include "client/imports/FormatosTipificacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/PEData.h"

namespace {

using client::TFormatoImportacion;
using client::TImportacion;
using test::kVacia;
using test::N;
using test::T;

// One sheet row and what reading it must report. The position in the table fixes the sheet row:
// index 0 is row 2, since row 1 holds the headings.
struct Caso {
  // Cells in the column order of the format under test, already encoded with N for numbers and T
  // for text.
  std::vector<std::string> Fila;
  // Expected messages in the order they are reported, without the row prefix, which Verificar
  // adds. Empty means the row must be accepted and its Errado flag stay false.
  std::vector<std::string> Mensajes;
};

// Base of the tests below. Verificar drives a whole table of cases through a reading, and En looks
// up single values in the import it returns.
class FormatosTest : public test::ImportServerTest {
 protected:
  // Reads the rows (sheet rows 2 on) and checks every message and every rejection flag.
  std::unique_ptr<TImportacion> Verificar(TFormatoImportacion formato,
                                          const std::vector<Caso>& casos) {
    test::Filas filas;
    std::vector<std::string> esperados;
    // All rows go into one workbook and one reading, so cases can interact: a duplicate is only
    // seen because an earlier row used the same key. The expected list is flattened in sheet
    // order, so a message on the third case becomes "4: ...".
    for (std::size_t i = 0; i < casos.size(); ++i) {
      filas.push_back(casos[i].Fila);
      for (const std::string& m : casos[i].Mensajes)
        esperados.push_back(std::to_string(i + 2) + ": " + m);
    }
    auto imp = Leer(std::move(formato), Libro("casos.xls", filas));
    EXPECT_EQ(Errores(*imp), esperados);
    EXPECT_EQ(imp->Orig.RecordCount(), static_cast<int>(casos.size()));
    std::size_t i = 0;
    // Errado is checked apart from the message list, so a row that reports something without being
    // marked, or is marked without reporting, still fails. Records are paired with cases by
    // position, which relies on Orig keeping the sheet order.
    for (imp->Orig.First(); !imp->Orig.Eof(); imp->Orig.Next(), ++i)
      EXPECT_EQ(imp->Orig.FieldByName("Errado").AsBoolean(), !casos[i].Mensajes.empty())
          << "sheet row " << i + 2;
    // These three expectations describe a partial reading, so a table passed here needs at least
    // one case with a message. A wholly clean table would fail; use Leer directly for that, as
    // ProtectedBoxesAreDemoted does.
    EXPECT_FALSE(resultado_.Ok);
    EXPECT_TRUE(resultado_.Ofrecer);
    EXPECT_EQ(resultado_.Mensaje, client::kMsgLeidoParcial);
    return imp;
  }
  // The value of a field of Orig's row read from a sheet row.
  static std::string En(TImportacion& imp, int filaHoja, const char* campo) {
    // Moves Orig's cursor, so don't call it inside a loop over Orig. Sheet row 2 is the first
    // record, hence the offset: row 22 is 20 records after First.
    imp.Orig.First();
    imp.Orig.MoveBy(filaHoja - 2);
    return imp.Orig.FieldByName(campo).AsString();
  }
};

// PE-LE1: operator, locality, exchange, capacity, secondary capacity, gauge, element type.
std::vector<std::string> Primaria(const std::string& op, const std::string& loc,
                                  const std::string& central, const std::string& tipo,
                                  const std::string& elemento, double cap, double sec,
                                  double calibre, double valor, double distancia) {
  // The operator arrives as a ready cell, unlike the other arguments, so that a case can put text
  // such as ABC in a numeric column.
  return {op,     T(loc), T(central), T(tipo),  T(elemento),
          N(cap), N(sec), N(calibre), N(valor), N(distancia)};
}

TEST_F(FormatosTest, PrimaryNetworkMessages) {
  using namespace client;
  const std::string ajena = kMsgLocalidadAjena;
  // The limits are probed on both sides: capacity 2499 passes, 2500 and 0 don't; secondary
  // capacity 1999 passes, 2000 doesn't. The second E01 differs in capacity and gauge and is still
  // a duplicate. The ABC case is the 13th, so its message says "fila 14"; inserting a case above
  // it means changing that text, and the row numbers given to En below.
  const std::vector<Caso> casos = {
      {Primaria(N(90), "76001", "CAP01", "A", "E01", 1200, 900, 0.4, 540, 3000), {}},
      {Primaria(N(90), "76001", "CAP01", "A", "E02", 2499, 1999, 0.35, 540, 3000), {}},
      {Primaria(N(90), "76001", "CAP01", "A", "E03", 2500, 900, 0.4, 540, 3000),
       {kMsgCapacidad2000}},
      {Primaria(N(90), "76001", "CAP01", "A", "E04", 0, 900, 0.4, 540, 3000), {kMsgCapacidad2000}},
      {Primaria(N(90), "76001", "CAP01", "A", "E05", 1200, 2000, 0.4, 540, 3000),
       {kMsgCapacidadSecundaria}},
      {Primaria(N(90), "76001", "CAP01", "A", "E06", 1200, 900, 0.3, 540, 3000), {kMsgCalibre}},
      {Primaria(N(90), "76001", "CAP01", "R", "E07", 1200, 900, 0.45, 540, 3000), {}},
      {Primaria(N(90), "76001", "CAP01", "X", "E08", 1200, 900, 0.4, 540, 3000), {kMsgTipoAoR}},
      {Primaria(N(90), "76001", "CAP01", "C", "E09", 1200, 900, 0.4, 540, 3000),
       {kMsgTipoAoR, kMsgCapacidadCaja}},
      {Primaria(N(90), "76009", "CAP01", "A", "E10", 1200, 900, 0.4, 540, 3000),
       {ajena, kMsgCentralOtraLocalidad}},
      {Primaria(N(90), "76002", "CAP01", "A", "E11", 1200, 900, 0.4, 540, 3000),
       {kMsgCentralOtraLocalidad}},
      {Primaria(N(91), "76001", "CAP01", "A", "E12", 1200, 900, 0.4, 540, 3000),
       {ajena, kMsgOperadorAjeno}},
      {Primaria(T("ABC"), "76001", "CAP01", "A", "E13", 1200, 900, 0.4, 540, 3000),
       {"Hoja Hoja1, fila 14, columna idOperador: el valor ABC no es un número.", ajena,
        kMsgSinOperador}},
      {Primaria(N(77), "76001", "CAP01", "A", "E14", 1200, 900, 0.4, 540, 3000),
       {ajena, kMsgOperadorNoExiste}},
      {Primaria(N(90), "76001", "ZZZ99", "A", "E15", 1200, 900, 0.4, 540, 3000),
       {kMsgCentralNoExiste}},
      {Primaria(N(90), "76001", "CAP01", "A", "E01", 600, 500, 0.5, 540, 3000), {kMsgDuplicado}},
      {Primaria(N(90), "76001", "CAP01", "A", "E17", 1200, 900, 0.4, 0, 0), {kMsgValorYDistancia}},
      {Primaria(N(90), "76001", "CAP01", "A", "", 1200, 900, 0.4, 540, 3000),
       {"IdElementoDest es nulo."}},
      {Primaria(N(90), "76001", "CAP01", "", "E19", 1200, 900, 0.4, 540, 3000),
       {"TipoElementoDest es nulo.", kMsgTipoAoR}},
      {Primaria(N(90), "76001", "", "A", "E20", 1200, 900, 0.4, 540, 3000),
       {kMsgCentralNoExiste, "IdElementoOrig es nulo."}},
      // No distance: derived from the loop value and the gauge's resistivity.
      {Primaria(N(90), "76001", "CAP01", "A", "E21", 100, 90, 0.4, 540, 0), {}},
  };
  auto imp = Verificar(FormatoPELE1(modulos_->PEData()), casos);
  EXPECT_EQ(En(*imp, 2, "TipoRed"), "P");
  EXPECT_EQ(En(*imp, 2, "TipoElementoOrig"), "X");
  EXPECT_EQ(En(*imp, 2, "idElementoOrig"), "CAP01");
  EXPECT_EQ(En(*imp, 2, "TipoRedPE"), "1");
  // Capacity times distance: 1200 x 3000 = 3600000.
  EXPECT_EQ(En(*imp, 2, "ParesMetro"), "3600000");
  // Sheet row 22 is the last case, given with distance 0 and loop value 540. The derived 1979
  // implies about 0.273 of loop value per unit of distance for gauge 0.4. Distance 0 is an error
  // only when the loop value is 0 too, as in E17.
  EXPECT_EQ(En(*imp, 22, "Distancia"), "1979");
  // The derived distance is the one used, not the 0 in the sheet: 100 x 1979 = 197900.
  EXPECT_EQ(En(*imp, 22, "ParesMetro"), "197900");
  // Every key read is a control key, rows in error included.
  EXPECT_EQ(imp->Control().size(), 6u);
}

// Builds a PE-LE2 row; the last cell, 1200, is the distance.
std::vector<std::string> Directa(const std::string& central, const std::string& tipo,
                                 const std::string& elemento, double cap) {
  // The locality follows from the exchange, so that the cases don't also collect the message for
  // an exchange of another locality. A new exchange outside 76001 needs its own branch here.
  return {N(90),       T(central == "NOR01" ? "76002" : central == "RSU01" ? "76004" : "76001"),
          T(central),  T(tipo),
          T(elemento), N(cap),
          N(0.5),      N(300),
          N(1200)};
}

TEST_F(FormatosTest, DirectNetworkMessagesAndCapacities) {
  using namespace client;
  // For type R, 1999 is the last capacity accepted and 2000 is refused. The last case repeats C4
  // as CP instead of C and is still a duplicate, so the element type is not part of the key.
  const std::vector<Caso> casos = {
      {Directa("NOR01", "R", "R1", 1999), {}},
      {Directa("NOR01", "R", "R2", 2000), {kMsgCapacidad2000}},
      {Directa("NOR01", "CP", "P3", 25), {}},
      {Directa("NOR01", "C", "C4", 15), {}},
      {Directa("NOR01", "S", "S5", 15), {}},
      {Directa("NOR01", "C", "C6", 40), {kMsgCapacidadCaja}},
      {Directa("NOR01", "A", "A7", 100), {kMsgTipoCajas}},
      {Directa("NOR01", "CP", "C4", 25), {kMsgDuplicado}},
  };
  auto imp = Verificar(FormatoPELE2(modulos_->PEData()), casos);
  // A protected box keeps its capacity; boxes and strips take the catalogue's next one.
  EXPECT_EQ(En(*imp, 4, "Capacidad"), "25");
  // The box asked for 15 and gets 20; the strip in the next row also asked for 15 but gets 50, so
  // each type has its own steps.
  EXPECT_EQ(En(*imp, 5, "Capacidad"), "20");
  EXPECT_EQ(En(*imp, 6, "Capacidad"), "50");
  // Pair-metres come from the capacity the sheet gave.
  EXPECT_EQ(En(*imp, 5, "ParesMetro"), "18000");
  EXPECT_EQ(En(*imp, 2, "TipoRed"), "D");
  EXPECT_EQ(En(*imp, 2, "TipoRedPE"), "2");
}

// Too many protected boxes: a warning per exchange and capacity, and the first protected boxes
// become ordinary ones until the share is within the maximum. The warning neither fails the
// reading nor stays out of the log, and the demoted boxes are written as ordinary ones.
TEST_F(FormatosTest, ProtectedBoxesAreDemoted) {
  // Goes before the reading because the rows saved by Grabar are looked up under project 12 at the
  // end.
  ProyectoDoce();
  test::Filas filas;
  for (int i = 1; i <= 10; ++i)  // CAP01, network type 1 (3 %): 5 of 10 protected
    filas.push_back(Directa("CAP01", i % 2 ? "C" : "CP", "B" + std::to_string(i), 10));
  // The names B1 to B10 are used again here without a duplicate message, since the same name in
  // another exchange is another element.
  for (int i = 1; i <= 10; ++i)  // RSU01, network type 4 (18 %): 3 of 10 protected
    filas.push_back(Directa("RSU01", i <= 3 ? "CP" : "C", "B" + std::to_string(i), 10));
  auto imp = Leer(client::FormatoPELE2(modulos_->PEData()), Libro("cajas.xls", filas));
  // Row 0 marks a message that belongs to the whole sheet and not to one row. The percentages are
  // padded to two characters, which gives the double space before 3%.
  EXPECT_EQ(Errores(*imp),
            (std::vector<std::string>{
                "0: Central CAP01: % de cajas protegidas mayor al máximo valor permitido (50% "
                ".vs.  3%)",
                "0: Central RSU01: % de cajas protegidas mayor al máximo valor permitido (30% "
                ".vs. 18%)",
            }));
  // Contrast with Verificar: there are messages to show, yet the reading counts as correct.
  EXPECT_TRUE(resultado_.Ok);
  EXPECT_TRUE(resultado_.MostrarErrores);
  EXPECT_EQ(resultado_.Mensaje, client::kMsgLeidoCorrecto);
  EXPECT_TRUE(avisos_.empty());
  std::vector<std::string> tipos;
  for (imp->Orig.First(); !imp->Orig.Eof(); imp->Orig.Next())
    tipos.push_back(imp->Orig.FieldByName("TipoElementoDest").AsString());
  // CAP01 loses all five: even one of ten is 10 %, above 3 %. RSU01 goes from 30 % to 20 % and
  // then to 10 %, the first share within 18 %, so B1 and B2 are demoted and B3, the 13th record,
  // stays CP.
  EXPECT_EQ(tipos, (std::vector<std::string>{"C", "C", "C",  "C", "C", "C", "C", "C", "C", "C",
                                             "C", "C", "CP", "C", "C", "C", "C", "C", "C", "C"}));
  const std::vector<std::string> lineas =
      test::ImportServerTest::Lineas(imp->Bitacora().NombreArchivo());
  // In the log the row number is right-aligned in five characters and followed by two spaces,
  // instead of the "0: " form that Errores gives.
  EXPECT_NE(std::find(lineas.begin(), lineas.end(),
                      "    0  Central CAP01: % de cajas protegidas mayor al máximo valor "
                      "permitido (50% .vs.  3%)"),
            lineas.end());
  imp->Grabar();
  // 19 + 1 accounts for the 20 rows read, so the demotion changes the stored type and drops no
  // box.
  EXPECT_EQ(Filas("select TipoElementoDest, count(*) from Bucles where idProyecto=12 and "
                  "TipoRed='D' and IdCentral in ('CAP01', 'RSU01') group by TipoElementoDest "
                  "order by TipoElementoDest"),
            (std::vector<std::string>{"C|19", "CP|1"}));
}

std::vector<std::string> Secundaria(const std::string& central, const std::string& distrito,
                                    const std::string& tipo, const std::string& elemento,
                                    double cap) {
  // The locality is fixed at 76001, so only exchanges of that locality, such as CAP01 and CAP02,
  // fit this helper.
  return {N(90),       T("76001"), T(central), T(distrito), T(tipo),
          T(elemento), N(cap),     N(0.4),     N(120),      N(450)};
}

TEST_F(FormatosTest, SecondaryNetworkMessagesAndMaximum) {
  using namespace client;
  // X1 may appear in two districts of one exchange, but a second X1 in A-CAP01-01 is a duplicate
  // even with another type. The list isn't const because the CAP02 boxes are appended below.
  std::vector<Caso> casos = {
      {Secundaria("CAP01", "A-CAP01-01", "C", "X1", 30), {}},
      {Secundaria("CAP01", "", "C", "X2", 30), {"IdElementoOrig es nulo."}},
      {Secundaria("CAP01", "A-CAP01-02", "C", "X1", 30), {}},
      {Secundaria("CAP01", "A-CAP01-01", "CP", "X1", 30), {kMsgDuplicado}},
  };
  // CAP02, network type 1: one protected box of twenty (5 %) is within the secondary
  // network's 6 % (the direct network's 3 % would demote it).
  for (int i = 1; i <= 20; ++i)
    casos.push_back(
        {Secundaria("CAP02", "A-CAP02-01", i == 1 ? "CP" : "C", "Y" + std::to_string(i), 10), {}});
  auto imp = Verificar(FormatoPELE3(modulos_->PEData()), casos);
  EXPECT_EQ(En(*imp, 2, "TipoRed"), "S");
  EXPECT_EQ(En(*imp, 2, "TipoElementoOrig"), "A");
  EXPECT_EQ(En(*imp, 2, "idElementoOrig"), "A-CAP01-01");
  // Row 6 is the first CAP02 box, after the four cases in rows 2 to 5. Still being CP shows that
  // it was not demoted.
  EXPECT_EQ(En(*imp, 6, "TipoElementoDest"), "CP");
}

TEST_F(FormatosTest, TypificationMessages) {
  using namespace client;
  const std::string ajena = kMsgLocalidadAjena;
  // The percentage is passed as a ready cell, like the operator. The fourth cell is left as kVacia
  // in every row, and the clean rows show that this is accepted.
  const auto dir = [](const std::string& op, const std::string& loc, const std::string& central,
                      const std::string& porc) {
    return std::vector<std::string>{op, T(loc), T(central), kVacia, porc};
  };
  {
    // The formats share Verificar, so a failure inside it would not tell which table was being
    // read; the trace adds the format's name.
    SCOPED_TRACE("PE-LE4");
    auto imp = Verificar(FormatoPELE4(modulos_->PEData()),
                         {{dir(N(90), "76001", "CAP01", N(0.35)), {}},
                          {dir(N(90), "76001", "CAP02", N(1)), {}},
                          {dir(N(90), "76002", "NOR01", N(0)), {}},
                          {dir(N(90), "76003", "NOR02", N(35)), {kMsgPorcCan}},
                          {dir(N(90), "76004", "RSU01", N(-0.1)), {kMsgPorcCan}},
                          {dir(T("ABC"), "76005", "RSU02", N(0.1)),
                           {"Hoja Hoja1, fila 7, columna idOperador: el valor ABC no es un número.",
                            ajena, kMsgSinOperador}},
                          {dir(N(90), "76001", "CAP01", N(0.2)), {kMsgDuplicado}},
                          {dir(N(90), "76001", "ZZZ", N(0.2)), {kMsgCentralNoExiste}}});
    // The sheet holds a fraction and the field a percentage: 0.35 becomes 35. Fractions from 0 to
    // 1 are accepted, both ends included. Refused values are converted as well, so 35 is kept as
    // 3500 and -0.1 as -10.
    EXPECT_EQ(En(*imp, 2, "PorcCan"), "35");
    EXPECT_EQ(En(*imp, 3, "PorcCan"), "100");
    EXPECT_EQ(En(*imp, 5, "PorcCan"), "3500");
    EXPECT_EQ(En(*imp, 6, "PorcCan"), "-10");
  }
  {
    SCOPED_TRACE("PE-LE5");
    const auto sec = [](const std::string& op, const std::string& central,
                        const std::string& distrito, double porc, double armarios) {
      return std::vector<std::string>{op,         T(central == "NOR01" ? "76002" : "76001"),
                                      T(central), T(distrito),
                                      N(porc),    N(armarios)};
    };
    // With the operator unreadable, this format ends in kMsgOperadorNoExiste, where PE-LE4 and
    // PE-LE6 give kMsgSinOperador. The duplicate repeats the exchange and district with another
    // cabinet count.
    auto imp = Verificar(FormatoPELE5(modulos_->PEData(), *def_),
                         {{sec(N(90), "CAP01", "A-CAP01-01", 0.4, 2), {}},
                          {sec(N(90), "CAP01", "A-CAP01-02", 0.25, 2.9), {}},
                          {sec(N(90), "CAP02", "A-CAP02-01", 0.3, 0.5), {kMsgCantArmarios}},
                          {sec(N(90), "NOR01", "", 0.15, 1), {"idDistrito es nulo."}},
                          {sec(N(90), "NOR01", "A-NOPE", 0.15, 1), {"idDistrito, no existente."}},
                          {sec(T("ABC"), "CAP02", "A-CAP01-01", 0.3, 1),
                           {"Hoja Hoja1, fila 7, columna idOperador: el valor ABC no es un número.",
                            ajena, kMsgOperadorNoExiste}},
                          {sec(N(90), "CAP01", "A-CAP01-01", 0.4, 1), {kMsgDuplicado}},
                          {sec(N(90), "NOR01", "A-NOR01-01", 1.5, 1), {kMsgPorcCan}}});
    // Cabinet counts are cut to whole numbers, not rounded: 2.9 gives 2. In the next row 0.5 gives
    // 0, which is why that row gets kMsgCantArmarios.
    EXPECT_EQ(En(*imp, 3, "CantArmarios"), "2");
    EXPECT_EQ(En(*imp, 4, "CantArmarios"), "0");
  }
  {
    SCOPED_TRACE("PE-LE6");
    const auto mural = [](const std::string& op, const std::string& loc, const std::string& central,
                          double valor) {
      return std::vector<std::string>{op, T(loc), T(central), kVacia, N(valor)};
    };
    // Only 0 and 1 pass as the value; 2 and -1 are tried as the nearest whole numbers outside.
    Verificar(FormatoPELE6(modulos_->PEData()),
              {{mural(N(90), "76001", "CAP01", 0), {}},
               {mural(N(90), "76003", "NOR02", 1), {}},
               {mural(N(90), "76001", "CAP02", 2), {kMsgRedMural}},
               {mural(T("ABC"), "76002", "NOR01", 1),
                {"Hoja Hoja1, fila 5, columna idOperador: el valor ABC no es un número.", ajena,
                 kMsgSinOperador}},
               {mural(N(90), "76004", "RSU01", -1), {kMsgRedMural}}});
  }
}

// The missing-column messages of PE-LE5, in their order and wording; the exchange's name is
// never required.
TEST_F(FormatosTest, TypificationMissingColumns) {
  TImportacion imp(client::FormatoPELE5(modulos_->PEData(), *def_), *def_, carpeta_);
  imp.Abrir();
  // The template record says which sheet column feeds each field. Emptying its entries makes the
  // columns missing without needing a special workbook.
  platform::MemTable& p = imp.kbmPlantilla;
  p.Edit();
  for (const char* campo : {"idOperador", "idLocalidad", "idCentral", "idDistrito",
                            "PorcCanalizacion", "CantArmarios"}) {
    // The validation handler is removed first so that the null can be stored without going through
    // it.
    p.FieldByName(campo).OnValidate = nullptr;
    p.FieldByName(campo).SetValue(platform::Value());
  }
  p.Post();
  imp.PrepararLectura(Muestra("PE-LE5.xls"));
  imp.Leer();
  // The order is that of the format's own checks, not of the loop above: PorcCanalizacion comes
  // before idDistrito. Only the first three messages name the format.
  EXPECT_EQ(Errores(imp), (std::vector<std::string>{
                              "1: Columna idOperador, no hallada en formato PE-LE5.",
                              "1: Columna idLocalidad, no hallada en formato PE-LE5.",
                              "1: Columna idCentral, no hallada en formato PE-LE5.",
                              "1: Columna PorcCanalizacion, no hallada.",
                              "1: Columna idDistrito, no hallada.",
                              "1: Columna CantArmarios, no hallada.",
                              // Without its first column no row can be read.
                              "1: No se leyó ninguna fila: el formato PE-LE5 no indica la columna "
                              "idOperador.",
                          }));

  // The opposite case: with just the exchange's name unmapped, the reading must still report that
  // it has all its columns.
  TImportacion pele4(client::FormatoPELE4(modulos_->PEData()), *def_, carpeta_);
  pele4.Abrir();
  pele4.kbmPlantilla.Edit();
  pele4.kbmPlantilla.FieldByName("NombreCentral").OnValidate = nullptr;
  pele4.kbmPlantilla.FieldByName("NombreCentral").SetValue(platform::Value());
  pele4.kbmPlantilla.Post();
  pele4.PrepararLectura(Muestra("PE-LE4.xls"));
  EXPECT_TRUE(pele4.Leer().TodasColumnas);
}

// The typification targets are opened with the project alone and read none of its rows.
TEST_F(FormatosTest, TypificationTargetsReadNoStoredRow) {
  // Guards the test: if project 900 had no stored rows, an empty target would prove nothing, so it
  // stops here.
  ASSERT_NE(Valor("select count(*) from TipifRedSec where idProyecto=900"), "0");
  TImportacion imp(client::FormatoPELE5(modulos_->PEData(), *def_), *def_, carpeta_);
  imp.Abrir();
  platform::ClientQuery& destino = imp.Formato().AbrirDestino(imp);
  EXPECT_TRUE(destino.Active());
  EXPECT_TRUE(destino.IsEmpty());
  // Compares addresses: the format must hand back the query that PEData itself returns, not a
  // separate one. This also calls AbrirTipifRedSec again, so it comes after the checks on the
  // first opening.
  EXPECT_EQ(&destino, &modulos_->PEData().AbrirTipifRedSec(imp.Proyecto()));
  // The query is PEData's and not local to this test, so it is closed explicitly.
  destino.Close();
}

}  // namespace
