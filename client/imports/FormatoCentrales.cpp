/*
 * Builds two import formats, the exchanges (CX-H1) and the networks list (REDES), as descriptions
 * filled with fields, columns, checks and callbacks for the import engine. In CX-H1 the rows are
 * checked one by one, VerificarSuperiores then checks the hierarchy across all of them, and
 * AntesDeGrabar redefines classes and superiors in Orig, which Escribir copies to the exchanges.
 * What the callbacks of a format share, such as supplier ids, log lines and queries, sits in
 * shared pointers they capture, so it lives as long as the format. The data modules are held by
 * reference and must outlive it.
 */
#include "client/imports/FormatoCentrales.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "client/imports/FilaImportada.h"
#include "client/imports/Importacion.h"
#include "client/imports/Verificaciones.h"
#include "client/model/data/CXData.h"
#include "client/shell/DefDataX.h"
#include "common/Util8.h"
#include "platform/dataset/Field.h"

namespace client {

namespace {

using platform::FieldType;

bool EsDigito(char c) {
  return c >= '0' && c <= '9';
}
bool EsBlanco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The positions after a number of minutes or seconds at `i`: 0 to 59 in one digit, or two
// whose first is at most 5.
std::vector<std::size_t> Sexagesimal(const std::string& t, std::size_t i) {
  std::vector<std::size_t> fines;
  if (i < t.size() && EsDigito(t[i])) {
    fines.push_back(i + 1);
    // Both ends are kept because the right one depends on what follows: "45" gives the ends after
    // 4 and after 5, and the caller drops the one that leads nowhere. "75" gives just the end
    // after 7.
    if (i + 1 < t.size() && t[i] <= '5' && EsDigito(t[i + 1])) fines.push_back(i + 2);
  }
  return fines;
}

// What may follow the seconds: an optional double quote, blanks, the end.
bool Cierre(const std::string& t, std::size_t i) {
  // The quote counts just at this place: 30" with blanks after it closes, while a blank between
  // the number and the quote makes the text fail.
  if (i < t.size() && t[i] == '"') ++i;
  while (i < t.size() && EsBlanco(t[i])) ++i;
  return i == t.size();
}

}  // namespace

// Walks the text once up to the degree mark and then tries the possible ends of minutes and
// seconds. In -75°30'15.5" the sign and 75 are passed, the minutes end at the apostrophe, the
// seconds end at the point, one decimal is taken and the quote closes the text. An empty text
// fails for want of a degree digit.
bool EsCoordenada(const std::string& t) {
  std::size_t i = 0;
  while (i < t.size() && EsBlanco(t[i])) ++i;
  if (i < t.size() && t[i] == '-') ++i;
  // The degrees take one to three digits; a fourth is refused below, where a degree sign or a
  // colon must come.
  const std::size_t grados = i;
  while (i < t.size() && EsDigito(t[i]) && i - grados < 3) ++i;
  if (i == grados) return false;
  // The degree sign is two bytes in UTF-8, hence the step of 2. At this point i is at most
  // t.size(), so compare does not throw, and a shorter rest is simply unequal.
  if (t.compare(i, 2, "\xC2\xB0") == 0)
    i += 2;
  else if (i < t.size() && t[i] == ':')
    ++i;
  else
    return false;
  for (const std::size_t m : Sexagesimal(t, i)) {
    // Drops the reading of the minutes that ends too early: for 30' the end after 3 is followed by
    // 0, the one after 30 by the apostrophe.
    if (m >= t.size() || (t[m] != '\'' && t[m] != ':')) continue;
    for (const std::size_t s : Sexagesimal(t, m + 1)) {
      if (Cierre(t, s)) return true;
      if (s < t.size() && (t[s] == '.' || t[s] == ',')) {
        // Tries zero to three decimals after the point or comma: d starts just past it and reaches
        // s + 4 at most. So 15. and 15.123 pass and 15.1234 does not.
        for (std::size_t d = s + 1; d <= s + 4 && d <= t.size(); ++d) {
          if (Cierre(t, d)) return true;
          if (d == t.size() || !EsDigito(t[d])) break;
        }
      }
    }
  }
  return false;
}

// The head of the network is an exchange with no superior and NoEsSuperior 0. If several qualify
// the last in the list is returned, so the order of the list matters; if none does, the result is
// an empty text.
std::string CentralCabecera(const std::vector<TCentralJerarquia>& centrales) {
  std::string cabecera;
  for (const TCentralJerarquia& c : centrales)
    if (common::EsBlancoOCero(c.idCentralSuperior) && c.NoEsSuperior == 0) cabecera = c.idCentral;
  return cabecera;
}

namespace {

// The exchange list of both redefinitions: codes and superiors, and which superiors changed.
struct TLista {
  std::vector<std::string> Superior;
  // Marks the exchanges that Colgar moved, so that Devolver leaves the superior of the others
  // untouched.
  std::vector<bool> Modificada;
  explicit TLista(const std::vector<TCentralJerarquia>& c) : Modificada(c.size(), false) {
    for (const TCentralJerarquia& x : c) Superior.push_back(x.idCentralSuperior);
  }
  // Hangs every exchange that hangs from `de` from `a`.
  void Colgar(const std::vector<TCentralJerarquia>& c, const std::string& de,
              const std::string& a) {
    // Compares with the working superiors, not with those in c, so exchanges moved earlier in the
    // same pass move again when their new superior is redefined too.
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (Superior[i] != de) continue;
      Superior[i] = a;
      Modificada[i] = true;
    }
  }
  void Devolver(std::vector<TCentralJerarquia>& c) const {
    for (std::size_t i = 0; i < c.size(); ++i)
      if (Modificada[i]) c[i].idCentralSuperior = Superior[i];
  }
};

}  // namespace

