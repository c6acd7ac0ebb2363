// The import engine against a real server: the sample workbooks import cleanly and write what
// the sample holds; the log file's name and lines; the counting and taking of rows; texts a
// database file cannot hold, cells that do not fit their fields, readings that take no row; the
// template and its checks; and writes that fail or reject rows, which leave the stored rows of
// the keys concerned as they were.
#include <gtest/gtest.h>

#include <QLocale>
#include <cctype>
#include <ctime>
#include <filesystem>

#include "ImportFixture.h"
#include "client/imports/FormatoCentrales.h"
#include "client/imports/FormatosBucles.h"
#include "client/imports/FormatosTipificacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/CXData.h"
#include "client/model/data/PEData.h"
#include "common/Util8.h"
#include "platform/dataset/ExceptionHandling.h"

namespace {

using client::TFormatoImportacion;
using client::TImportacion;
using test::kVacia;
using test::N;
using test::T;

TEST(BitacoraTest, NameIsPrefixIdTagAndStampAndSecondWindowAppends) {
  std::tm momento{};
  momento.tm_year = 2026 - 1900;
  momento.tm_mon = 0;
  momento.tm_mday = 15;
  momento.tm_hour = 9;
  momento.tm_min = 30;
  EXPECT_EQ(client::TBitacora::Nombre("/x", 'P', 12, "_PELE1", momento),
            "/x/P012_PELE1_260115_0930.txt");
  EXPECT_EQ(client::TBitacora::Nombre("/x", 'O', 1234, "_REDES", momento),
            "/x/O234_REDES_260115_0930.txt");
  EXPECT_EQ(client::TBitacora::Nombre("/x", 'P', 0, "_PELE2", momento),
            "/x/P000_PELE2_260115_0930.txt");

  const std::string ruta =
      (std::filesystem::temp_directory_path() / "bitacora-test-doble.txt").string();
  std::filesystem::remove(ruta);
  {
    client::TBitacora primera, segunda;
    primera.Abrir(ruta);
    segunda.Abrir(ruta);
    primera.Linea("primera");
    segunda.Linea("segunda");
    primera.Linea("primera otra vez");
  }
  std::ifstream in(ruta);
  std::string todo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(todo, "primera\nsegunda\nprimera otra vez\n");
  std::filesystem::remove(ruta);
}

TEST(BuclesTest, DerivedDistanceAndGauge) {
  // 540 ohms of loop over 0.4 mm (0.1365 ohm/m a wire): 1978.02 m, which rounds up.
  EXPECT_EQ(client::DistanciaDerivada(540, 0.1365), 1979);
  EXPECT_EQ(client::DistanciaDerivada(620, 0.1365), 2272);
  EXPECT_EQ(client::DistanciaDerivada(0, 0.1365), 0);
  EXPECT_EQ(client::DistanciaDerivada(540, 0), 0);
  // Exactly whole stays whole.
  EXPECT_EQ(client::DistanciaDerivada(273, 0.1365), 1000);
  const struct {
    double Calibre;
    bool Valido;
  } casos[] = {{0.4, true},  {0.5, true},   {0.6, true},  {0.35, true}, {0.45, true},
               {0.55, true}, {0.66, false}, {0.3, false}, {0.7, false}, {0, false}};
  for (const auto& c : casos) EXPECT_EQ(client::CalibreValido(c.Calibre), c.Valido) << c.Calibre;
}

class ImportacionTest : public test::ImportServerTest {};

// Each sample workbook reads without an error and writes exactly the rows the sample holds; the
// processes 0 and 1 of the project are marked.
TEST_F(ImportacionTest, SampleWorkbooksImportCleanly) {
  struct Caso {
    const char* Libro;
    std::function<TFormatoImportacion()> Formato;
    const char* Consulta;
    int Filas;
  };
  client::TPEData& pe = modulos_->PEData();
  const Caso casos[] = {
      {"PE-LE1.xls", [&] { return client::FormatoPELE1(pe); },
       "select * from Bucles where idProyecto=900 and TipoRed='P' order by IdCentral, "
       "IdElementoDest",
       30},
      {"PE-LE2.xls", [&] { return client::FormatoPELE2(pe); },
       "select * from Bucles where idProyecto=900 and TipoRed='D' order by IdCentral, "
       "IdElementoDest",
       239},
      {"PE-LE3.xls", [&] { return client::FormatoPELE3(pe); },
       "select * from Bucles where idProyecto=900 and TipoRed='S' order by IdCentral, "
       "IdElementoDest",
       1419},
      {"PE-LE4.xls", [&] { return client::FormatoPELE4(pe); },
       "select * from TipifRedDir where idProyecto=900 order by idCentral", 6},
      {"PE-LE5.xls", [&] { return client::FormatoPELE5(pe, *def_); },
       "select * from TipifRedSec where idProyecto=900 order by idCentral, idDistrito", 30},
      {"PE-LE6.xls", [&] { return client::FormatoPELE6(pe); },
       "select * from TipifMural where idProyecto=900 order by idCentral", 6},
  };
  Ejecutar("update Procesos set Modificado=0, Incluir=0 where idProyecto=900");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Libro);
    const std::vector<std::string> antes = Filas(c.Consulta);
    ASSERT_EQ(static_cast<int>(antes.size()), c.Filas);
    avisos_.clear();
    auto imp = Leer(c.Formato(), Muestra(c.Libro));
    EXPECT_TRUE(Errores(*imp).empty()) << Errores(*imp).front();
    EXPECT_TRUE(avisos_.empty());
    EXPECT_TRUE(resultado_.Ok);
    EXPECT_TRUE(resultado_.Ofrecer);
    EXPECT_EQ(resultado_.Mensaje, client::kMsgLeidoCorrecto);
    EXPECT_EQ(resultado_.Filas, c.Filas);
    const client::TResultadoEscritura w = imp->Grabar();
    EXPECT_EQ(w.Insertados, c.Filas);
    EXPECT_EQ(w.Rechazados, 0);
    imp->Cerrar();
    EXPECT_EQ(Filas(c.Consulta), antes);
  }
  EXPECT_EQ(Filas("select idProceso, Modificado, Incluir from Procesos where idProyecto=900 "
                  "and idProceso<3 order by idProceso"),
            (std::vector<std::string>{"0|1|1", "1|1|1", "2|0|0"}));
}

