// Bad workbooks, made in the test from each format's sample workbook as it stands (python3-xlrd
// reads it, python3-xlwt writes the spoilt copy): text in a numeric cell, a number beyond its
// field, a negative number, an over-long text, a column removed, the columns reversed, a row
// twice, no row, another format's workbook; and the file itself cut in half, or a text file given
// the workbook's extension. Each one, imported as the wizard does, must give its Spanish message
// naming where the fault is, raise nothing the dataset layer would say in English, and leave every
// stored row of the format as the sample's own import left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ImportFixture.h"
#include "client/imports/FormasImportacion.h"
#include "client/imports/FormatoCentrales.h"
#include "client/imports/FormatosTransmision.h"
#include "client/imports/ValorCelda.h"
#include "client/imports/Verificaciones.h"
#include "common/Util8.h"
#include "platform/xls/WorkbookReader.h"

namespace {

// A column of a format's sample workbook: its header and the label the messages give it.
struct TColumna {
  const char* Encabezado;
  const char* Etiqueta;
};

struct TFormatoLibro {
  const char* Codigo;
  const char* Libro;                  // the sample workbook
  std::vector<const char*> Guardado;  // the stored rows the format writes, in a fixed order
  TColumna Entero;                    // an integer or currency column
  TColumna Signo;                     // a column no negative number may stand in
  TColumna Texto;                     // a text column (none: Encabezado null) and its size
  int Tamano;
  const char* Duplicado;  // the message of a row given twice
  const char* Otro;       // another format's sample workbook
};

std::ostream& operator<<(std::ostream& os, const TFormatoLibro& f) {
  return os << f.Codigo;
}

const TFormatoLibro kFormatos[] = {
    {"PE-LE1",
     "PE-LE1.xls",
     {"select * from Bucles where idProyecto=900 and TipoRed='P' order by IdCentral, "
      "IdElementoDest"},
     {"Capacidad", "Capacidad"},
     {"ValorBucle", "ValorBucle"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgDuplicado,
     "PE-LE2.xls"},
    {"PE-LE2",
     "PE-LE2.xls",
     {"select * from Bucles where idProyecto=900 and TipoRed='D' order by IdCentral, "
      "IdElementoDest"},
     {"Capacidad", "Capacidad"},
     {"ValorBucle", "ValorBucle"},
     {"idElemento", "idElemento"},
     15,
     client::kMsgDuplicado,
     "PE-LE3.xls"},
    {"PE-LE3",
     "PE-LE3.xls",
     {"select * from Bucles where idProyecto=900 and TipoRed='S' order by IdCentral, "
      "IdElementoOrig, IdElementoDest"},
     {"Capacidad", "Capacidad"},
     {"Distancia", "Distancia"},
     {"idDistrito", "idDistrito"},
     15,
     client::kMsgDuplicado,
     "PE-LE1.xls"},
    {"PE-LE4",
     "PE-LE4.xls",
     {"select * from TipifRedDir where idProyecto=900 order by idCentral"},
     {"idOperador", "idOperador"},
     {"idOperador", "idOperador"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgDuplicado,
     "PE-LE3.xls"},
    {"PE-LE5",
     "PE-LE5.xls",
     {"select * from TipifRedSec where idProyecto=900 order by idCentral, idDistrito"},
     {"CantArmarios", "CantArmarios"},
     {"idOperador", "idOperador"},
     {"idDistrito", "idDistrito"},
     15,
     client::kMsgDuplicado,
     "PE-LE4.xls"},
    {"PE-LE6",
     "PE-LE6.xls",
     {"select * from TipifMural where idProyecto=900 order by idCentral"},
     {"RedMural", "RedMural"},
     {"idOperador", "idOperador"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgDuplicado,
     "PE-LE4.xls"},
    {"REDES",
     "REDES.xls",
     {"select idOperador, idRed, Descripcion from Redes order by idOperador, idRed",
      "select * from RedesDet order by idOperador, idRed, idLocalidad"},
     {"idRed", "idRed"},
     {"idRed", "idRed"},
     {"idLocalidad", "idLocalidad"},
     5,
     client::kMsgDuplicado,
     "TX-H2.xls"},
    {"CX-H1",
     "CX-H1.xls",
     {"select * from Centrales where idOperador=90 and idRed=1 order by IdCentral"},
     {"LineasEnEquipo", "CantLineasEnEquipo"},
     {"idProveedor", "idProveedor"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgCentralRepetida,
     "PE-LE4.xls"},
    {"TRAFICO",
     "TRAFICO.xls",
     {"select * from Trafico where idProyecto=900 order by idNodoOrigen, idNodoDestino"},
     {"IDOPERADORDESTINO", "idOperadorDestino"},
     {"IDOPERADORDESTINO", "idOperadorDestino"},
     {"IDLOCALIDADORIGEN", "idLocalidadOrigen"},
     5,
     client::kMsgDuplicado,
     "ENRUTAMIENTO.xls"},
    {"ENRUTAMIENTO",
     "ENRUTAMIENTO.xls",
     {"select * from Enrutamiento where idProyecto=900 order by idNodoOrigen, idNodoDestino"},
     {"IDOPERADORORIGEN", "idOperadorOrigen"},
     {"IDOPERADORDESTINO", "idOperadorDestino"},
     {"IDCENTRALDESTINO", "idCentralDestino"},
     10,
     client::kMsgDuplicado,
     "TRAFICO.xls"},
    {"TR-H1",
     "TR-H1.xls",
     {"select * from TRH3 where idProyecto=900 order by idNodo"},
     {"idOperador", "idOperador"},
     {"idOperador", "idOperador"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgDuplicado,
     "TR-H2.xls"},
    {"TR-H2",
     "TR-H2.xls",
     {"select * from TRH4 where idProyecto=900 order by idNodo"},
     {"idOperador", "idOperador"},
     {"idOperador", "idOperador"},
     {"idCentral", "idCentral"},
     10,
     client::kMsgDuplicado,
     "TR-H1.xls"},
    {"TX-H1",
     "TX-H1.xls",
     {"select * from Repetidoras where idProyecto=900 order by idRepetidora"},
     {"CantOperadoresUso", "CantOperadoresUso"},
     {"Jerarquia", "Jerarquia"},
     {"Departamento", "Departamento"},
     20,
     client::kMsgRepetidoraDuplicada,
     "TX-H2.xls"},
    {"TX-H2",
     "TX-H2.xls",
     {"select * from Enlaces where idProyecto=900 order by idEnlace"},
     {"idEnlace", "idEnlace"},
     {"idEnlace", "idEnlace"},
     {"idNodoOrigen", "idNodoOrigen"},
     10,
     client::kMsgEnlaceDuplicado,
     "TX-H1.xls"},
    {"GE-H2",
     "GE-H2.xls",
     {"select * from GestionSIG where idOperador=90"},
     {"CostoParCartografia", "CostoParCartografia"},
     {"CostoParInventario", "CostoParInventario"},
     {nullptr, nullptr},
     0,
     client::kMsgDuplicado,
     "GE-H3.xls"},
    {"GE-H3",
     "GE-H3.xls",
     {"select idOperador, idRed, idComponente, idEquipo, CantEquipos, ConectaDirectamente, "
      "idGestor, TieneFuncionCama from GestionFallas where idOperador=90 order by idRed, "
      "idComponente, idEquipo"},
     {"CantEquipos", "CantEquipos"},
     {"CantEquipos", "CantEquipos"},
     {"idEquipo", "idEquipo"},
     20,
     client::kMsgDuplicado,
     "GE-H2.xls"},
    {"CX-H2",
     "CX-H2.xls",
     {"select * from CXH2 where idOperador=90"},
     {"CantLineasLE", "CantLineasLE"},
     {"idOperador", "idOperador"},
     {nullptr, nullptr},
     0,
     client::kMsgDuplicado,
     "GE-H2.xls"},
    {"Mn-H1",
     "Mn-H1.xls",
     {"select * from MnH1 where idProyecto=900"},
     {"LineasEnServicio", "LineasEnServicio"},
     {"idRed", "idRed"},
     {"Departamento", "Departamento"},
     20,
     client::kMsgDuplicado,
     "REDES.xls"},
};

// The first sheet of a workbook: its name, header row and last used row.
struct THoja {
  std::string Nombre;
  std::vector<std::string> Encabezados;
  int Filas = 0;
};

THoja LeerHoja(const std::string& ruta) {
  platform::WorkbookReader libro;
  libro.OpenFile(ruta);
  THoja hoja{libro.ActiveSheetName(), {}, libro.MaxRow()};
  for (int c = 1; c <= libro.MaxCol(); ++c) hoja.Encabezados.push_back(libro.CellText(1, c, "."));
  return hoja;
}

std::string Bytes(const std::string& ruta) {
  std::ifstream archivo(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(archivo), std::istreambuf_iterator<char>()};
}

// One bad workbook and what its import must say; with neither an error, a message nor a failure
// given, the workbook reads without any.
struct TCasoLibro {
  std::string Nombre;
  std::string Cambio;       // Python over `filas` (the sheet's rows, headers first)
  std::string Libro;        // another workbook as it is (empty: the sample with the change)
  std::string Error;        // one of the errors, "line: message"
  std::string Mensaje;      // the reading's message, when it takes no row
  std::string Excepcion{};  // the reading ends with this failure instead
};

class LibrosErradosTest : public test::ImportServerTest,
                          public ::testing::WithParamInterface<TFormatoLibro> {
 protected:
  // Writes each case's workbook (cases spoiling the sample) from `origen`, its change applied to
  // a copy of the first sheet's rows; one Python run for them all.
  void Estropear(const std::string& origen, std::vector<TCasoLibro>& casos) {
    std::ostringstream py;
    py << "import copy, xlrd, xlwt\n"
          "b = xlrd.open_workbook("
       << test::T(origen)
       << ")\n"
          "s = b.sheet_by_index(0)\n"
          "vacia = (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK)\n"
          "muestra = [[None if s.cell_type(r, c) in vacia else s.cell_value(r, c)\n"
          "            for c in range(s.ncols)] for r in range(s.nrows)]\n"
          "def col(h):\n"
          "  return [str(x).upper() for x in filas[0]].index(h.upper())\n"
          "def poner(h, v):\n"
          "  filas[1][col(h)] = v\n"
          "def quitar(h):\n"
          "  i = col(h)\n"
          "  for f in filas: del f[i]\n"
          "def escribir(destino):\n"
          "  o = xlwt.Workbook(encoding='utf-8')\n"
          "  h = o.add_sheet(s.name)\n"
          "  for r, f in enumerate(filas):\n"
          "    for c, v in enumerate(f):\n"
          "      if v is not None: h.write(r, c, v)\n"
          "  o.save(destino)\n";
    for (std::size_t i = 0; i < casos.size(); ++i) {
      if (!casos[i].Libro.empty()) continue;
      casos[i].Libro = carpeta_ + "/errado-" + std::to_string(i) + ".xls";
      py << "filas = copy.deepcopy(muestra)\n"
         << casos[i].Cambio << "\nescribir(" << test::T(casos[i].Libro) << ")\n";
    }
    const std::string script = carpeta_ + "/estropear.py";
    std::ofstream(script) << py.str();
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << py.str();
  }

  std::vector<std::string> Guardado(const TFormatoLibro& f) {
    std::vector<std::string> filas;
    for (const char* consulta : f.Guardado) {
      const std::vector<std::string> de = Filas(consulta);
      filas.insert(filas.end(), de.begin(), de.end());
    }
    return filas;
  }

  // The cases of a format, with the messages they must give.
  std::vector<TCasoLibro> Casos(const TFormatoLibro& f, const THoja& hoja, const THoja& otra) {
    const client::TFormatoImportacion formato = client::FormatoPorCodigo(*modulos_, f.Codigo);
    const bool porEncabezados = formato.Ubicacion == client::TUbicacion::Encabezados;
    // The line of the errors of the first data row, and of a row added after the last.
    const int primera = formato.LineaEsCuenta ? 1 : 2;
    const int agregada = formato.LineaEsCuenta ? hoja.Filas : hoja.Filas + 1;
    const auto celda = [&](const TColumna& c, const std::string& falla) {
      return std::to_string(primera) + ": " + client::LugarCelda(hoja.Nombre, 2, c.Etiqueta) +
             falla;
    };
    // The error of a template format's header row whose column `i` holds `hallado`.
    const auto encabezado = [&](const std::string& libro, std::size_t i,
                                const std::vector<std::string>& hallados) {
      const std::string hallado = i < hallados.size() ? hallados[i] : std::string();
      return "1: Hoja " + libro + ", fila 1, columna " +
             client::LetrasColumna(static_cast<int>(i) + 1) + ": se esperaba el encabezado " +
             hoja.Encabezados[i] +
             (hallado.empty() ? " y la celda está vacía." : " y se halló " + hallado + ".");
    };
    const auto posicion = [&](const char* nombre) {
      const auto es = [nombre](const std::string& h) {
        return common::Mayusculas(h) == common::Mayusculas(nombre);
      };
      return static_cast<std::size_t>(
          std::find_if(hoja.Encabezados.begin(), hoja.Encabezados.end(), es) -
          hoja.Encabezados.begin());
    };
    const std::string ajena = "No se leyó ninguna fila: la fila 1 de la hoja " + hoja.Nombre +
                              " no tiene los encabezados del formato " + formato.Codigo + ".";

    std::vector<TCasoLibro> casos;
    casos.push_back({"texto en un número",
                     std::string("poner('") + f.Entero.Encabezado + "', u'ABC')", "",
                     celda(f.Entero, "el valor ABC no es un número."), ""});
    casos.push_back({"número fuera del campo",
                     std::string("poner('") + f.Entero.Encabezado + "', 1e300)", "",
                     celda(f.Entero, "el valor 1e+300 no cabe en el campo."), ""});
    casos.push_back({"negativo", std::string("poner('") + f.Signo.Encabezado + "', -6)", "",
                     celda(f.Signo, "el valor -6 no puede ser negativo."), ""});
    if (f.Texto.Encabezado != nullptr)
      casos.push_back({"texto largo",
                       std::string("poner('") + f.Texto.Encabezado + "', u'K' * 300)", "",
                       celda(f.Texto, "el texto tiene 300 caracteres y el campo admite " +
                                          std::to_string(f.Tamano) + "."),
                       ""});
    casos.push_back({"fila repetida", "filas.append(list(filas[1]))", "",
                     std::to_string(agregada) + ": " + f.Duplicado, ""});
    casos.push_back({"sin filas", "filas = filas[:1]", "", "",
                     "No se leyó ninguna fila: la columna idOperador (A) de la hoja " +
                         hoja.Nombre + " está vacía o en cero desde la fila 2."});
    std::vector<std::string> sinColumna = hoja.Encabezados;
    const std::size_t quitada = posicion(f.Entero.Encabezado);
    sinColumna.erase(sinColumna.begin() + static_cast<std::ptrdiff_t>(quitada));
    std::vector<std::string> invertidos(hoja.Encabezados.rbegin(), hoja.Encabezados.rend());
    std::size_t distinta = 0;
    while (distinta < otra.Encabezados.size() && common::Mayusculas(otra.Encabezados[distinta]) ==
                                                     common::Mayusculas(hoja.Encabezados[distinta]))
      ++distinta;
    if (porEncabezados) {
      // Columns are found by their names: reversed they read as they are.
      casos.push_back({"columna quitada", std::string("quitar('") + f.Entero.Encabezado + "')", "",
                       std::string("1: Columna ") + f.Entero.Etiqueta + ", no hallada.", ajena});
      casos.push_back({"columnas invertidas", "filas = [f[::-1] for f in filas]", "", "", ""});
      const char* falta = formato.Codigo == "TRAFICO" ? "CantTrafico" : "TipoRuta";
      casos.push_back({"otro formato", "", Muestra(f.Otro),
                       std::string("1: Columna ") + falta + ", no hallada.",
                       "No se leyó ninguna fila: la fila 1 de la hoja " + otra.Nombre +
                           " no tiene los encabezados del formato " + formato.Codigo + "."});
      casos.push_back({"otro formato de plantilla", "", Muestra("PE-LE1.xls"), "", "",
                       std::string(client::kMsgSinEncabezados) +
                           ": faltan los encabezados IDCENTRALORIGEN y IDCENTRALDESTINO."});
    } else {
      casos.push_back({"columna quitada", std::string("quitar('") + f.Entero.Encabezado + "')", "",
                       encabezado(hoja.Nombre, quitada, sinColumna), ajena});
      casos.push_back({"columnas invertidas", "filas = [f[::-1] for f in filas]", "",
                       encabezado(hoja.Nombre, 0, invertidos), ajena});
      casos.push_back({"otro formato", "", Muestra(f.Otro),
                       encabezado(otra.Nombre, distinta, otra.Encabezados),
                       "No se leyó ninguna fila: la fila 1 de la hoja " + otra.Nombre +
                           " no tiene los encabezados del formato " + formato.Codigo + "."});
    }
    // The file itself spoilt: the reader's own message, and nothing read.
    const std::string truncado = carpeta_ + "/truncado.xls";
    const std::string bytes = Bytes(Muestra(f.Libro));
    std::ofstream(truncado, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    casos.push_back(
        {"libro truncado", "", truncado, "", "",
         "El libro \"" + truncado + "\" está incompleto: el archivo termina antes que sus datos."});
    const std::string texto = carpeta_ + "/texto.xls";
    std::ofstream linea(texto);
    for (const std::string& h : hoja.Encabezados) linea << h << ';';
    linea << '\n';
    casos.push_back({"texto con nombre de libro", "", texto, "", "",
                     "El libro \"" + texto + "\" no es un libro de Excel 97-2003 (.xls)."});
    return casos;
  }
};

TEST_P(LibrosErradosTest, BadWorkbooksGetTheirMessageAndLeaveTheStoredRows) {
  const TFormatoLibro& f = GetParam();
  const std::string muestra = Muestra(f.Libro);
  const auto importar = [&](const std::string& libro) {
    return client::ImportarLibro(client::FormatoPorCodigo(*modulos_, f.Codigo), *def_, carpeta_,
                                 libro);
  };
  // The sample itself imports cleanly; what it leaves stored is what every bad workbook leaves.
  const client::TResultadoImportacion limpio = importar(muestra);
  ASSERT_TRUE(limpio.Grabado) << (limpio.Errores.empty() ? "" : limpio.Errores.front());
  ASSERT_TRUE(limpio.Errores.empty()) << limpio.Errores.front();
  const std::vector<std::string> guardado = Guardado(f);
  ASSERT_FALSE(guardado.empty());

  std::vector<TCasoLibro> casos = Casos(f, LeerHoja(muestra), LeerHoja(Muestra(f.Otro)));
  Estropear(muestra, casos);
  for (const TCasoLibro& caso : casos) {
    SCOPED_TRACE(caso.Nombre);
    client::TResultadoImportacion r;
    std::string excepcion;
    try {
      r = importar(caso.Libro);
    } catch (const std::exception& e) {
      excepcion = e.what();
    }
    EXPECT_EQ(excepcion, caso.Excepcion);
    // A workbook the format reads as it is: no message at all.
    if (caso.Error.empty() && caso.Mensaje.empty() && caso.Excepcion.empty()) {
      EXPECT_EQ(r.Errores, std::vector<std::string>{});
    }
    if (!caso.Error.empty()) {
      EXPECT_NE(std::find(r.Errores.begin(), r.Errores.end(), caso.Error), r.Errores.end())
          << caso.Error << "\namong\n"
          << ::testing::PrintToString(r.Errores);
    }
    if (!caso.Mensaje.empty()) {
      EXPECT_EQ(r.Lectura.Mensaje, caso.Mensaje);
      EXPECT_EQ(r.Lectura.Tomadas, 0);
    }
    EXPECT_EQ(Guardado(f), guardado);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, LibrosErradosTest, ::testing::ValuesIn(kFormatos),
                         [](const ::testing::TestParamInfo<TFormatoLibro>& info) {
                           std::string nombre;
                           for (const char c : std::string(info.param.Codigo))
                             if (std::isalnum(static_cast<unsigned char>(c))) nombre += c;
                           return nombre;
                         });

}  // namespace