// Turns small LS exchanges that are not interconnection nodes into RSU and hangs their dependents
// one step higher. With a limit of 1000, an LS of 800 lines under A, where A is not the head,
// becomes an RSU and what hung from it now hangs from A. Returns the codes changed, in list order.
std::vector<std::string> RedefinirCentralesLS(std::vector<TCentralJerarquia>& centrales,
                                              std::int64_t minNumLineasLS) {
  std::vector<std::string> redefinidas;
  const std::string cabecera = CentralCabecera(centrales);
  TLista lista(centrales);
  for (std::size_t i = 0; i < centrales.size(); ++i) {
    TCentralJerarquia& c = centrales[i];
    // The limit itself is included: with 1000, an exchange of 1000 lines is redefined and one of
    // 1001 is kept.
    if (c.ClaseCentral != "LS" || c.CantLineasEnEquipo > minNumLineasLS || c.EsNodoIX != 0)
      continue;
    // Asked of the working list, because an earlier turn of the loop may already have moved
    // dependents to this exchange.
    const bool cabeza = std::find(lista.Superior.begin(), lista.Superior.end(), c.idCentral) !=
                        lista.Superior.end();
    // An LS directly under the head that has dependents of its own stays an LS, however few its
    // lines.
    if (lista.Superior[i] == cabecera && cabeza) continue;
    c.ClaseCentral = "RSU";
    // A remote unit may not be a superior, a rule VerificarSuperiores also checks, so its
    // dependents go to the superior it has at this moment.
    lista.Colgar(centrales, c.idCentral, lista.Superior[i]);
    redefinidas.push_back(c.idCentral);
  }
  lista.Devolver(centrales);
  return redefinidas;
}

// Hangs the TLS and TS exchanges flagged with NoEsSuperior 1, and whatever hangs from them,
// directly from the head; their class stays as it is. The head itself is not touched, since
// CentralCabecera asks for flag 0. Without a head the superiors become empty texts.
std::vector<std::string> RedefinirNoSuperiores(std::vector<TCentralJerarquia>& centrales) {
  std::vector<std::string> redefinidas;
  const std::string cabecera = CentralCabecera(centrales);
  TLista lista(centrales);
  for (TCentralJerarquia& c : centrales) {
    if ((c.ClaseCentral != "TLS" && c.ClaseCentral != "TS") || c.NoEsSuperior != 1) continue;
    // Written straight into the exchange and not into the list. The two cannot disagree, because
    // each move in this function goes to the same head.
    c.idCentralSuperior = cabecera;
    lista.Colgar(centrales, c.idCentral, cabecera);
    redefinidas.push_back(c.idCentral);
  }
  lista.Devolver(centrales);
  return redefinidas;
}

namespace {

// What the CX-H1 window keeps: the suppliers, the process rows of the network's projects that a
// write marks, and the log lines of the redefinitions.
class TEstadoCXH1 {
 public:
  // The query is bound to def_ here and released from it in the destructor, so def must outlive
  // this state.
  explicit TEstadoCXH1(TDefDataX& def) : def_(def) {
    DefinirConsulta(def_, qryProveedores, "qryProveedores",
                    "select idProveedor, nombre from Proveedores");
  }
  ~TEstadoCXH1() {
    def_.Soltar(qryProveedores);
    SoltarProcesos();
  }
  TEstadoCXH1(const TEstadoCXH1&) = delete;
  TEstadoCXH1& operator=(const TEstadoCXH1&) = delete;

  // Copies the supplier ids into a set, so the check made on each row is a lookup and not a walk
  // through the query. A query still open is closed first, so the ids come from a new opening.
  void AbrirProveedores() {
    proveedores_.clear();
    if (qryProveedores.Active()) qryProveedores.Close();
    qryProveedores.Open();
    for (qryProveedores.First(); !qryProveedores.Eof(); qryProveedores.Next())
      proveedores_.insert(qryProveedores.FieldByName("idProveedor").GetValue().ToInt64());
  }
  // The ids already read stay in the set, so ExisteProveedor goes on answering after the query is
  // closed.
  void Cerrar() {
    if (qryProveedores.Active()) qryProveedores.Close();
  }
  bool ExisteProveedor(std::int64_t id) const { return proveedores_.count(id) != 0; }