// The log of a window: its name, the header of each reading, the rows counted, the deletes of
// the keys written and the counts.
TEST_F(ImportacionTest, LogFileNameAndLines) {
  ProyectoDoce();
  auto imp = Leer(client::FormatoPELE1(modulos_->PEData()), Muestra("PE-LE1.xls"));
  imp->Grabar();
  imp->Cerrar();
  const std::string nombre = std::filesystem::path(imp->Bitacora().NombreArchivo()).filename();
  // "P012_PELE1_yymmdd_hhmm.txt"
  ASSERT_EQ(nombre.size(), 26u) << nombre;
  EXPECT_EQ(nombre.substr(0, 11), "P012_PELE1_");
  EXPECT_EQ(nombre.substr(17, 1), "_");
  EXPECT_EQ(nombre.substr(22), ".txt");
  for (std::size_t i : {11, 12, 13, 14, 15, 16, 18, 19, 20, 21})
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(nombre[i]))) << nombre;
  EXPECT_EQ(std::filesystem::path(imp->Bitacora().NombreArchivo()).parent_path(), carpeta_);
  EXPECT_EQ(Lineas(imp->Bitacora().NombreArchivo()),
            (std::vector<std::string>{
                "Proyecto: 12 PROYECTO DOCE",
                "Operador: 90 OPERADORA DE MUESTRA DEL VALLE",
                "Red     : 1 VALLE",
                "Fecha   : FECHA",
                "Archivo : " + Muestra("PE-LE1.xls"),
                "Filas   : 30",
                "",
                "Registros anteriores eliminados en Proyecto: 0012 TipoRed: P Central: CAP01",
                "Registros anteriores eliminados en Proyecto: 0012 TipoRed: P Central: CAP02",
                "Registros anteriores eliminados en Proyecto: 0012 TipoRed: P Central: NOR01",
                "Registros anteriores eliminados en Proyecto: 0012 TipoRed: P Central: NOR02",
                "",
                "Cantidad de Registros insertados: 30",
                "Cantidad de Registros rechazados: 0",
            }));
  EXPECT_EQ(Filas("select count(*) from Bucles where idProyecto=12 and TipoRed='P'"),
            std::vector<std::string>{"30"});
  EXPECT_EQ(Filas("select Modificado, Incluir from Procesos where idProyecto=12 and "
                  "idProceso<2"),
            (std::vector<std::string>{"1|1", "1|1"}));
}

