/*
 * Builds the import descriptions of the three loop sheets with one function, FormatoBucles, fed by
 * a constant TRedBucles per sheet that holds what differs. No row is read while a description is
 * built: the function fills in staging fields, columns, checks and closures that run later, during
 * an import. Those closures share one TEstadoBucles, which AlLeer empties and loads with
 * resistivities, the capacity check uses as a cache and TrasFila uses to count boxes.
 * TrasUltimaFila then hands the counts to VerificarCajasProtegidas, which edits the staging rows
 * through the bookmarks kept while counting.
 */
#include "client/imports/FormatosBucles.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/PEData.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::FieldType;

// What tells the three loop imports apart.
struct TRedBucles {
  const char* TipoRed;  // "P", "D", "S"
  const char* Codigo;
  const char* Titulo;
  const char* Ventana;
  const char* Etiqueta;
  TIdBitacora IdBitacora;
  TExaminar Examinar;
  int CapacidadLimite;          // Capacidad must stay below it
  bool CapacidadSecundaria;     // PE-LE1 only
  bool Distrito;                // PE-LE3: the loop starts at the district's cabinet
  const int* MaximoProtegidas;  // per network type 1..4, then any other; none for PE-LE1
};

// Percentages, read through MaximoProtegidas: network type 2 allows 6% protected boxes in the
// direct network and 9% in the secondary one. Both arrays need all five entries, because a type
// outside 1 to 4, such as 0 or 7, reads index 4.
constexpr int kMaximoDirecta[] = {3, 6, 9, 18, 3};
constexpr int kMaximoSecundaria[] = {6, 9, 12, 18, 3};

const TRedBucles kPrimaria = {"P",
                              "PE-LE1",
                              "Importar Datos de Red Primaria (Formato PE-LE1)",
                              "ProcImpPELE1Form",
                              "_PELE1",
                              TIdBitacora::Proyecto,
                              TExaminar::ArchivoNoHallado,
                              2500,
                              true,
                              false,
                              nullptr};
const TRedBucles kDirecta = {"D",
                             "PE-LE2",
                             "Importar Datos de Red Directa (Formato PE-LE2)",
                             "ProcImpPELE2Form",
                             "_PELE2",
                             TIdBitacora::Operador,
                             TExaminar::ErrorDelLector,
                             2000,
                             false,
                             false,
                             kMaximoDirecta};
const TRedBucles kSecundaria = {"S",
                                "PE-LE3",
                                "Importar Datos de Red Secundaria (Formato PE-LE3)",
                                "ProcImpPELE3Form",
                                "_PELE3",
                                TIdBitacora::Operador,
                                TExaminar::ErrorDelLector,
                                2000,
                                false,
                                true,
                                kMaximoSecundaria};

// The boxes of one exchange and capacity (kbmCantCajas).
struct TCajas {
  double Total = 0;       // boxes "C" and "CP"
  double Protegidas = 0;  // boxes "CP"
  // Taken anew from each row of the key until the first box is counted, that box's row included,
  // and fixed from then on.
  std::int64_t TipoRedPE = 0;
  std::vector<platform::Bookmark> FilasProtegidas;  // the "CP" rows, in reading order
};

// What a loop import keeps for one reading.
struct TEstadoBucles {
  std::map<double, double> Resistividades;  // Calibre -> Resistividad
  std::map<std::pair<std::string, std::int64_t>, std::int64_t> Capacidades;
  std::map<std::pair<std::string, std::int64_t>, TCajas> Cajas;  // (idCentral, Capacidad)
};

std::string Numero2(double v) {
  char texto[64];
  // Whole percent, padded to two places. The warning can therefore show equal figures: 2 protected
  // boxes of 11 (18.18%) against a maximum of 18 read 18% .vs. 18%.
  std::snprintf(texto, sizeof texto, "%2.0f", v);
  return texto;
}

int MaximoProtegidas(const int* maximos, std::int64_t tipoRedPE) {
  return tipoRedPE >= 1 && tipoRedPE <= 4 ? maximos[tipoRedPE - 1] : maximos[4];
}