  // The process rows of every project of the operator and network, with processes 1 to 6 and 9
  // marked modified and included.
  std::vector<platform::ClientQuery*> MarcarProcesos(std::int32_t operador, std::int32_t red) {
    // Frees the queries of the previous call, whose returned pointers end here. The new ones
    // belong to procesos_ and stay valid until the next call or the end of this state.
    SoltarProcesos();
    std::vector<std::int32_t> proyectos;
    platform::ClientQuery& lista = def_.qryProyectos;
    if (lista.Active()) {
      // The project list is shared with the rest of the program, so its current row is remembered
      // and restored after the walk; an empty list has no row to remember. If the list is closed,
      // no project is found and nothing is marked.
      const platform::Bookmark marca = lista.IsEmpty() ? platform::Bookmark() : lista.GetBookmark();
      for (lista.First(); !lista.Eof(); lista.Next())
        if (lista.FieldByName("IdOperador").GetValue().ToInt64() == operador &&
            lista.FieldByName("idRed").GetValue().ToInt64() == red)
          proyectos.push_back(lista.FieldByName("idProyecto").AsInteger());
      if (!marca.empty()) lista.GotoBookmark(marca);
    }
    std::vector<platform::ClientQuery*> marcados;
    for (const std::int32_t proyecto : proyectos) {
      auto q = std::make_unique<platform::ClientQuery>();
      DefinirConsulta(def_, *q, "Procesos", "select * from procesos where idProyecto=:idProyecto",
                      "Procesos", "idProyecto;idProceso");
      q->ParamByName("idProyecto").SetAsInteger(proyecto);
      q->Open();
      for (q->First(); !q->Eof(); q->Next()) {
        const std::int64_t proceso = q->FieldByName("idProceso").GetValue().ToInt64();
        if (!((proceso >= 1 && proceso <= 6) || proceso == 9)) continue;
        q->Edit();
        q->FieldByName("Modificado").SetAsInteger(1);
        q->FieldByName("Incluir").SetAsInteger(1);
        q->Post();
      }
      // A query without changes is kept but not returned. The pointer is taken before the move
      // below, which passes on the ownership and leaves the object at its address.
      if (q->ChangeCount() > 0) marcados.push_back(q.get());
      procesos_.push_back(std::move(q));
    }
    return marcados;
  }

  std::vector<std::string> Redefinidas;  // log lines of the last write's redefinitions

 private:
  void SoltarProcesos() {
    // Released while the queries still exist; clear destroys them.
    for (const auto& q : procesos_) def_.Soltar(*q);
    procesos_.clear();
  }

  TDefDataX& def_;
  platform::ClientQuery qryProveedores;
  std::unordered_set<std::int64_t> proveedores_;
  std::vector<std::unique_ptr<platform::ClientQuery>> procesos_;
};

// The rows of Orig with their record numbers, in exchange-code order.
struct TFilaOrig {
  std::size_t Registro;
  std::vector<platform::Value> Valores;
};
std::vector<TFilaOrig> EnOrdenDeCodigo(TImportacion& imp) {
  std::vector<TFilaOrig> filas;
  std::size_t n = 0;
  // Numbers the rows in Orig's own order before the sort; Devolver needs that number to find the
  // record of each row again.
  for (auto& valores : imp.FilasOrig()) filas.push_back({n++, std::move(valores)});
  const int codigo = imp.Indice("IdCentral");
  // Capitals do not count in the order, and a stable sort keeps rows of equal code as the sheet
  // had them. The order affects results: CentralCabecera takes the last match, and the
  // redefinitions go through the list in turn.
  std::stable_sort(filas.begin(), filas.end(), [codigo](const TFilaOrig& a, const TFilaOrig& b) {
    return common::Mayusculas(a.Valores[codigo].ToString()) <
           common::Mayusculas(b.Valores[codigo].ToString());
  });
  return filas;
}

// Writes the given fields of the rows back into Orig.
void Devolver(TImportacion& imp, const std::vector<TFilaOrig>& filas,
              const std::vector<const char*>& campos) {
  // Needs one entry in filas for each record of Orig, in whatever order; a missing one would leave
  // a null pointer that the loop below dereferences.
  std::vector<const std::vector<platform::Value>*> porRegistro(filas.size());
  for (const TFilaOrig& f : filas) porRegistro[f.Registro] = &f.Valores;
  platform::MemTable& orig = imp.Orig;
  orig.DisableControls();
  std::size_t n = 0;
  // The counter n keeps step with the cursor, which works as long as Orig is walked in the order
  // FilasOrig delivered.
  for (orig.First(); !orig.Eof(); orig.Next(), ++n) {
    orig.Edit();
    for (const char* campo : campos)
      orig.FieldByName(campo).SetValue((*porRegistro[n])[imp.Indice(campo)]);
    orig.Post();
  }
  orig.EnableControls();
}

// The exchange hierarchy of the rows read: every superior named must be another exchange of
// the sheet, and not a remote unit.
void VerificarSuperiores(TImportacion& imp) {
  std::vector<TFilaOrig> filas = EnOrdenDeCodigo(imp);
  const int codigo = imp.Indice("IdCentral"), superior = imp.Indice("idCentralSuperior");
  const int clase = imp.Indice("ClaseCentral"), linea = imp.Indice("NumLinea");
  // Looks superiors up by code in capitals. When a code is repeated, emplace keeps the first row,
  // which the stable sort makes the first in the sheet.
  std::map<std::string, const TFilaOrig*> porCodigo;
  for (const TFilaOrig& f : filas)
    porCodigo.emplace(common::Mayusculas(f.Valores[codigo].ToString()), &f);
  for (const TFilaOrig& f : filas) {
    const std::string central = f.Valores[codigo].ToString();
    const int numero = static_cast<int>(f.Valores[linea].ToInt64());
    // A row without a code is passed over here, as the row check on IdCentral reports it.
    if (common::EsBlancoOCero(central)) continue;
    const std::string sup = common::Mayusculas(f.Valores[superior].ToString());
    // A blank superior is an error: an exchange that has none must say so with NO or N/D.
    if (common::EsBlancoOCero(sup)) {
      imp.AgregarError(numero, kMsgSuperiorNulo, &f.Valores);
    } else if (sup == "NO" || sup == "N/D") {
      // These two words declare an exchange without superior; the last loop turns them into null,
      // the form in which CentralCabecera finds the head.
      continue;
    } else if (sup == common::Mayusculas(central)) {
      imp.AgregarError(numero, kMsgSuperiorPropio, &f.Valores);
    } else if (const auto it = porCodigo.find(sup); it == porCodigo.end()) {
      imp.AgregarError(numero, kMsgSuperiorNoReportado, &f.Valores);
    } else if (it->second->Valores[clase].ToString() == "RSU") {
      // The number is that of the row that names the remote unit, while the values are those of
      // the unit's own row.
      imp.AgregarError(numero, kMsgRSUSuperior, &it->second->Valores);
    }
  }
  // A loop of its own, because the checks above pass on the values of their own row or of another
  // one and must find the superiors as they were read. From here on a superior is in capitals or
  // null.
  for (TFilaOrig& f : filas) {
    const std::string sup = common::Mayusculas(f.Valores[superior].ToString());
    f.Valores[superior] =
        sup == "NO" || sup == "N/D" || sup.empty() ? platform::Value() : platform::Value(sup);
  }
  Devolver(imp, filas, {"idCentralSuperior"});
}

TColumnaFormato ColumnaCX(const char* plantilla, const char* campo,
                          const char* etiqueta = nullptr) {
  TColumnaFormato c{plantilla, campo};
  if (etiqueta != nullptr) c.Etiqueta = etiqueta;
  return c;
}

// A comparison of two counts of the row.
TVerificacion Menor(const char* a, const char* b, const char* mensaje) {
  // Captures the pointers and not the texts, so the names and the message must outlive the format,
  // as string literals do. Equal counts pass.
  return [a, b, mensaje](TFilaImportada& fila) {
    if (fila.Entero(a) < fila.Entero(b)) fila.Error(mensaje);
  };
}

}  // namespace