// Rows count when their operator cell is not blank or zeros and are taken when their locality
// cell is not; blank rows in between are passed over, the reading goes to the last used row.
TEST_F(ImportacionTest, RowsAreCountedAndTakenByTheirCells) {
  const std::string libro =
      Libro("cuenta.xls", {{N(90), T("76001"), T("CAP01"), kVacia, N(0.35)},
                           {N(0), T("76001"), T("CAP02"), kVacia, N(0.3)},
                           {},
                           {T(" 0 0 "), T("76001"), T("CAP02"), kVacia, N(0.3)},
                           {N(90), kVacia, T("NOR01"), kVacia, N(0.2)},
                           {N(90), T("00"), T("NOR01"), kVacia, N(0.2)},
                           {},
                           {N(90), T(" 76002 "), T("nor01"), kVacia, N(0.2)}});
  auto imp = Leer(client::FormatoPELE4(modulos_->PEData()), libro);
  EXPECT_EQ(resultado_.Filas, 4);
  EXPECT_EQ(resultado_.Tomadas, 2);
  EXPECT_TRUE(Errores(*imp).empty());
  // Texts are trimmed and upper-cased; the sheet's fraction is stored in percent.
  platform::MemTable& orig = imp->Orig;
  orig.Last();
  EXPECT_EQ(orig.FieldByName("IdLocalidad").AsString(), "76002");
  EXPECT_EQ(orig.FieldByName("idCentral").AsString(), "NOR01");
  EXPECT_DOUBLE_EQ(orig.FieldByName("PorcCan").AsFloat(), 20);
  EXPECT_EQ(orig.FieldByName("idProyecto").AsInteger(), 900);
  EXPECT_EQ(orig.FieldByName("idRed").AsInteger(), 1);
  const std::vector<std::string> lineas = Lineas(imp->Bitacora().NombreArchivo());
  EXPECT_EQ(lineas.back(), "");
  EXPECT_EQ(lineas[lineas.size() - 2], "Filas   : 4");
}

// Numbers are read with the user's decimal separator, as the reader writes them.
TEST_F(ImportacionTest, NumbersReadWithTheUsersDecimalSeparator) {
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  const std::string libro = Libro("coma.xls", {{N(90), T("76001"), T("CAP01"), kVacia, N(0.35)}});
  auto imp = Leer(client::FormatoPELE4(modulos_->PEData()), libro);
  EXPECT_EQ(imp->LeerCelda(5, 2), "0,35");
  QLocale::setDefault(QLocale::c());
  imp->Orig.First();
  EXPECT_DOUBLE_EQ(imp->Orig.FieldByName("PorcCan").AsFloat(), 35);
  EXPECT_TRUE(Errores(*imp).empty());
}

// A text that Windows-1252 cannot hold is an error of its row, so it never reaches a write.
TEST_F(ImportacionTest, TextsADatabaseFileCannotHoldAreRowErrors) {
  const std::string libro =
      Libro("textos.xls", {{N(90), T("76001"), T("CAP€1"), kVacia, N(0.35)},
                           {N(90), T("76001"), T("CAP\u01091"), kVacia, N(0.35)}});
  auto imp = Leer(client::FormatoPELE4(modulos_->PEData()), libro);
  EXPECT_EQ(Errores(*imp), (std::vector<std::string>{
                               "2: " + std::string(client::kMsgCentralNoExiste),
                               "3: " + std::string(client::kMsgCentralNoExiste),
                               "3: " + std::string(client::kMsgCaracterNoValido) + "idCentral.",
                           }));
  EXPECT_FALSE(resultado_.Ok);
  EXPECT_EQ(resultado_.Mensaje, client::kMsgLeidoParcial);
}