// The protected-box check of each exchange and capacity, and the demotion of the protected boxes
// above the maximum.
void VerificarCajasProtegidas(TImportacion& imp, TEstadoBucles& estado, const int* maximos) {
  platform::MemTable& orig = imp.Orig;
  for (auto& [clave, cajas] : estado.Cajas) {
    // An entry may hold no box at all, since TrasFila creates it before looking at the element
    // type. The test for 0 keeps 0/0 out of the comparison below, and such an entry raises no
    // warning.
    const double porcentaje = cajas.Total == 0 ? 0 : cajas.Protegidas / cajas.Total * 100;
    const int maximo = MaximoProtegidas(maximos, cajas.TipoRedPE);
    if (!(porcentaje > maximo)) continue;
    imp.AgregarAviso(0, "Central " + clave.first +
                            ": % de cajas protegidas mayor al máximo valor permitido (" +
                            Numero2(porcentaje) + "% .vs. " + Numero2(maximo) + "%)");
    // Highest number of protected boxes the key may keep, cut down to a whole box. With 10 boxes,
    // 3 of them protected, and a maximum of 18, the share is 30% and 1.8 becomes 1, so the loop
    // turns two rows into "C" and stops with restantes at 1.
    const double permitidas = std::trunc(cajas.Total * maximo / 100);
    double restantes = cajas.Protegidas;
    for (const platform::Bookmark& fila : cajas.FilasProtegidas) {
      orig.GotoBookmark(fila);
      orig.Edit();
      orig.FieldByName("TipoElementoDest").SetAsString("C");
      orig.Post();
      // Counted and tested after the change, not before: getting here means the share lies above
      // the maximum, so at least one row has to change. The counts in cajas stay as they were
      // read.
      restantes -= 1;
      if (restantes <= permitidas) break;
    }
  }
}

