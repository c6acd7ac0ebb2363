// The client's shared data module: the link to the application server that every client query of
// the program uses, the current context (project, operator and network) and the shared queries
// and calculations.
//
// The link is a connection pool to the chosen installation's address and port; every query of
// the module asks the query service "DEF_QUERY", version "kbmMW_1.0", in the session
// "DEFSESSION" through it. The pool exists only once ActivateTransport has logged on; before
// that every query is closed and has no pool. The three ids are 0 (none) until the connect step
// sets them. The module lives for the program's life, on the window thread; while it exists,
// DefDataX points to it.
//
// The write-back of the shared queries is fixed here: table, key fields and whether each post
// writes back at once. A failed write-back of the catalogues, Parametros, Procesos, Plantillas
// and Subcomponentes raises "Errortype=%d, Msg=%s, Field[0]=%s" (ResolveErrorText).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/model/core/shared/CalcularAnualidad.h"
#include "client/shell/ObtenerPrecio.h"
#include "platform/dataset/Value.h"
#include "platform/net/ClientConnectionPool.h"
#include "platform/net/ClientQuery.h"

namespace platform {
class Field;
class MemTable;
}  // namespace platform

namespace client {

inline constexpr const char* kDefService = "DEF_QUERY";
inline constexpr const char* kServiceVersion = "kbmMW_1.0";
inline constexpr const char* kDefSession = "DEFSESSION";

// The text of a refused write-back: the server's error type and message and the text of the
// first field of the query's current row.
std::string ResolveErrorText(const platform::ClientQuery& query,
                             const platform::ResolveErrorInfo& error);

// The message with which a gamma factor out of 0..1 is refused.
inline constexpr const char* kGammaMessage =
    "Valor no es válido. Indique un valor para Gamma entre 0 y 1.";

class TDefDataX : public TBuscarPrecio {
 public:
  TDefDataX();
  ~TDefDataX() override;
  TDefDataX(const TDefDataX&) = delete;
  TDefDataX& operator=(const TDefDataX&) = delete;

  // ---- the link ----
  // Where the transport goes: set by the connect step from the chosen installation.
  std::string Host = "127.0.0.1";
  std::uint16_t Port = 4000;
  bool TransportActive() const { return pool_ != nullptr; }
  // Opens the pool (at most 5 connections, idle ones dropped after 600 s) to Host and Port and
  // logs on with the user's credentials, which every later connection of the pool reuses; then
  // gives every query the pool. Throws ELinkError when the server cannot be reached,
  // ELogonRefused when it refuses the credentials (the transport stays inactive either way).
  void ActivateTransport(const std::string& user, const std::string& password);
  // The pool (null while the transport is inactive); owned here.
  platform::ClientConnectionPool* ClientConnectionPool1() const { return pool_.get(); }

  // ---- the current context (0: none) ----
  std::int32_t ProyectoActual = 0;
  std::int32_t OperadorActual = 0;
  std::int32_t RedActual = 0;
  // Run when the projects editor has changed the current project: the switching module closes
  // its exchanges and, while a project is current, opens those of OperadorActual and RedActual.
  // Set by the cost model (the shell cannot reach it); nothing until then.
  std::function<void()> ReabrirCentrales;

  // ---- the shared queries ----
  platform::ClientQuery qryOperadores, qryProyectos, qryRedes, qryRedesDet, qryLocalidades,
      qryParametros, qryTiposServicios, qryEspecPE, qryAccesos, qryEntidad, Procesos,
      qryBlanqProcesos, qryInsProcesos, Plantillas, BuscarPrecioSrv, Subcomponentes,
      qryBlanqInfoRED, qryInsInfoRED, qryBlanqInfoREDproy, qryInsInfoREDproy;

  // (Re)opens qryAccesos with "@qryAccesos".
  void AbrirAccesos();
  // (Re)opens, in this order, the operators, projects, networks and network localities with
  // their published queries, then the localities, Parametros, the service types and the
  // outside-plant scales with their own statements. Server errors pass on.
  void AbrirCatalogos();

  // ---- shared calculations (over the current row of qryParametros) ----
  // The annual payment with the model parameters of the row (a NULL parameter as 0).
  void CalcularAnualidad(TDatosAnualidad& datos) const;
  platform::Currency ObtenerPrecio(const std::string& item, long double escala);
  long double LimitarDistancia(long double distancia) const;
  // Deletes and rebuilds the project's InfoRED (per operator, network and locality) and
  // InfoREDproy (per operator and network) rows from the sums of its infoPE rows, with the
  // investment columns and Tamano at 0. A server error passes on; the statements before it stay
  // done.
  void RegenerarInfoRED(std::int32_t idProyecto);
  std::int32_t BuscarTipoRedPE(std::int32_t tamano);

  // ---- queries of the other modules ----
  // A query of another module that reaches the server through this module's pool: it gets the
  // pool now when the transport is active, and whenever ActivateTransport opens one. The query
  // must be released (Soltar) before it is destroyed.
  void Adjuntar(platform::ClientQuery& query);
  void Soltar(platform::ClientQuery& query);

  // The price question of ObtenerPrecio, answered by BuscarPrecioSrv ("@BuscarPrecio"); while
  // a TRecordarPrecios lives, each answer is kept and the same question is not asked again.
  platform::Value BuscarPrecio(const std::string& idItem, std::int32_t idMoneda,
                               long double escala) override;

  // Keeps the price answers for its lifetime (a calculation run, during which no process
  // changes the prices): the elements of one item at one scale come up again and again.
  class TRecordarPrecios {
   public:
    explicit TRecordarPrecios(TDefDataX& def) : def_(def) { def_.precios_.emplace(); }
    ~TRecordarPrecios() { def_.precios_.reset(); }
    TRecordarPrecios(const TRecordarPrecios&) = delete;
    TRecordarPrecios& operator=(const TRecordarPrecios&) = delete;

   private:
    TDefDataX& def_;
  };

 private:
  using ClavePrecio = std::tuple<std::string, std::int32_t, double>;
  std::optional<std::map<ClavePrecio, platform::Value>> precios_;
  std::unique_ptr<platform::ClientConnectionPool> pool_;
  std::vector<platform::ClientQuery*> adjuntas_;  // borrowed; see Adjuntar
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TDefDataX* DefDataX;

// Sets a query to ask "DEF_QUERY" (version and session as above) with its name, statement and
// write-back (table, key fields, a write-back after each post), and attaches it to `def`.
void DefinirConsulta(TDefDataX& def, platform::ClientQuery& query, const char* name,
                     const std::string& sql, const std::string& table = {},
                     const std::string& keys = {}, bool autoResolve = false);

// Closes the query when open, sets the statement when one is given and opens it.
void Reabrir(platform::ClientQuery& query, const std::string& statement = {});
// Closes the statement query when open and runs it with the integer parameter idProyecto.
void EjecutarConProyecto(platform::ClientQuery& query, std::int32_t idProyecto);

}  // namespace client