// The callbacks keep cx and def by reference, so both must outlive the returned format and its
// copies.
TFormatoImportacion FormatoCXH1(TCXData& cx, TDefDataX& def) {
  TFormatoImportacion f =
      FormatoConIdentidad("CX-H1", "Importar Datos de Centrales (Formato CX-H1)", "ProcImpCXH1Form",
                          "_CXH1", TIdBitacora::Operador);
  f.LineaProyecto = false;
  f.AbreProcesos = false;
  f.ConErrado = false;
  // CantAbonadosEnServicio, TipoRedPE and NumLinea are fed by no column below; ValoresFijos fills
  // them.
  f.Orig = {{"IdOperador", FieldType::Integer},
            {"idRed", FieldType::Integer},
            {"IdCentral", FieldType::String, 10},
            {"IdLocalidad", FieldType::String, 5},
            {"Descripcion", FieldType::String, 40},
            {"IdProveedor", FieldType::Integer},
            {"VersionCentral", FieldType::String, 15},
            {"ClaseCentral", FieldType::String, 3},
            {"idCentralSuperior", FieldType::String, 10},
            {"EsNodoIX", FieldType::Smallint},
            {"idEquipo", FieldType::String, 20},
            {"Latitud", FieldType::String, 15},
            {"Longitud", FieldType::String, 15},
            {"Unidades", FieldType::String, 4},
            {"CantLineasEnEquipo", FieldType::Integer},
            {"CantLineasAlambrica", FieldType::Integer},
            {"CantLineasInalambrica", FieldType::Integer},
            {"CantAbonadosEnServicio", FieldType::Integer},
            {"CantAbonadosAlambrica", FieldType::Integer},
            {"CantAbonadosInalambrica", FieldType::Integer},
            {"TipoProcesamiento", FieldType::String, 10},
            {"TipoRedPE", FieldType::Smallint},
            {"NoEsSuperior", FieldType::Smallint},
            {"NumLinea", FieldType::Integer}};
  // CoordX goes to Latitud and CoordY to Longitud, and the messages for a missing column give both
  // names.
  TColumnaFormato coordX = ColumnaCX("CoordX", "Latitud");
  coordX.MensajeFalta = "Columna Latitud o CoordX, no hallada en formato CX-H1.";
  TColumnaFormato coordY = ColumnaCX("CoordY", "Longitud");
  coordY.MensajeFalta = "Columna Longitud o CoordY, no hallada en formato CX-H1.";
  // Tied to no field of Orig: the total in service is computed in ValoresFijos from its two parts,
  // and the column is absent from the template order below.
  TColumnaFormato abonados = ColumnaCX("AbonServicio", "");
  abonados.FaltaSiFaltan = {"AbonServicioAlam", "AbonServicioInal"};
  TColumnaFormato noEsSuperior = ColumnaCX("NoEsSuperior", "NoEsSuperior");
  // The sheet may leave this column out; ValoresFijos then sets the flag to 0.
  noEsSuperior.Obligatoria = false;
  f.Columnas = {ColumnaCX("idOperador", "IdOperador"),
                ColumnaCX("idLocalidad", "IdLocalidad"),
                ColumnaCX("idCentral", "IdCentral"),
                ColumnaCX("NombreCentral", "Descripcion"),
                ColumnaCX("idProveedor", "IdProveedor"),
                ColumnaCX("ClaseCentral", "ClaseCentral"),
                ColumnaCX("idCentralSuperior", "idCentralSuperior"),
                ColumnaCX("EsNodoIX", "EsNodoIX"),
                coordX,
                coordY,
                ColumnaCX("LineasEnEquipo", "CantLineasEnEquipo", "CantLineasEnEquipo"),
                ColumnaCX("LineasAlambrica", "CantLineasAlambrica", "CantLineasAlambrica"),
                ColumnaCX("LineasInalambrica", "CantLineasInalambrica", "CantLineasInalambrica"),
                abonados,
                ColumnaCX("AbonServicioAlam", "CantAbonadosAlambrica"),
                ColumnaCX("AbonServicioInal", "CantAbonadosInalambrica"),
                ColumnaCX("TipoProcesamiento", "TipoProcesamiento"),
                noEsSuperior};
  // Their own checks report negative counts and flags.
  MarcarSignoPropio(f, {"EsNodoIX", "LineasEnEquipo", "LineasAlambrica", "LineasInalambrica",
                        "AbonServicioAlam", "AbonServicioInal"});
  f.OrdenPlantilla = {"idOperador",
                      "idLocalidad",
                      "idCentral",
                      "NombreCentral",
                      "idProveedor",
                      "ClaseCentral",
                      "idCentralSuperior",
                      "EsNodoIX",
                      "CoordX",
                      "CoordY",
                      "LineasEnEquipo",
                      "LineasAlambrica",
                      "LineasInalambrica",
                      "AbonServicioAlam",
                      "AbonServicioInal",
                      "TipoProcesamiento",
                      "NoEsSuperior"};
  f.ValoresFijos = [&def](TFilaImportada& fila) {
    fila.Asignar("NumLinea", platform::Value(fila.Linea()));
    // The total is the sum of both kinds: 120 wireline and 30 wireless subscribers give 150. It
    // must be set before the checks run, as several of them read it.
    fila.Asignar("CantAbonadosEnServicio", platform::Value(fila.Entero("CantAbonadosAlambrica") +
                                                           fila.Entero("CantAbonadosInalambrica")));
    // The kind of outside-plant network is looked up from the number of wireline lines.
    fila.Asignar("TipoRedPE", platform::Value(def.BuscarTipoRedPE(
                                  static_cast<std::int32_t>(fila.Entero("CantLineasAlambrica")))));
    // A blank flag counts as 0, so the hierarchy functions, which compare the flags with 0 and 1,
    // meet a definite number.
    for (const char* campo : {"EsNodoIX", "NoEsSuperior"})
      if (fila.Valor(campo).IsNull()) fila.Asignar(campo, platform::Value(0));
  };

  // One state for all the callbacks: each holds a shared pointer to it, and it is destroyed,
  // releasing its queries from def, when the last callback goes.
  auto estado = std::make_shared<TEstadoCXH1>(def);
  f.AlAbrir = [estado](TImportacion&) { estado->AbrirProveedores(); };
  f.AlCerrar = [estado](TImportacion&) { estado->Cerrar(); };
  f.Verificaciones = {
      VerificarOperador(false),
      VerificarNoNulo("IdCentral", kMsgSinCentral),
      [](TFilaImportada& fila) {
        // A blank locality gets its own message and is not looked up. One that exists but belongs
        // to another network is refused as well, since the search is within the operator and
        // network of the import.
        const std::string localidad = fila.Texto("IdLocalidad");
        TImportacion& imp = fila.Importacion();
        if (common::EsBlancoOCero(localidad))
          fila.Error(kMsgSinLocalidad);
        else if (!imp.EsLocalidadDeRed(imp.Operador(), imp.Red(), localidad))
          fila.Error(kMsgLocalidadAjena);
      },
      VerificarDuplicado({{"IdCentral", 10}}, kMsgCentralRepetida),
      Menor("CantLineasEnEquipo", "CantAbonadosEnServicio",
            "El Número de líneas en equipo es menor que el número de abonados en servicio."),
      Menor("CantLineasAlambrica", "CantAbonadosAlambrica",
            "La cantidad de líneas alámbricas es menor que la cantidad de abonados alámbricos."),
      Menor("CantLineasInalambrica", "CantAbonadosInalambrica",
            "La cantidad de líneas inalámbricas es menor que la cantidad de abonados "
            "inalámbricos."),
      [estado](TFilaImportada& fila) {
        // Compares with the ids that the last AbrirProveedores read, not with the table as it
        // stands at this moment.
        if (!estado->ExisteProveedor(fila.Entero("IdProveedor")))
          fila.Error("Código de proveedor, no existente.");
      },
      [](TFilaImportada& fila) {
        const std::string clase = fila.Texto("ClaseCentral");
        if (clase != "TS" && clase != "TLS" && clase != "LS" && clase != "RSU" && clase != "IX")
          fila.Error("Clase de central no es válida (debe ser TS, TLS, LS, RSU o IX.)");
        if (clase == "RSU" && fila.Entero("EsNodoIX") == 1)
          fila.Error("Se está reportando una RSU como nodo de interconexión.");
        // An exchange of class IX needs no coordinates, so the two checks below must stay after
        // this return. For the other classes a blank coordinate is an error.
        if (clase == "IX") return;
        if (!EsCoordenada(fila.Texto("Latitud"))) fila.Error(kMsgLatitud);
        if (!EsCoordenada(fila.Texto("Longitud"))) fila.Error(kMsgLongitud);
      },
      [](TFilaImportada& fila) {
        // The sum is checked just for exchanges with subscribers in service: 100 wireline and 50
        // wireless lines against 160 in equipment is an error with one subscriber and passes with
        // none.
        if (fila.Entero("CantAbonadosEnServicio") != 0 &&
            fila.Entero("CantLineasAlambrica") + fila.Entero("CantLineasInalambrica") !=
                fila.Entero("CantLineasEnEquipo"))
          fila.Error(
              "La suma de líneas de alámbrica más inalámbrica difieren de la cantidad de líneas "
              "de la central.");
        const std::pair<const char*, const char*> negativos[] = {
            {"CantLineasEnEquipo", "La cantidad de líneas es menor que cero."},
            {"CantLineasAlambrica", "La cantidad de líneas alámbricas es menor que cero."},
            {"CantLineasInalambrica", "La cantidad de líneas inalámbricas es menor que cero."},
            {"CantAbonadosEnServicio", "La cantidad de abonados es menor que cero."},
            {"CantAbonadosAlambrica", "La cantidad de abonados de alámbrica es menor que cero."},
            {"CantAbonadosInalambrica",
             "La cantidad de abonados de inalámbrica es menor que cero."}};
        // One row can give several messages: -5 wireline and 3 wireless subscribers make a total
        // of -2, so both the total and the wireline count are reported.
        for (const auto& [campo, mensaje] : negativos)
          if (fila.Entero(campo) < 0) fila.Error(mensaje);
        // Compared as text, so a blank is refused as well as any other spelling of the two
        // numbers.
        const std::string tipo = fila.Texto("TipoProcesamiento");
        if (tipo != "0" && tipo != "1")
          fila.Error("El valor de Tipo de Procesamiento es incorrecto, debe ser 0 o 1.");
        // A blank was already made 0 by ValoresFijos, so what fails here is a number that the
        // sheet gave.
        const std::int64_t ix = fila.Entero("EsNodoIX");
        if (ix != 0 && ix != 1)
          fila.Error("El valor de Nodo de interconexión es incorrecto, debe ser 0 o 1.");
      }};
  // The superiors are checked once the rows are in, because an exchange may name one that comes
  // further down the sheet.
  f.TrasUltimaFila = VerificarSuperiores;
  f.Aceptacion = TAceptacion::TodoONada;

  f.AntesDeGrabar = [estado, &def](TImportacion& imp) {
    std::vector<TFilaOrig> filas = EnOrdenDeCodigo(imp);
    // Runs parallel to filas: index i is the same exchange in both, and the loop that writes the
    // results back depends on it. The redefinitions must therefore not add, remove or reorder
    // entries.
    std::vector<TCentralJerarquia> centrales;
    for (const TFilaOrig& fila : filas) {
      const auto v = [&](const char* campo) -> const platform::Value& {
        return fila.Valores[imp.Indice(campo)];
      };
      centrales.push_back({v("IdCentral").ToString(), v("idCentralSuperior").ToString(),
                           v("ClaseCentral").ToString(), v("CantLineasEnEquipo").ToInt64(),
                           v("EsNodoIX").ToInt64(), v("NoEsSuperior").ToInt64()});
    }
    // With the parameters closed or empty the limit stays 0, and then just LS exchanges without
    // lines can become RSU.
    std::int64_t minimo = 0;
    if (def.qryParametros.Active() && !def.qryParametros.IsEmpty())
      minimo = def.qryParametros.FieldByName("MinNumLineasLS").GetValue().ToInt64();
    // Cleared so that a second write from the same window does not log the exchanges of the first
    // again.
    estado->Redefinidas.clear();
    // The order of the two passes counts: the second looks for the head and its dependents in the
    // hierarchy that the first one leaves.
    for (const std::string& c : RedefinirCentralesLS(centrales, minimo))
      estado->Redefinidas.push_back("Central redefinida como RSU: " + c);
    for (const std::string& c : RedefinirNoSuperiores(centrales))
      estado->Redefinidas.push_back("Central redefinida como Central No Superior: " + c);
    for (std::size_t i = 0; i < filas.size(); ++i) {
      const std::string& sup = centrales[i].idCentralSuperior;
      filas[i].Valores[imp.Indice("ClaseCentral")] = platform::Value(centrales[i].ClaseCentral);
      // An empty superior goes back as null, the form VerificarSuperiores gave it.
      filas[i].Valores[imp.Indice("idCentralSuperior")] =
          sup.empty() ? platform::Value() : platform::Value(sup);
    }
    Devolver(imp, filas, {"ClaseCentral", "idCentralSuperior"});
  };
  f.Borrado.Clave = {"IdOperador", "idRed"};
  f.Borrado.Sentencia = "delete from Centrales where idOperador=:idOperador and idRed=:idRed";
  f.Borrado.Aplica = [](const TClaveControl& clave) {
    // A key with 0 as operator or network does not apply, so the statement is not meant for
    // exchanges without both.
    return clave.Entero("IdOperador") != 0 && clave.Entero("idRed") != 0;
  };
  f.Borrado.Texto = [](const TClaveControl& clave) {
    // Operator 12 and network 3 read "Operador: 012 Red: 3".
    return "Operador: " +
           common::AplicarMascara("@@@", static_cast<std::int32_t>(clave.Entero("IdOperador"))) +
           " Red: " + std::to_string(clave.Entero("idRed"));
  };
  f.Escribir = [&cx, estado](TImportacion& imp) {
    platform::ClientQuery& centrales = cx.AbrirCentralesDe(imp.Operador(), imp.Red());
    imp.CopiarAceptadas(centrales);
    // The queries returned carry the changes of this write. They still belong to cx and to estado,
    // so the caller receives pointers it must not delete.
    std::vector<platform::ClientQuery*> escritos{&centrales};
    for (platform::ClientQuery* q : estado->MarcarProcesos(imp.Operador(), imp.Red()))
      escritos.push_back(q);
    return escritos;
  };
  f.TrasGrabar = [&cx, estado](TImportacion& imp) {
    for (const std::string& linea : estado->Redefinidas) imp.Bitacora().Linea(linea);
    // Escribir left the module's exchanges opened for one operator and network; this opens them
    // again without that restriction.
    cx.AbrirCentrales();
    platform::ClientQuery& procesos = imp.Def().Procesos;
    // MarcarProcesos changed the process rows through queries of its own, so the shared query is
    // opened again to show them; if it was closed it stays closed.
    if (procesos.Active()) {
      procesos.Close();
      procesos.Open();
    }
  };
  return f;
}