TFormatoImportacion FormatoBucles(TPEData& pe, const TRedBucles& red) {
  // Held by shared_ptr because the closures below outlive this call and have to see the same
  // object. Checks and TrasFila write to it, so one description serves one reading at a time.
  auto estado = std::make_shared<TEstadoBucles>();
  TFormatoImportacion f;
  f.Codigo = red.Codigo;
  f.Titulo = red.Titulo;
  f.NombreVentana = red.Ventana;
  f.EtiquetaBitacora = red.Etiqueta;
  f.IdBitacora = red.IdBitacora;
  f.Examinar = red.Examinar;
  f.UsaCentrales = true;

  const int tipos = red.Distrito ? 2 : 1;
  f.Orig = {{"idProyecto", FieldType::Integer},
            {"IdOperador", FieldType::Smallint},
            {"idRed", FieldType::Integer},
            {"idCentral", FieldType::String, 10},
            {"IdLocalidad", FieldType::String, 5},
            {"TipoRed", FieldType::String, 1},
            {"TipoElementoOrig", FieldType::String, tipos},
            {"idElementoOrig", FieldType::String, 15},
            {"TipoElementoDest", FieldType::String, red.Distrito ? 2 : 3},
            {red.Distrito ? "idElementoDest" : "IdElementoDest", FieldType::String, 15},
            {"Calibre", FieldType::Float},
            {"Capacidad", FieldType::Integer},
            {"TipoRedPE", FieldType::Smallint}};
  if (red.CapacidadSecundaria) f.Orig.push_back({"CapacidadSecundaria", FieldType::Integer});
  f.Orig.insert(f.Orig.end(), {{"ValorBucle", FieldType::Float},
                               {"Distancia", FieldType::Float},
                               {"ParesMetro", FieldType::Float}});
  if (red.Distrito) f.Orig.push_back({"idDistrito", FieldType::String, 15});

  f.Columnas = {
      {"idOperador", "IdOperador"}, {"idLocalidad", "IdLocalidad"}, {"idCentral", "idCentral"}};
  if (red.Distrito) {
    TColumnaFormato distrito{"idDistrito", "idDistrito"};
    distrito.Obligatoria = false;
    f.Columnas.push_back(distrito);
  }
  f.Columnas.insert(f.Columnas.end(), {{"TipoElemento", "TipoElementoDest"},
                                       {"idElemento", "IdElementoDest"},
                                       {"Calibre", "Calibre"},
                                       {"Capacidad", "Capacidad"}});
  if (red.CapacidadSecundaria) f.Columnas.push_back({"CapacidadSecundaria", "CapacidadSecundaria"});
  f.Columnas.insert(f.Columnas.end(), {{"ValorBucle", "ValorBucle"}, {"Distancia", "Distancia"}});
  MarcarSignoPropio(f, {"Capacidad", "Calibre"});
  if (red.CapacidadSecundaria) MarcarSignoPropio(f, {"CapacidadSecundaria"});
  // Lists template headings, not staging fields, and in an order of its own: Capacidad comes
  // before Calibre here and after it in f.Columnas. A new column has to be entered in both lists.
  f.OrdenPlantilla = {"idOperador", "idLocalidad", "idCentral"};
  if (red.Distrito) f.OrdenPlantilla.push_back("idDistrito");
  f.OrdenPlantilla.insert(f.OrdenPlantilla.end(), {"TipoElemento", "idElemento", "Capacidad"});
  if (red.CapacidadSecundaria) f.OrdenPlantilla.push_back("CapacidadSecundaria");
  f.OrdenPlantilla.insert(f.OrdenPlantilla.end(), {"Calibre", "ValorBucle", "Distancia"});

  f.AlLeer = [estado, &pe](TImportacion&) {
    *estado = TEstadoBucles();
    estado->Resistividades = pe.Resistividades();
  };

  const std::string tipoRed = red.TipoRed;
  const bool distrito = red.Distrito;
  f.ValoresFijos = [estado, tipoRed, distrito](TFilaImportada& fila) {
    fila.Asignar("TipoRed", platform::Value(tipoRed));
    fila.Asignar("TipoElementoOrig", platform::Value(distrito ? "A" : "X"));
    fila.Asignar("idElementoOrig", fila.Valor(distrito ? "idDistrito" : "idCentral"));
    // Only a distance of exactly 0 is replaced; a negative one from the sheet stays. The gauge is
    // looked up by exact value: 0.45 passes CalibreValido but finds a resistivity only if the
    // table has a 0.45 entry. A gauge not found counts as 0.
    if (fila.Real("Distancia") == 0) {
      const auto r = estado->Resistividades.find(fila.Real("Calibre"));
      fila.Asignar("Distancia", platform::Value(DistanciaDerivada(
                                    fila.Real("ValorBucle"),
                                    r == estado->Resistividades.end() ? 0.0 : r->second)));
    }
    // Comes after the distance because it reads the value just assigned: 100 pairs over a derived
    // 1000 m give 100000.
    fila.Asignar("ParesMetro", platform::Value(static_cast<double>(fila.Entero("Capacidad")) *
                                               fila.Real("Distancia")));
  };

  const int limite = red.CapacidadLimite;
  // A null MaximoProtegidas also marks PE-LE1 here. It selects the element types A and R in the
  // type check and leaves the box count below unset, so giving PE-LE1 maxima would change both.
  const bool primaria = !red.MaximoProtegidas;
  f.Verificaciones = {VerificarLocalidad(),
                      VerificarOperador(true),
                      VerificarCentral(true),
                      VerificarDuplicado({{"idProyecto"},
                                          {"idCentral"},
                                          {"TipoRed"},
                                          {"TipoElementoOrig"},
                                          {"idElementoOrig"},
                                          {"TipoElementoDest", 1},
                                          {"IdElementoDest"}}),
                      VerificarNoNulo("idElementoOrig", "IdElementoOrig es nulo."),
                      VerificarNoNulo("TipoElementoDest", "TipoElementoDest es nulo."),
                      VerificarNoNulo("IdElementoDest", "IdElementoDest es nulo."),
                      [](TFilaImportada& fila) {
                        if (fila.Real("ValorBucle") <= 0 && fila.Real("Distancia") <= 0)
                          fila.Error(kMsgValorYDistancia);
                      },
                      [limite](TFilaImportada& fila) {
                        const std::int64_t capacidad = fila.Entero("Capacidad");
                        if (capacidad <= 0 || capacidad >= limite) fila.Error(kMsgCapacidad2000);
                      }};
  if (red.CapacidadSecundaria) {
    f.Verificaciones.push_back([](TFilaImportada& fila) {
      const std::int64_t capacidad = fila.Entero("CapacidadSecundaria");
      if (capacidad <= 0 || capacidad >= 2000) fila.Error(kMsgCapacidadSecundaria);
    });
  }
  f.Verificaciones.push_back([](TFilaImportada& fila) {
    if (!CalibreValido(fila.Real("Calibre"))) fila.Error(kMsgCalibre);
  });
  f.Verificaciones.push_back([primaria](TFilaImportada& fila) {
    const std::string tipo = fila.Texto("TipoElementoDest");
    const bool valido = primaria ? tipo == "A" || tipo == "R"
                                 : tipo == "R" || tipo == "S" || tipo == "C" || tipo == "CP";
    if (!valido) fila.Error(primaria ? kMsgTipoAoR : kMsgTipoCajas);
  });
  f.Verificaciones.push_back([estado, &pe](TFilaImportada& fila) {
    const std::string tipo = fila.Texto("TipoElementoDest");
    // Only "S" and "C" rows have their capacity looked up; "CP" and the other types keep the
    // figure they came with.
    if (tipo != "S" && tipo != "C") return;
    const std::int64_t reportada = fila.Entero("Capacidad");
    const auto clave = std::make_pair(tipo, reportada);
    auto it = estado->Capacidades.find(clave);
    if (it == estado->Capacidades.end()) {
      // The clamp keeps a figure beyond 32 bits from wrapping into a believable one: 4294967306
      // would otherwise reach the call as 10. The result is cached even when it is below 1, so a
      // bad pair is asked for once per reading.
      const std::int64_t capacidad = pe.ObtenerCapacidadElemento(
          tipo,
          static_cast<std::int32_t>(std::clamp<std::int64_t>(reportada, INT32_MIN, INT32_MAX)));
      it = estado->Capacidades.emplace(clave, capacidad).first;
    }
    if (it->second >= 1)
      fila.Asignar("Capacidad", platform::Value(it->second));
    else
      fila.Error(kMsgCapacidadCaja);
  });

  if (red.MaximoProtegidas) {
    f.TrasFila = [estado](TFilaImportada& fila) {
      const std::int64_t capacidad = fila.Entero("Capacidad");
      // Rows above 20 pairs create no entry, so they neither raise nor dilute the share of
      // protected boxes.
      if (capacidad > 20) return;
      TCajas& cajas =
          estado->Cajas.try_emplace(std::make_pair(fila.Texto("idCentral"), capacidad), TCajas{})
              .first->second;
      if (cajas.Total == 0 && cajas.Protegidas == 0 && cajas.FilasProtegidas.empty())
        cajas.TipoRedPE = fila.Entero("TipoRedPE");
      const std::string tipo = fila.Texto("TipoElementoDest");
      if (tipo != "C" && tipo != "CP") return;
      cajas.Total += 1;
      if (tipo == "CP") {
        cajas.Protegidas += 1;
        // This marks the row Orig stands on at this moment, so TrasFila has to be called while the
        // row is still the current one.
        cajas.FilasProtegidas.push_back(fila.Importacion().Orig.GetBookmark());
      }
    };
    const int* maximos = red.MaximoProtegidas;
    f.TrasUltimaFila = [estado, maximos](TImportacion& imp) {
      VerificarCajasProtegidas(imp, *estado, maximos);
    };
  }

  f.Borrado.Clave = {"idProyecto", "IdOperador", "idRed", "idCentral"};
  f.Borrado.Sentencia =
      "delete from Bucles where idProyecto=:idProyecto and TipoRed=:TipoRed and "
      "idCentral=:idCentral";
  // TipoRed is bound to a constant, so replacing an exchange's direct loops leaves its primary and
  // secondary ones in the table.
  f.Borrado.Fijos = {{"TipoRed", platform::Value(tipoRed)}};
  f.Borrado.Aplica = [](const TClaveControl& clave) {
    return !common::EsBlancoOCero(clave.Texto("idCentral"));
  };
  f.Borrado.Texto = [tipoRed](const TClaveControl& clave) {
    return "Proyecto: " +
           common::AplicarMascara("@@@@", static_cast<std::int32_t>(clave.Entero("idProyecto"))) +
           " TipoRed: " + tipoRed + " Central: " + clave.Texto("idCentral");
  };
  f.AbrirDestino = [&pe](TImportacion& imp) -> platform::ClientQuery& {
    return pe.AbrirBucles(imp.Proyecto());
  };
  f.Procesos = {0, 1};
  return f;
}

}  // namespace

double DistanciaDerivada(double valorBucle, double resistividad) {
  if (valorBucle == 0 || resistividad == 0) return 0;
  // With a resistivity of 0.125, a loop value of 250 gives 1000 + 0.49 and rounds to 1000, while
  // 250.1 gives 1000.4 + 0.49 = 1000.89 and rounds up to 1001.
  return static_cast<double>(std::nearbyint(static_cast<long double>(valorBucle) /
                                                (2.0L * static_cast<long double>(resistividad)) +
                                            0.49L));
}

bool CalibreValido(double calibre) {
  // nearbyint gives a whole number, so the exact comparisons below need no tolerance for 0.6 and
  // the like not being exact in binary. NaN equals none of the three and is refused.
  const double decimos = std::nearbyint(calibre * 10.0);
  return decimos == 4 || decimos == 5 || decimos == 6;
}

TFormatoImportacion FormatoPELE1(TPEData& pe) {
  return FormatoBucles(pe, kPrimaria);
}

TFormatoImportacion FormatoPELE2(TPEData& pe) {
  return FormatoBucles(pe, kDirecta);
}

TFormatoImportacion FormatoPELE3(TPEData& pe) {
  return FormatoBucles(pe, kSecundaria);
}

}  // namespace client