// The template: its checks, one row at most, a missing column and its message, and the template
// stored back when the window closes.
TEST_F(ImportacionTest, TemplateChecksMissingColumnAndStore) {
  TImportacion imp(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_);
  imp.Abrir();
  platform::MemTable& p = imp.kbmPlantilla;
  ASSERT_EQ(p.RecordCount(), 1);
  EXPECT_EQ(p.FieldByName("Calibre").AsString(), "H");
  p.Edit();
  const auto rechazo = [&](const char* campo, const char* texto) {
    try {
      p.FieldByName(campo).SetAsString(texto);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(rechazo("NumFilaInicial", "0"), client::kMsgFilaNoValida);
  EXPECT_EQ(rechazo("Calibre", "IW"), client::kMsgColumnaNoValida);
  EXPECT_EQ(rechazo("Calibre", "A1"), client::kMsgColumnaNoValida);
  EXPECT_EQ(rechazo("Calibre", "iv"), "");
  EXPECT_EQ(rechazo("NumFilaInicial", "3"), "");
  p.Cancel();
  EXPECT_THROW(p.Append(), platform::EAbort);
  EXPECT_EQ(p.RecordCount(), 1);

  // A field left empty: one error on the row above the first data row, and no "&Procesar".
  p.Edit();
  p.FieldByName("Calibre").OnValidate = nullptr;
  p.FieldByName("Calibre").SetValue(platform::Value());
  p.FieldByName("Distancia").OnValidate = nullptr;
  p.FieldByName("Distancia").SetValue(platform::Value());
  p.Post();
  imp.Avisos.Avisar = [this](TImportacion::TAviso, const std::string& m) { avisos_.push_back(m); };
  imp.PrepararLectura(Muestra("PE-LE1.xls"));
  const client::TResultadoLectura r = imp.Leer();
  // The rows are read all the same: without a gauge every one fails its check.
  const std::vector<std::string> errores = Errores(imp);
  ASSERT_EQ(errores.size(), 32u);
  EXPECT_EQ(errores[0], "1: Columna Calibre, no hallada en formato PE-LE1.");
  EXPECT_EQ(errores[1], "1: Columna Distancia, no hallada en formato PE-LE1.");
  EXPECT_EQ(errores[2], "2: " + std::string(client::kMsgCalibre));
  EXPECT_FALSE(r.TodasColumnas);
  EXPECT_FALSE(r.Ofrecer);
  EXPECT_EQ(r.Tomadas, 30);
  EXPECT_EQ(avisos_, (std::vector<std::string>{client::kMsgFaltanColumnas, client::kMsgHayErrores,
                                               "El diagnóstico arroja inconsistencias. "}));

  // Closing stores the template; the next window reads it, and the shipped one is put back.
  imp.Cerrar();
  {
    TImportacion otra(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_);
    otra.Abrir();
    EXPECT_TRUE(otra.kbmPlantilla.FieldByName("Calibre").IsNull());
    otra.kbmPlantilla.Edit();
    otra.kbmPlantilla.FieldByName("Calibre").SetAsString("H");
    otra.kbmPlantilla.FieldByName("Distancia").SetAsString("J");
    otra.Cerrar();
  }
  TImportacion tercera(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_);
  tercera.Abrir();
  EXPECT_EQ(tercera.kbmPlantilla.FieldByName("Distancia").AsString(), "J");
  tercera.Cerrar();
}

// The file name's checks come before anything else of a reading.
TEST_F(ImportacionTest, FileNameChecks) {
  TImportacion imp(client::FormatoPELE4(modulos_->PEData()), *def_, carpeta_);
  imp.Abrir();
  const auto error = [&](const std::string& nombre) {
    try {
      imp.PrepararLectura(nombre);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error(""), client::kMsgNombreArchivo);
  EXPECT_EQ(error(" 00 "), client::kMsgNombreArchivo);
  EXPECT_EQ(error(carpeta_ + "/no-existe.xls"), client::kMsgArchivoNoHallado);
  EXPECT_THROW(imp.AbrirLibro(carpeta_ + "/no-existe.xls"), std::runtime_error);
  imp.Cerrar();
}

// Without a current project no window opens.
TEST_F(ImportacionTest, NoProjectNoWindow) {
  def_->ProyectoActual = 0;
  TImportacion imp(client::FormatoPELE1(modulos_->PEData()), *def_, carpeta_);
  try {
    imp.Abrir();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "No hay un proyecto definido.");
  }
}

// A workbook whose rows of an exchange are all rejected leaves that exchange's stored rows alone,
// and the log says so; an exchange whose rows are all accepted is replaced.
TEST_F(ImportacionTest, StoredRowsGoOnlyForKeysWithAnAcceptedRow) {
  ProyectoDoce();
  const std::string libro = Libro("rechazo.xls", {{N(90), T("76001"), T("CAP01"), kVacia, N(35)},
                                                  {N(90), T("76001"), T("CAP02"), kVacia, N(0.3)}});
  auto imp = Leer(client::FormatoPELE4(modulos_->PEData()), libro);
  const client::TResultadoEscritura w = imp->Grabar();
  EXPECT_EQ(w.Insertados, 1);
  EXPECT_EQ(w.Rechazados, 1);
  EXPECT_EQ(Filas("select idCentral, PorcCan from TipifRedDir where idProyecto=12 and "
                  "idCentral in ('CAP01', 'CAP02') order by idCentral"),
            (std::vector<std::string>{"CAP01|35", "CAP02|30"}));
  const std::vector<std::string> lineas = Lineas(imp->Bitacora().NombreArchivo());
  EXPECT_EQ(std::count(lineas.begin(), lineas.end(),
                       "Registros anteriores eliminados en Proyecto: 0012 Central: CAP02"),
            1);
  EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(),
                          [](const std::string& l) { return l.find("CAP01") != l.npos; }),
            1);
  EXPECT_EQ(std::count(lineas.begin(), lineas.end(),
                       "Registros anteriores conservados en Proyecto: 0012 Central: CAP01, por "
                       "filas rechazadas en la hoja."),
            1);
  EXPECT_EQ(lineas.back(), "Cantidad de Registros rechazados: 1");
  // The rejected row left Orig with the write.
  EXPECT_EQ(imp->Orig.RecordCount(), 1);
}