// ---- the networks list ----

namespace {

// The catalogue's networks and network localities, read when a write starts.
class TCatalogoRedes {
 public:
  // Defines both queries without opening them; Escribir does that. They are bound to def, which
  // must still exist when the destructor releases them.
  explicit TCatalogoRedes(TDefDataX& def) : def_(def) {
    DefinirConsulta(def_, Redes, "Redes",
                    "select idOperador, idRed, Descripcion, Observaciones from Redes", "Redes",
                    "idOperador;idRed");
    DefinirConsulta(def_, RedesDet, "RedesDet",
                    "select idOperador, idRed, idLocalidad from RedesDet", "RedesDet",
                    "idOperador;idRed;idLocalidad");
  }
  ~TCatalogoRedes() {
    def_.Soltar(Redes);
    def_.Soltar(RedesDet);
  }
  TCatalogoRedes(const TCatalogoRedes&) = delete;
  TCatalogoRedes& operator=(const TCatalogoRedes&) = delete;

  platform::ClientQuery Redes, RedesDet;

 private:
  TDefDataX& def_;
};

std::string Clave(std::int64_t operador, std::int64_t red) {
  // The bar keeps the pairs apart: 1 and 23 give "1|23", 12 and 3 give "12|3", while without it
  // both would be "123".
  return std::to_string(operador) + '|' + std::to_string(red);
}

}  // namespace

