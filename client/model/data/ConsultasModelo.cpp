// Query definitions, writers with their clearing statement, and the reading of the exchanges.
#include "client/model/data/ConsultasModelo.h"

#include "client/model/data/Campos.h"
#include "client/shell/DefDataX.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"

namespace client {

// Carries the cost model's rows between server queries and the calculation steps. Queries are
// defined with a handler that turns a refused row into an EDatabaseError, and a writer is a query
// that opens with fields but no rows. A step opens its writer, appends rows or generates them one
// at a time, and sends them in the same request as the statement that clears the old ones. Readers
// close a query before setting its project parameter, then either open it or stream its rows.
// Exchanges are copied out of a dataset that is already open, and its position is put back
// afterwards.
void DefinirConsultaModelo(TDefDataX& def, platform::ClientQuery& query, const char* nombre,
                           const std::string& sql, const std::string& tabla,
                           const std::string& claves) {
  DefinirConsulta(def, query, nombre, sql, tabla, claves);
  query.OnResolveError = [](platform::ClientQuery& q, const platform::ResolveErrorInfo& e) {
    throw platform::EDatabaseError(ResolveErrorText(q, e));
  };
}

void DefinirInfoRED(TDefDataX& def, platform::ClientQuery& infoRED,
                    platform::ClientQuery& infoREDproy, bool deUnaLocalidad) {
  DefinirConsultaModelo(def, infoRED, "InfoRED",
                        std::string("select * from InfoRED i where i.idProyecto=:idProyecto") +
                            (deUnaLocalidad ? " and i.idLocalidad=:idLocalidadActual" : ""),
                        "infoRED", "idProyecto;idLocalidad");
  DefinirConsultaModelo(def, infoREDproy, "InfoREDproy",
                        "Select * from InfoREDproy where idProyecto=:idProyecto", "InfoREDproy",
                        "idProyecto");
  // The index is set after each opening, so a reopened dataset is again in the order of its key.
  // The cast holds because the handler is attached to a ClientQuery.
  infoRED.AfterOpen = [](platform::DataSet& ds) {
    static_cast<platform::ClientQuery&>(ds).SetIndexFieldNames("idProyecto;idLocalidad");
  };
  infoREDproy.AfterOpen = [](platform::DataSet& ds) {
    static_cast<platform::ClientQuery&>(ds).SetIndexFieldNames("idProyecto");
  };
}

void DefinirEscritura(TDefDataX& def, platform::ClientQuery& query, const char* nombre,
                      const std::string& tabla, const std::string& claves) {
  // The condition that no row meets gives the table's fields without reading its rows.
  DefinirConsultaModelo(def, query, nombre, "select * from " + tabla + " where 1=0", tabla, claves);
  query.SetAllOrNothing(true);
}

void AbrirEscritura(platform::ClientQuery& escritura) {
  if (escritura.Active()) escritura.Close();
  escritura.Open();
}

std::unique_ptr<platform::ClientQuery> NuevaSentencia(TDefDataX& def, const char* nombre,
                                                      const std::string& sql) {
  auto q = std::make_unique<platform::ClientQuery>();
  DefinirConsulta(def, *q, nombre, sql);
  // The statement belongs to the caller and may be destroyed long before def, so it is released
  // from def here. The pool is set after that, which lets it reach the same server by itself.
  def.Soltar(*q);
  q->SetConnectionPool(def.ClientConnectionPool1());
  return q;
}

// The pointers are borrowed, so the list is good only while the statements in the argument live.
// Their order is kept.
std::vector<const platform::ClientQuery*> Sentencias(const TSentencias& sentencias) {
  std::vector<const platform::ClientQuery*> lista;
  for (const auto& s : sentencias) lista.push_back(s.get());
  return lista;
}

void EscribirConBlanqueo(const std::vector<platform::ClientQuery*>& escrituras,
                         const platform::ClientQuery& blanqueo) {
  // The clearing statement goes in the same call as the rows, not before it. If the call raises,
  // the closing loop is not reached and the writers stay open.
  platform::ClientQuery::ApplyUpdates(escrituras, {&blanqueo});
  for (platform::ClientQuery* q : escrituras) q->Close();
}

void InsertarConBlanqueo(platform::ClientQuery& escritura, const platform::ClientQuery& blanqueo,
                         const std::function<bool(std::vector<platform::Value>&)>& fila) {
  AbrirEscritura(escritura);
  // The writer is closed on both paths, and the bare throw passes the original exception on
  // unchanged.
  try {
    escritura.InsertRows(fila, {&blanqueo});
  } catch (...) {
    escritura.Close();
    throw;
  }
  escritura.Close();
}

platform::ClientQuery::RowSource FilasRetenidas(platform::ClientQuery& escritura) {
  // The flag lives in the closure: the first call goes to the first row and later calls move on by
  // one. With two rows held, the calls return true, true and false. The source walks the writer's
  // own cursor, so nothing else may move it meanwhile, and a second pass needs a new source.
  return {&escritura, [&escritura, primera = true](std::vector<platform::Value>& fila) mutable {
            if (primera) {
              escritura.First();
              primera = false;
            } else {
              escritura.Next();
            }
            if (escritura.Eof()) return false;
            // Values are copied by field index, so the row passed in must have room for
            // FieldCount() values.
            for (int i = 0; i < escritura.FieldCount(); ++i)
              fila[static_cast<std::size_t>(i)] = escritura.Fields(i).GetValue();
            return true;
          }};
}

std::size_t Campo(const platform::DataSet& ds, const std::string& campo) {
  return static_cast<std::size_t>(ds.FieldByName(campo).Index());
}

void LeerConProyecto(platform::ClientQuery& query, std::int32_t idProyecto,
                     const std::vector<std::string>& campos,
                     const std::function<void(std::vector<platform::Value>&)>& fila) {
  if (query.Active()) query.Close();
  query.ParamByName("idProyecto").SetAsInteger(idProyecto);
  query.ReadRows(campos, fila);
}

void AbrirConProyecto(platform::ClientQuery& query, std::int32_t idProyecto) {
  if (query.Active()) query.Close();
  query.ParamByName("idProyecto").SetAsInteger(idProyecto);
  query.Open();
}

void ProyectoDe(platform::ClientQuery& statement, std::int32_t idProyecto) {
  if (statement.Active()) statement.Close();
  statement.ParamByName("idProyecto").SetAsInteger(idProyecto);
}

long double ParametroModelo(TDefDataX& def, const char* campo) {
  // Opened on first use and left open, so later calls read the same row without another query.
  if (!def.qryParametros.Active()) def.qryParametros.Open();
  return Numero(def.qryParametros, campo);
}

namespace {

// Centrales, besides the exchange and its locality, which the filter reads first.
constexpr TColumna<TCentral> kCentrales[] = {
    {"IdOperador", &TCentral::idOperador},
    {"idRed", &TCentral::idRed},
    {"Descripcion", &TCentral::Descripcion},
    {"ClaseCentral", &TCentral::ClaseCentral},
    {"idCentralSuperior", &TCentral::idCentralSuperior},
    {"TipoRedPE", &TCentral::TipoRedPE},
    {"CantLineasEnEquipo", &TCentral::CantLineasEnEquipo},
    {"CantLineasAlambrica", &TCentral::CantLineasAlambrica},
    {"CantLineasInalambrica", &TCentral::CantLineasInalambrica},
    {"CantAbonadosEnServicio", &TCentral::CantAbonadosEnServicio},
    {"CantAbonadosAlambrica", &TCentral::CantAbonadosAlambrica},
    {"CantAbonadosInalambrica", &TCentral::CantAbonadosInalambrica},
};

}  // namespace

std::vector<TCentral> LeerCentrales(platform::DataSet& ds, const TIncluirCentral& incluir) {
  std::vector<TCentral> centrales;
  // The scan moves the dataset's own cursor, so the place is remembered and bound controls are
  // kept still until it is restored.
  const platform::Bookmark donde = ds.GetBookmark();
  ds.DisableControls();
  ds.First();
  // Looked up once before the loop; the two references give the values of whichever row is
  // current.
  const platform::Field& central = ds.FieldByName("IdCentral");
  const platform::Field& localidad = ds.FieldByName("IdLocalidad");
  for (; !ds.Eof(); ds.Next()) {
    TCentral c;
    c.idCentral = central.AsString();
    c.idLocalidad = localidad.AsString();
    // The filter runs before the other columns are read, so a rejected row costs two fields. The
    // continue still reaches ds.Next() in the loop header.
    if (incluir && !incluir(c.idCentral, c.idLocalidad)) continue;
    LeerColumnas(ds, c, kCentrales);
    centrales.push_back(std::move(c));
  }
  // A dataset without a current row may give an empty bookmark, hence the test before going back.
  // Controls are enabled only after the move, so they do not follow the scan.
  if (!donde.empty() && ds.BookmarkValid(donde)) ds.GotoBookmark(donde);
  ds.EnableControls();
  return centrales;
}

}  // namespace client