// An exchange with one rejected row keeps every stored row and gets none of the sheet's, though
// its other rows were accepted: deleting it would lose the rejected row's stored version. The
// log names it; the exchanges whose rows were all accepted are replaced.
TEST_F(ImportacionTest, PartlyRejectedKeyKeepsItsStoredRows) {
  ProyectoDoce();
  const auto bucles = [this](const char* central) {
    return Filas(std::string("select IdElementoDest, Capacidad from Bucles where idProyecto=12 "
                             "and TipoRed='P' and IdCentral='") +
                 central + "' order by IdElementoDest");
  };
  const std::vector<std::string> cap01 = bucles("CAP01"), nor01 = bucles("NOR01");
  ASSERT_FALSE(cap01.empty());
  const auto fila = [](const char* central, const char* elemento, const std::string& capacidad) {
    return std::vector<std::string>{N(90),     T("76001"), T(central), T("A"), T(elemento),
                                    capacidad, N(900),     N(0.4),     N(540), N(3000)};
  };
  auto imp = Leer(
      client::FormatoPELE1(modulos_->PEData()),
      Libro("parcial.xls", {fila("CAP01", "NUEVO-1", N(1000)), fila("CAP01", "NUEVO-2", T("MIL")),
                            fila("CAP02", "NUEVO-3", N(1100))}));
  EXPECT_EQ(Errores(*imp), (std::vector<std::string>{
                               "3: Hoja Hoja1, fila 3, columna Capacidad: el valor MIL no es un "
                               "número.",
                               "3: " + std::string(client::kMsgCapacidad2000)}));
  ASSERT_TRUE(resultado_.Ofrecer);
  const client::TResultadoEscritura w = imp->Grabar();
  EXPECT_EQ(w.Insertados, 1);
  EXPECT_EQ(w.Rechazados, 2);
  EXPECT_EQ(bucles("CAP01"), cap01);
  EXPECT_EQ(bucles("CAP02"), std::vector<std::string>{"NUEVO-3|1100"});
  EXPECT_EQ(bucles("NOR01"), nor01);
  const std::vector<std::string> lineas = Lineas(imp->Bitacora().NombreArchivo());
  const std::vector<std::string> fin(lineas.end() - 5, lineas.end());
  EXPECT_EQ(fin,
            (std::vector<std::string>{
                "Registros anteriores eliminados en Proyecto: 0012 TipoRed: P Central: CAP02",
                "Registros anteriores conservados en Proyecto: 0012 TipoRed: P Central: "
                "CAP01, por filas rechazadas en la hoja.",
                "", "Cantidad de Registros insertados: 1", "Cantidad de Registros rechazados: 2"}));
  // Orig holds what was written.
  EXPECT_EQ(imp->Orig.RecordCount(), 1);
}