TFormatoImportacion FormatoRedes(TDefDataX& def) {
  TFormatoImportacion f =
      FormatoConIdentidad("REDES", "Importar Datos de Redes de ZORVEL", "ProcImpRedesDetForm",
                          "_REDES", TIdBitacora::Operador);
  f.PrefijoBitacora = 'O';
  f.LineaProyecto = false;
  f.RequiereProyecto = false;
  f.AbreProcesos = false;
  f.AsignaProyecto = false;
  f.AsignaRed = false;
  f.Examinar = TExaminar::ErrorDelLector;
  f.Orig = {{"NumLinea", FieldType::Integer},      {"idOperador", FieldType::Smallint},
            {"idRed", FieldType::Smallint},        {"Departamento", FieldType::String, 100},
            {"idLocalidad", FieldType::String, 5}, {"NombreLocalidad", FieldType::String, 50}};
  TColumnaFormato nombre{"NombreLocalidad", "NombreLocalidad"};
  // The name may be missing from the sheet: Escribir stores the locality's code and makes no use
  // of its name.
  nombre.Obligatoria = false;
  f.Columnas = {{"idOperador", "idOperador"},
                {"Departamento", "Departamento"},
                {"idRed", "idRed"},
                {"idLocalidad", "idLocalidad"},
                nombre};
  f.OrdenPlantilla = {"idOperador", "idRed", "Departamento", "idLocalidad", "NombreLocalidad"};
  // Shared by AlLeer, which fills it, and by the first check, which looks each locality up in it.
  auto localidades = std::make_shared<std::unordered_set<std::string>>();
  f.AlLeer = [localidades](TImportacion& imp) {
    localidades->clear();
    platform::ClientQuery& q = imp.Def().qryLocalidades;
    // The set is already empty here, so with the localities closed each code in the sheet is
    // reported as not existing.
    if (!q.Active()) return;
    // The query is shared, so the walk gives it back on the row where it stood.
    const platform::Bookmark marca = q.IsEmpty() ? platform::Bookmark() : q.GetBookmark();
    for (q.First(); !q.Eof(); q.Next())
      localidades->insert(q.FieldByName("idLocalidad").AsString());
    if (!marca.empty()) q.GotoBookmark(marca);
  };
  // The first check reports a blank locality and an unknown one with different messages. The last
  // one takes the three fields together, so a locality may appear in two networks but not twice in
  // the same one.
  f.Verificaciones = {[localidades](TFilaImportada& fila) {
                        const std::string localidad = fila.Texto("idLocalidad");
                        if (common::EsBlancoOCero(localidad))
                          fila.Error(kMsgLocalidadNoReportada);
                        else if (localidades->count(localidad) == 0)
                          fila.Error(kMsgLocalidadNoExiste);
                      },
                      [](TFilaImportada& fila) {
                        if (!fila.Importacion().ExisteOperador(fila.Entero("idOperador")))
                          fila.Error(kMsgOperadorNoExiste);
                      },
                      // A network must be named: 0 is no network.
                      [](TFilaImportada& fila) {
                        if (fila.Entero("idRed") == 0) fila.Error(kMsgRedNoReportada);
                      },
                      VerificarDuplicado({{"idOperador"}, {"idRed"}, {"idLocalidad"}})};
  f.Borrado.Clave = {"idOperador", "idRed"};
  // Removes just the localities. The rows of Redes stay, which is why Escribir adds a network only
  // when the catalogue lacks it.
  f.Borrado.Sentencia = "delete from RedesDet where idOperador=:idOperador and idRed=:idRed";
  f.Borrado.Texto = [](const TClaveControl& clave) {
    return "Operador: " +
           common::AplicarMascara("@@@@", static_cast<std::int32_t>(clave.Entero("idOperador"))) +
           " Red: " + std::to_string(clave.Entero("idRed"));
  };
  auto catalogo = std::make_shared<TCatalogoRedes>(def);
  // New networks are added with the department of their first row; the localities of every
  // network written replace its stored ones.
  f.Escribir = [catalogo](TImportacion& imp) {
    platform::ClientQuery& redes = catalogo->Redes;
    platform::ClientQuery& det = catalogo->RedesDet;
    // Opened anew at each write, so that hayRed starts from the networks stored now and not from
    // those of an earlier write.
    for (platform::ClientQuery* q : {&redes, &det}) {
      if (q->Active()) q->Close();
      q->Open();
    }
    std::set<std::string> hayRed;
    for (redes.First(); !redes.Eof(); redes.Next())
      hayRed.insert(Clave(redes.FieldByName("idOperador").GetValue().ToInt64(),
                          redes.FieldByName("idRed").GetValue().ToInt64()));
    for (const auto& fila : imp.FilasOrig()) {
      if (!imp.Aceptada(fila)) continue;
      const std::int64_t operador = fila[imp.Indice("idOperador")].ToInt64();
      const std::int64_t red = fila[imp.Indice("idRed")].ToInt64();
      const std::string localidad = fila[imp.Indice("idLocalidad")].ToString();
      // insert succeeds just the first time a key is seen, whether from the catalogue or the
      // sheet. Three rows of a new network 5|2 add it once, with the department of the first; a
      // network already stored keeps its description.
      if (hayRed.insert(Clave(operador, red)).second) {
        redes.Append();
        redes.FieldByName("idOperador").SetAsInteger(static_cast<std::int32_t>(operador));
        redes.FieldByName("idRed").SetAsInteger(static_cast<std::int32_t>(red));
        redes.FieldByName("Descripcion").SetValue(fila[imp.Indice("Departamento")]);
        redes.Post();
      }
      // The sheet's duplicates were rejected, and the network's stored localities are deleted.
      det.Append();
      det.FieldByName("idOperador").SetAsInteger(static_cast<std::int32_t>(operador));
      det.FieldByName("idRed").SetAsInteger(static_cast<std::int32_t>(red));
      det.FieldByName("idLocalidad").SetAsString(localidad);
      det.Post();
    }
    // Both queries belong to the catalogue, which this callback keeps alive; the caller gets
    // pointers to them.
    return std::vector<platform::ClientQuery*>{&redes, &det};
  };
  f.TrasGrabar = [](TImportacion& imp) {
    // The write went through the catalogue's own queries, so the program's shared ones are
    // reopened to show the new networks and localities.
    Reabrir(imp.Def().qryRedes, "@Redes");
    Reabrir(imp.Def().qryRedesDet, "@RedesDet");
  };
  return f;
}

}  // namespace client