// A cell that does not fit its field is an error of its row naming sheet, row and column: an
// error cell, a number beyond its field; so is a value the format computes from fitting cells.
// Nothing the dataset layer would refuse in English reaches it.
TEST_F(ImportacionTest, CellsThatDoNotFitTheirFieldsAreRowErrors) {
  auto imp = Leer(client::FormatoPELE4(modulos_->PEData()),
                  Libro("celdas.xls", {{N(90), T("76001"), T("CAP01"), kVacia, test::E("#DIV/0!")},
                                       {N(1e300), T("76001"), T("CAP02"), kVacia, N(0.3)}}));
  EXPECT_EQ(Errores(*imp),
            (std::vector<std::string>{
                "2: Hoja Hoja1, fila 2, columna PorcCanalizacion: la celda tiene el error #DIV/0!.",
                "3: Hoja Hoja1, fila 3, columna idOperador: el valor 1e+300 no cabe en el campo.",
                "3: " + std::string(client::kMsgLocalidadAjena),
                "3: " + std::string(client::kMsgSinOperador)}));
  imp->Orig.First();
  EXPECT_TRUE(imp->Orig.FieldByName("PorcCan").IsNull());

  // The subscribers of an exchange are the sum of its two kinds: each fits, the sum does not.
  TFormatoImportacion cx = client::FormatoCXH1(modulos_->CXData(), *def_);
  std::vector<std::string> central = {N(90),   T("76001"), T("A01"), T("NOMBRE"),  N(1),
                                      T("TS"), T("NO"),    N(0),     T("3:27:00"), T("76:31:00"),
                                      N(4e9),  N(2e9),     N(2e9),   N(2e9),       N(2e9),
                                      T("1"),  N(0)};
  auto centrales = Leer(std::move(cx), Libro("suma.xls", {central}));
  const std::vector<std::string> errores = Errores(*centrales);
  ASSERT_FALSE(errores.empty());
  EXPECT_EQ(errores.front(),
            "2: Hoja Hoja1, fila 2, columna CantLineasEnEquipo: el valor 4000000000 no cabe en el "
            "campo.");
  EXPECT_NE(std::find(errores.begin(), errores.end(),
                      "2: Hoja Hoja1, fila 2, campo CantAbonadosEnServicio: el valor 4000000000 no "
                      "cabe en el campo."),
            errores.end());
  EXPECT_FALSE(resultado_.Ofrecer);
}

// A reading that takes no row says why, on the errors page, in the log and in its message: no
// row counted, rows counted without their taking cell, or a header row that is another
// format's, which refuses the sheet before any row is read.
TEST_F(ImportacionTest, ReadingsThatTakeNoRowSayWhy) {
  const std::string ninguna =
      "No se leyó ninguna fila: la columna idOperador (A) de la hoja Hoja1 está vacía o en cero "
      "desde la fila 2.";
  auto vacio = Leer(client::FormatoPELE4(modulos_->PEData()),
                    Libro("ceros.xls", {{N(0), T("76001"), T("CAP01"), kVacia, N(0.3)}}));
  EXPECT_EQ(Errores(*vacio), std::vector<std::string>{"1: " + ninguna});
  EXPECT_TRUE(resultado_.Ok);
  EXPECT_FALSE(resultado_.Ofrecer);
  EXPECT_EQ(resultado_.Mensaje, ninguna);
  const std::vector<std::string> lineas = Lineas(vacio->Bitacora().NombreArchivo());
  EXPECT_EQ(lineas.back(), "    1  " + ninguna);

  Leer(client::FormatoPELE4(modulos_->PEData()),
       Libro("sin-localidad.xls", {{N(90), kVacia, T("CAP01"), kVacia, N(0.3)},
                                   {N(90), T("0"), T("CAP02"), kVacia, N(0.3)}}));
  EXPECT_EQ(resultado_.Filas, 2);
  EXPECT_EQ(resultado_.Mensaje,
            "No se tomó ninguna de las 2 filas: la columna idLocalidad (B) de la hoja Hoja1 está "
            "vacía o en cero en todas.");

  // Headers of their own words are no header row of the format: the rows are read.
  Leer(client::FormatoPELE4(modulos_->PEData()),
       Libro("titulos.xls",
             {{T("Operador"), T("Localidad"), T("Central"), T("Nombre"), T("%")},
              {N(90), T("76001"), T("CAP01"), kVacia, N(0.3)}},
             0));
  EXPECT_EQ(resultado_.Tomadas, 1);
  EXPECT_TRUE(resultado_.Ok);
  // The format's own headers out of place refuse the sheet; a header compares without regard
  // to case and blanks.
  avisos_.clear();
  auto ajena =
      Leer(client::FormatoPELE4(modulos_->PEData()),
           Libro("ajena.xls",
                 {{T("id operador"), T("IDLOCALIDAD"), T("NombreCentral"), T("idCentral"), kVacia},
                  {N(90), T("76001"), T("CAPITAL"), T("CAP01"), N(0.3)}},
                 0));
  EXPECT_EQ(Errores(*ajena),
            (std::vector<std::string>{
                "1: Hoja Hoja1, fila 1, columna C: se esperaba el encabezado idCentral y se halló "
                "NombreCentral.",
                "1: Hoja Hoja1, fila 1, columna D: se esperaba el encabezado NombreCentral y se "
                "halló idCentral.",
                "1: Hoja Hoja1, fila 1, columna E: se esperaba el encabezado PorcCanalizacion y "
                "la celda está vacía.",
                "1: No se leyó ninguna fila: la fila 1 de la hoja Hoja1 no tiene los encabezados "
                "del formato PE-LE4."}));
  EXPECT_EQ(resultado_.Filas, 0);
  EXPECT_FALSE(resultado_.TodasColumnas);
  EXPECT_FALSE(resultado_.Ofrecer);
  EXPECT_EQ(avisos_.front(), client::kMsgFaltanColumnas);
}

// A write the server refuses writes nothing: no delete, no row, no mark; Orig keeps its rows
// and the log has no count.
TEST_F(ImportacionTest, FailedWriteChangesNothing) {
  ProyectoDoce();
  Ejecutar("update Procesos set Modificado=0, Incluir=0 where idProyecto=12");
  const std::vector<std::string> antes = Filas(
      "select * from Bucles where idProyecto=12 order by TipoRed, IdCentral, "
      "IdElementoDest");
  platform::ClientQuery roto;
  client::DefinirConsulta(*def_, roto, "roto", "select * from Bucles where idProyecto=:idProyecto",
                          "NoExiste",
                          "idProyecto;idCentral;TipoRed;TipoElementoOrig;idElementoOrig;"
                          "TipoElementoDest;idElementoDest");
  TFormatoImportacion f = client::FormatoPELE1(modulos_->PEData());
  f.AbrirDestino = [&roto](TImportacion& imp) -> platform::ClientQuery& {
    if (roto.Active()) roto.Close();
    roto.ParamByName("idProyecto").SetAsInteger(imp.Proyecto());
    roto.Open();
    return roto;
  };
  auto imp = Leer(std::move(f), Muestra("PE-LE1.xls"));
  EXPECT_THROW(imp->Grabar(), std::exception);
  EXPECT_EQ(Filas("select * from Bucles where idProyecto=12 order by TipoRed, IdCentral, "
                  "IdElementoDest"),
            antes);
  EXPECT_EQ(Filas("select Modificado, Incluir from Procesos where idProyecto=12 and "
                  "idProceso<2"),
            (std::vector<std::string>{"0|0", "0|0"}));
  EXPECT_EQ(imp->Orig.RecordCount(), 30);
  const std::vector<std::string> lineas = Lineas(imp->Bitacora().NombreArchivo());
  EXPECT_EQ(lineas.back(), "");
  EXPECT_EQ(lineas[lineas.size() - 2], "Filas   : 30");
  // The marks were dropped with the failure: a later successful write marks from scratch.
  EXPECT_EQ(def_->Procesos.ChangeCount(), 0);
  imp->Cerrar();
  def_->Soltar(roto);
}

// A format that finds its columns by the sheet's headers: the header row is the one where the
// last key header is met, names are compared trimmed and upper-cased, the rightmost of a repeated
// name wins, and the data start below it; a sheet without the key headers reads nothing.
TEST_F(ImportacionTest, ColumnsFoundByTheirHeaders) {
  TFormatoImportacion f;
  f.Codigo = "TRAFICO";
  f.EtiquetaBitacora = "_TRH1";
  f.Ubicacion = client::TUbicacion::Encabezados;
  f.EncabezadosClave = {"IDOPERADOR", "IDCENTRALORIGEN"};
  f.Orig = {{"idOperador", platform::FieldType::Integer},
            {"idCentralOrigen", platform::FieldType::String, 10},
            {"CantTrafico", platform::FieldType::Float}};
  f.ConErrado = false;
  f.Columnas = {{"IDOPERADOR", "idOperador"},
                {"IDCENTRALORIGEN", "idCentralOrigen"},
                {"CANTTRAFICO", "CantTrafico"}};
  f.ColumnaCuenta = f.ColumnaToma = "IDOPERADOR";
  const std::string libro = Libro(
      "encabezados.xls",
      {{T("Trafico de la red")},
       {},
       {T(" idOperador "), T("otro"), T("IdCentralOrigen\t"), T("CANTTRAFICO"), T("canttrafico")},
       {N(90), T("x"), T("CAP01"), N(1), N(12.5)},
       {N(0), T("x"), T("CAP02"), N(2), N(3)},
       {N(90), T("x"), T("NOR01"), N(3), N(4.25)}});
  auto imp = Leer(f, libro);
  EXPECT_EQ(imp->Desplazamiento(), 4);
  EXPECT_EQ(imp->Columna("CANTTRAFICO"), 5);
  EXPECT_EQ(resultado_.Filas, 2);
  EXPECT_TRUE(Errores(*imp).empty());
  imp->Orig.Last();
  EXPECT_EQ(imp->Orig.FieldByName("idCentralOrigen").AsString(), "NOR01");
  EXPECT_DOUBLE_EQ(imp->Orig.FieldByName("CantTrafico").AsFloat(), 4.25);

  const std::string sin = Libro("sin.xls", {{T("IDOPERADOR"), T("CANTTRAFICO")}, {N(90), N(1)}});
  TImportacion otra(f, *def_, carpeta_);
  otra.Abrir();
  otra.PrepararLectura(sin);
  try {
    otra.Leer();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_EQ(e.what(),
              std::string(client::kMsgSinEncabezados) + ": falta el encabezado IDCENTRALORIGEN.");
  }
}

// What later formats describe: an all-or-nothing format of the operator's own rows (the lines
// import's shape) with the log number of the operator current before the window opened, errors
// numbered by their count among the rows read, a write of its own, and "&Procesar" offered for a
// sheet without rows.
TEST_F(ImportacionTest, WhatLaterFormatsDescribe) {
  platform::ClientQuery cxh2;
  client::DefinirConsulta(*def_, cxh2, "CXH2", "select * from CXH2 where idOperador=:idOperador",
                          "CXH2", "idOperador");
  TFormatoImportacion f;
  f.Codigo = "CX-H2";
  f.EtiquetaBitacora = "_CX-H2";
  f.IdBitacora = client::TIdBitacora::OperadorPrevio;
  f.Aceptacion = client::TAceptacion::TodoONada;
  f.LineaEsCuenta = true;
  f.Orig = {{"idOperador", platform::FieldType::Integer},
            {"CantLineasLE", platform::FieldType::Integer}};
  f.Columnas = {{"idOperador", "idOperador"}, {"CantLineasLE", "CantLineasLE"}};
  f.ColumnaToma = "idOperador";
  f.Verificaciones = {client::VerificarOperador(true), client::VerificarDuplicado({{"idOperador"}}),
                      client::VerificarRango("CantLineasLE", 1, 2e9, "Cantidad no válida.")};
  f.Borrado.Clave = {"idOperador"};
  f.Borrado.Sentencia = "delete from CXH2 where idOperador=:idOperador";
  f.Borrado.Texto = [](const client::TClaveControl& c) {
    return "Operador: " +
           common::AplicarMascara("@@@@", static_cast<std::int32_t>(c.Entero("idOperador")));
  };
  f.Escribir = [&cxh2](TImportacion& imp) {
    if (cxh2.Active()) cxh2.Close();
    cxh2.ParamByName("idOperador").SetAsInteger(imp.Operador());
    cxh2.Open();
    for (imp.Orig.First(); !imp.Orig.Eof(); imp.Orig.Next()) {
      if (imp.Orig.FieldByName("Errado").AsBoolean()) continue;
      cxh2.AppendRecord({imp.Orig.FieldByName("idOperador").GetValue(),
                         imp.Orig.FieldByName("CantLineasLE").GetValue()});
    }
    return std::vector<platform::ClientQuery*>{&cxh2};
  };
  f.ProcesarSinFilas = true;
  def_->OperadorActual = 7;

  auto imp = Leer(f, Libro("cxh2.xls", {{N(90), N(1500)}, {N(0), N(5)}, {N(90), N(0)}}));
  EXPECT_EQ(Errores(*imp), (std::vector<std::string>{
                               "2: " + std::string(client::kMsgDuplicado),
                               "2: Cantidad no válida.",
                           }));
  EXPECT_FALSE(resultado_.Ofrecer);
  const std::string nombre = std::filesystem::path(imp->Bitacora().NombreArchivo()).filename();
  EXPECT_EQ(nombre.substr(0, 11), "P007_CX-H2_") << nombre;
  imp->Cerrar();

  auto vacio = Leer(f, Libro("vacio.xls", {}));
  EXPECT_TRUE(resultado_.Ofrecer);
  vacio->Cerrar();

  auto limpio = Leer(f, Libro("limpio.xls", {{N(90), N(1700)}}));
  ASSERT_TRUE(resultado_.Ofrecer);
  EXPECT_EQ(limpio->Grabar().Insertados, 1);
  EXPECT_EQ(Filas("select idOperador, CantLineasLE from CXH2 where idOperador=90"),
            std::vector<std::string>{"90|1700"});
  const std::vector<std::string> lineas = Lineas(limpio->Bitacora().NombreArchivo());
  EXPECT_EQ(lineas[lineas.size() - 4], "Registros anteriores eliminados en Operador: 0090");
  limpio->Cerrar();
  Ejecutar("update CXH2 set CantLineasLE=1500 where idOperador=90");
  def_->Soltar(cxh2);
}

}  // namespace
