// The frame of the two service cost reports and their queries; the report by component.
#include "client/reports/RepCostosServicio.h"

#include <QCloseEvent>
#include <map>

#include "client/model/data/CXData.h"
#include "client/model/data/Campos.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/reports/PartesServicio.h"
#include "client/shell/DefDataX.h"

namespace client {

// Combines a project's costs per zone with its traffic and interconnection capacity, and prints
// the service cost of the whole network by component. The base class fills kbmZonas from cx_ when
// constructed and offers readers that copy each query into plain structs and close it. The form by
// component then works in a fixed order: it totals the minutes and capacities onto the network's
// row of kbmZonas, reads them back, passes them with the costs to ArmarCostosServicio and stages
// the result in Datos, which the layout prints. kbmZonas must therefore stay open and keep its
// rows until the report is built.
TRepCostosServicioCompForm* RepCostosServicioCompForm = nullptr;

// Takes two parameters, so opening it needs the kind of cost as well as the project; see
// LeerCapacidades.
const char* const kSqlCostosZonasTipo =
    "select * from infoCOSTOSZONAS where idProyecto=:idProyecto and TipoCosto=:TipoCosto";

// The costs per zone, component (and subcomponent) and kind; the amounts are summed as DECIMAL,
// exactly in ten-thousandths, whatever the order of the rows.
#define ZORVEL_SQL_COSTOS(SUB)                                                                  \
  "select i.idProyecto, p.Nombre as NombreProy, i.idOperador, o.Nombre as NombreOp, i.idRed, "  \
  "r.Descripcion as NombreRed, i.idZona, i.idComponente, c.Nombre" SUB                          \
  ", i.TipoCosto, sum(CAST(i.CostoIX AS DECIMAL(20,4))) as CostoIX, "                           \
  "sum(CAST(i.CostoLE AS DECIMAL(20,4))) as CostoLE "                                           \
  "from infoCOSTOSZONAS i "                                                                     \
  "left outer join proyectos p on (p.idProyecto=i.idProyecto) "                                 \
  "left outer join operadores o on (o.idOperador=i.idOperador) "                                \
  "left outer join redes r on (r.idRed=i.idRed and r.idOperador=i.idOperador) "                 \
  "left outer join componentes c on (c.idComponente=i.idComponente) "                           \
  "where i.idProyecto=:idProyecto "                                                             \
  "group by i.idProyecto, p.Nombre, i.idOperador, o.Nombre, i.idRed, r.Descripcion, i.idZona, " \
  "i.idComponente, c.Nombre" SUB ", i.TipoCosto"

// The macro argument goes into both the select list and the GROUP BY, so the two cannot drift
// apart; with an empty argument the costs stay summed per component.
const char* const kSqlCostosPorZona = ZORVEL_SQL_COSTOS("");
// The extra column begins with its own comma because it is pasted straight after c.Nombre.
// LeerCostos notices by itself whether the column is there.
const char* const kSqlCostosPorSubcomponente = ZORVEL_SQL_COSTOS(", i.idSubcomponente");

#undef ZORVEL_SQL_COSTOS

namespace {

using platform::Alignment;
using platform::FieldType;
using platform::ReportBand;
using platform::TextStyle;
using platform::Value;
using servicio::BloqueOperador;
using servicio::CamposCocientes;
using servicio::CamposNombresMinutos;
using servicio::Cocientes;
using servicio::Detalle;
using servicio::Fila;
using servicio::kDinero;
using servicio::kMarco;
using servicio::kNombreSuma;
using servicio::kPorciento;
using servicio::kSuma;
using servicio::Minutos;
using servicio::Nombres;
using servicio::Participacion;
using servicio::Repartir;
using servicio::Titulo;

}  // namespace

// ---- the frame of the two ----

TRepCostosServicioBase::TRepCostosServicioBase(TDefDataX& def, TCXData& cx,
                                               const std::string& caption,
                                               const std::string& confirmacion,
                                               const char* sqlCostos, QWidget* parent)
    : TRepCostosForm(def, caption, confirmacion, parent), cx_(cx) {
  // Of the three queries only the text of qryCostos varies: the derived form chooses how finely
  // its costs are grouped.
  DefinirConsultaModelo(def, infoCOSTOSZONAS, "infoCOSTOSZONAS", kSqlCostosZonasTipo);
  DefinirConsultaModelo(def, qryCostos, "qryCostos", sqlCostos);
  DefinirConsultaModelo(def, qryInfoMIN, "qryInfoMIN",
                        "select * from infoMIN where idProyecto=:idProyecto");
  // The statement has no ORDER BY, so this index is what gives LeerMinutos a defined order of
  // rows, by project and pair of nodes.
  qryInfoMIN.AddIndex("PorPar", "idProyecto;idNodoOrigen;idNodoDestino");
  qryInfoMIN.SetIndexName("PorPar");

  // The fields are filled by position below: eight descriptive ones first, then the four measures.
  // A new descriptive field must go into the row list at the same place.
  platform::FieldDefs& z = kbmZonas.GetFieldDefs();
  z.Add("idOperador", FieldType::Integer);
  z.Add("idRed", FieldType::Integer);
  z.Add("idZona", FieldType::String, 10);
  z.Add("NombreZona", FieldType::String, 80);
  z.Add("idLocalidad", FieldType::String, 5);
  z.Add("idCentral", FieldType::String, 10);
  z.Add("ClaseCentral", FieldType::String, 3);
  z.Add("idCentralSuperior", FieldType::String, 10);
  for (const char* c : {"CantMinutos", "CantMinutosIX", "Capacidad", "CapacidadIX"})
    z.Add(c, FieldType::Float);
  kbmZonas.SetName("kbmZonas");
  // The zones are loaded once, here, and not in AbrirTablas: later steps look rows up and edit
  // them, and emptying the table would leave nothing to find.
  AbrirVacia(kbmZonas);
  // Stores missing texts as null instead of as empty strings.
  const auto texto = [](const std::string& t) { return t.empty() ? Value() : Value(t); };
  for (const TZona& z : cx_.FilasDeZonas()) {
    // The bare Value() in seventh place stands for ClaseCentral, which is not filled; without it
    // idCentralSuperior would slide into that field.
    std::vector<Value> fila{z.idOperador,
                            z.idRed,
                            texto(z.idZona),
                            texto(z.NombreZona),
                            texto(z.idLocalidad),
                            texto(z.idCentral),
                            Value(),
                            texto(z.idCentralSuperior)};
    // Pads the eight values to the table's twelve fields, leaving the four measures null until the
    // minutes are accumulated.
    fila.resize(12);
    kbmZonas.AppendRecord(fila);
  }
  // Its fields are left to the derived class, which defines them in its own constructor.
  kbmTotaLesZona.SetName("kbmTotaLesZona");
}

// Runs while the three queries, as members, still exist, so def_ does not keep hold of destroyed
// objects.
TRepCostosServicioBase::~TRepCostosServicioBase() {
  def_.Soltar(infoCOSTOSZONAS);
  def_.Soltar(qryCostos);
  def_.Soltar(qryInfoMIN);
}

// Once the zones are closed a build finds no network row: AcumularMinutosRed returns early and the
// minutes are passed on as absent.
void TRepCostosServicioBase::closeEvent(QCloseEvent* event) {
  kbmZonas.Close();
  TRepCostosForm::closeEvent(event);
}

// Returns independent copies and closes the query, so the caller may use the rows without caring
// about its state. Rows are not filtered by operator here; IdOperador goes along for the
// accumulation to use.
std::vector<TMinutosPar> TRepCostosServicioBase::LeerMinutos(std::int32_t proyecto) {
  platform::ClientQuery& q = qryInfoMIN;
  AbrirConProyecto(q, proyecto);
  std::vector<TMinutosPar> minutos;
  for (q.First(); !q.Eof(); q.Next()) {
    TMinutosPar m;
    m.IdOperador = static_cast<std::int32_t>(Entero(q, "idOperador"));
    m.IdCentralOrigen = Texto(q, "idCentralOrigen");
    m.IdCentralDestino = Texto(q, "idCentralDestino");
    m.ClaseOrigen = Texto(q, "ClaseCentralOrigen");
    m.ClaseDestino = Texto(q, "ClaseCentralDestino");
    m.CantTrafico = static_cast<double>(Numero(q, "CantTrafico"));
    minutos.push_back(std::move(m));
  }
  q.Close();
  return minutos;
}

std::vector<TCapacidadIX> TRepCostosServicioBase::LeerCapacidades(std::int32_t proyecto) {
  platform::ClientQuery& q = infoCOSTOSZONAS;
  // The query may still be open with older parameters, so it is closed before both are set and
  // then opened afresh.
  q.Close();
  q.ParamByName("idProyecto").SetValue(proyecto);
  // Restricts the rows to this kind of cost; the others of the project do not reach the capacity
  // figures.
  q.ParamByName("TipoCosto").SetValue("EXC");
  q.Open();
  std::vector<TCapacidadIX> capacidades;
  for (q.First(); !q.Eof(); q.Next()) {
    TCapacidadIX c;
    c.IdZona = Texto(q, "idZona");
    c.IdOperador = static_cast<std::int32_t>(Entero(q, "idOperador"));
    c.IdRed = static_cast<std::int32_t>(Entero(q, "idRed"));
    c.IdSubcomponente = Texto(q, "idSubcomponente");
    c.ValorBase = static_cast<double>(Numero(q, "ValorBase"));
    c.ValorBaseIX = static_cast<double>(Numero(q, "ValorBaseIX"));
    capacidades.push_back(std::move(c));
  }
  q.Close();
  return capacidades;
}

// Returns a lookup that goes from operator and exchange to locality, and from locality to zone.
// The localities are copied now, the zones are asked for when first needed. It captures this, so
// it must not outlive the form.
TZonaDeCentral TRepCostosServicioBase::ZonaDeCentral() {
  std::map<std::pair<std::int32_t, std::string>, std::string> localidades;
  // With the exchanges closed the map stays empty and the lookup answers nullopt for any exchange.
  // emplace keeps the first locality if an operator's exchange is listed twice.
  if (cx_.CentralesAbiertas())
    for (const TCentral& c : cx_.ListaCentrales())
      localidades.emplace(std::make_pair(c.idOperador, c.idCentral), c.idLocalidad);
  // Shared because the lambda's call operator is const and std::function may be copied: through
  // the pointer it can still add entries, and copies use one cache.
  auto zonas = std::make_shared<std::map<std::string, std::string>>();
  return [this, localidades = std::move(localidades), zonas](
             std::int32_t operador, const std::string& central) -> std::optional<std::string> {
    const auto it = localidades.find({operador, central});
    // An unknown exchange gives nullopt, which the caller can tell apart from a known exchange
    // whose zone comes back as an empty text.
    if (it == localidades.end()) return std::nullopt;
    auto z = zonas->find(it->second);
    // Asks cx_ once per locality: two exchanges in the same locality cost one search, and an empty
    // answer is remembered too.
    if (z == zonas->end()) z = zonas->emplace(it->second, cx_.ZonaDeLocalidad(it->second)).first;
    return z->second;
  };
}

// Serves both cost statements; the amounts are read with Moneda and not as doubles, to stay with
// the exact DECIMAL sums of the query.
std::vector<TCostoZona> TRepCostosServicioBase::LeerCostos(std::int32_t proyecto) {
  platform::ClientQuery& q = qryCostos;
  AbrirConProyecto(q, proyecto);
  // The statement by zone has no such column, so its presence is checked once before the loop;
  // without it IdSubcomponente keeps its default.
  const bool conSub = q.FindField("idSubcomponente") != nullptr;
  std::vector<TCostoZona> costos;
  for (q.First(); !q.Eof(); q.Next()) {
    TCostoZona c;
    c.IdProyecto = static_cast<std::int32_t>(Entero(q, "idProyecto"));
    c.NombreProy = Texto(q, "NombreProy");
    c.IdOperador = static_cast<std::int32_t>(Entero(q, "idOperador"));
    c.NombreOp = Texto(q, "NombreOp");
    c.IdRed = static_cast<std::int32_t>(Entero(q, "idRed"));
    c.NombreRed = Texto(q, "NombreRed");
    c.IdZona = Texto(q, "idZona");
    c.IdComponente = Texto(q, "idComponente");
    c.Nombre = Texto(q, "Nombre");
    if (conSub) c.IdSubcomponente = Texto(q, "idSubcomponente");
    c.TipoCosto = Texto(q, "TipoCosto");
    c.CostoIX = Moneda(q, "CostoIX");
    c.CostoLE = Moneda(q, "CostoLE");
    costos.push_back(std::move(c));
  }
  q.Close();
  return costos;
}
// ---- for the network ----

TRepCostosServicioCompForm::TRepCostosServicioCompForm(TDefDataX& def, TCXData& cx, QWidget* parent)
    : TRepCostosServicioBase(def, cx, "Costos del Servicio por Componentes",
                             "¿Desea generar informe de Costos del Servicio por Componentes?",
                             kSqlCostosPorSubcomponente, parent) {
  // FindKey({operador, red}) searches by the current index, so this one must be selected. Zones of
  // one network share the key, and the network's totals are kept on the single row that the search
  // finds.
  kbmZonas.AddIndex("Red", "idOperador;idRed");
  kbmZonas.SetIndexName("Red");

  // GenerarInforme appends these four by position.
  platform::FieldDefs& t = kbmTotaLesZona.GetFieldDefs();
  t.Add("idOperador", FieldType::Integer);
  t.Add("idRed", FieldType::Integer);
  t.Add("CostoTotal", FieldType::Currency);
  t.Add("CostoTotalIX", FieldType::Currency);
  kbmTotaLesZona.AddIndex("Red", "idOperador;idRed");
  kbmTotaLesZona.SetIndexName("Red");

  // Datos is filled by position too: project, names and minutes, subscribers, costs, ratios. The
  // shared helpers that add fields here have counterparts, Nombres, Minutos and Cocientes, that
  // supply the values in GenerarInforme.
  platform::FieldDefs& d = Datos.GetFieldDefs();
  d.Add("idProyecto", FieldType::Integer);
  CamposNombresMinutos(d);
  d.Add("CantAbonados", FieldType::Integer);
  // Mind the order: for LE the exclusive cost precedes the assigned one, for IX it follows it. The
  // values appended in GenerarInforme keep the same order, and since all are amounts a swap would
  // raise no type error.
  for (const char* c :
       {"CostoTotalRed", "CostoTotalCompartido", "CostoExclusivoLE", "CostoAsignadoLE",
        "CostoTotalLE", "CostoAsignadoIX", "CostoExclusivoIX", "CostoTotalIX"})
    d.Add(c, FieldType::Currency);
  CamposCocientes(d);
  Datos.SetName("Datos");
  // Keeps the printed rows in order of component, whatever order they are appended in.
  Datos.AddIndex("Datos", "idProyecto;idComponente");
  Datos.SetIndexName("Datos");
  DefinirInforme();
  RepCostosServicioCompForm = this;
}

TRepCostosServicioCompForm::~TRepCostosServicioCompForm() {
  if (RepCostosServicioCompForm == this) RepCostosServicioCompForm = nullptr;
}

// Empties Datos alone. kbmZonas must keep the rows loaded by the constructor, and kbmTotaLesZona
// is cleared during the build.
void TRepCostosServicioCompForm::AbrirTablas() {
  AbrirVacia(Datos);
}

// Gives the operator and network of the project, or {0, 0} when the project has no row. The query
// is local, so it has to be released from def_ on each way out.
std::pair<std::int32_t, std::int32_t> TRepCostosServicioCompForm::RedDelProyecto(
    std::int32_t idProyecto) {
  platform::ClientQuery q;
  DefinirConsultaModelo(def_, q, "qryRedProyecto",
                        "select idOperador, idRed from Proyectos where idProyecto=:idProyecto");
  std::pair<std::int32_t, std::int32_t> red{0, 0};
  try {
    AbrirConProyecto(q, idProyecto);
    if (!q.IsEmpty())
      red = {static_cast<std::int32_t>(Entero(q, "idOperador")),
             static_cast<std::int32_t>(Entero(q, "idRed"))};
    q.Close();
  } catch (...) {
    // The exception is about to destroy q, so def_ must drop it first; the error then goes on to
    // the caller.
    def_.Soltar(q);
    throw;
  }
  def_.Soltar(q);
  return red;
}

// Sums the traffic and capacities of the project's network and writes them on its row of kbmZonas,
// where GenerarInforme picks them up.
void TRepCostosServicioCompForm::AcumularMinutosRed(std::int32_t idProyecto) {
  const auto [operador, red] = RedDelProyecto(idProyecto);
  const std::vector<TMinutosPar> minutos = LeerMinutos(idProyecto);
  const std::vector<TCapacidadIX> capacidades = LeerCapacidades(idProyecto);
  // A network without zones has no row to hold the totals, so nothing is written; the same search
  // in GenerarInforme then fails as well.
  if (!kbmZonas.Active() || !kbmZonas.FindKey({operador, red})) return;
  // The qualifier is needed: inside the class, the member of the same name hides the free function
  // that does the sum.
  const TMinutosZona total =
      client::AcumularMinutosRed(operador, red, minutos, ZonaDeCentral(), capacidades);
  kbmZonas.Edit();
  Asignar(kbmZonas, {{"CantMinutos", total.CantMinutos},
                     {"CantMinutosIX", total.CantMinutosIX},
                     {"Capacidad", total.Capacidad},
                     {"CapacidadIX", total.CapacidadIX}});
  kbmZonas.Post();
}

// The accumulation must come first, since the measures read back from kbmZonas are null until
// then. The costs are read before the tables are refilled.
void TRepCostosServicioCompForm::GenerarInforme() {
  Construir([this] {
    const std::int32_t proyecto = def_.ProyectoActual;
    AcumularMinutosRed(proyecto);
    const auto [operador, red] = RedDelProyecto(proyecto);
    // Left empty when the network has no row, so the calculation can tell missing minutes from
    // minutes that add up to zero.
    std::optional<TMinutosZona> minutos;
    if (kbmZonas.Active() && kbmZonas.FindKey({operador, red})) {
      TMinutosZona m;
      m.CantMinutos = kbmZonas.FieldByName("CantMinutos").AsFloat();
      m.CantMinutosIX = kbmZonas.FieldByName("CantMinutosIX").AsFloat();
      m.Capacidad = kbmZonas.FieldByName("Capacidad").AsFloat();
      m.CapacidadIX = kbmZonas.FieldByName("CapacidadIX").AsFloat();
      minutos = m;
    }
    const std::vector<TCostoZona> costos = LeerCostos(proyecto);
    AbrirVacia(kbmTotaLesZona);
    // The subscriber count comes from cx_, as held in memory, and not from the cost rows.
    const TInformeServicio informe =
        ArmarCostosServicio(operador, red, minutos, cx_.TotalAbonadosRed, costos);
    AbrirVacia(Datos);
    // Fila joins the braced groups into one record, so their sequence must follow the field
    // definitions made in the constructor.
    for (const TFilaCostoServicio& r : informe.Filas)
      Datos.AppendRecord(Fila({{r.IdProyecto},
                               Nombres(r),
                               Minutos(r),
                               {r.CantAbonados, r.CostoTotalRed, r.CostoTotalCompartido,
                                r.CostoExclusivoLE, r.CostoAsignadoLE, r.CostoTotalLE,
                                r.CostoAsignadoIX, r.CostoExclusivoIX, r.CostoTotalIX},
                               Cocientes(r)}));
    Datos.First();
    for (const TTotalCostos& t : informe.Totales)
      kbmTotaLesZona.AppendRecord({t.IdOperador, t.IdRed, t.CostoTotal, t.CostoTotalIX});
  });
}

// The columns start with X at 0 and get their places from Repartir; anything that uses an X has to
// come after that call.
void TRepCostosServicioCompForm::DefinirInforme() {
  platform::Report& r = ppReport1;
  r.SetPaper(platform::PaperSize::Legal);
  r.SetDataSet(&Datos);
  const double w = r.PageWidth();

  Encabezado("Costos del Servicio", "Componentes", false, false);
  ReportBand& h = r.PageHeader();
  h.SetHeight(48);
  BloqueOperador(h, 20, true);
  // As in the report by zones: the local and whole costs of the network take 13 digits, those
  // of interconnection 10 (see the layout test).
  const double nombreAncho = 30;
  // The thirteen widths add up to 270.5 mm, plus 30 for the name; what remains up to w - kMarco is
  // all there is for the gaps, so widening a column narrows them.
  TColumnaInforme total{"CostoTotalRed", kDinero, 0, 28};
  TColumnaInforme compartido{"CostoTotalCompartido", kDinero, 0, 28};
  TColumnaInforme pLE{"PorcentajeLE", kPorciento, 0, 8.5};
  TColumnaInforme pIX{"PorcentajeIX", kPorciento, 0, 8.5};
  TColumnaInforme excLE{"CostoExclusivoLE", kDinero, 0, 28};
  TColumnaInforme asiLE{"CostoAsignadoLE", kDinero, 0, 28};
  TColumnaInforme totLE{"CostoTotalLE", kDinero, 0, 28};
  TColumnaInforme excIX{"CostoExclusivoIX", kDinero, 0, 22.5};
  TColumnaInforme asiIX{"CostoAsignadoIX", kDinero, 0, 22.5};
  TColumnaInforme pct{"Porcentaje", kPorciento, 0, 8.5};
  TColumnaInforme totIX{"CostoTotalIX", kDinero, 0, 22.5};
  TColumnaInforme porMin{"CostoPorMinIX", kDinero, 0, 16.5};
  TColumnaInforme porCap{"CostoPorCapIX", kDinero, 0, 21};
  const double hueco = Repartir(nombreAncho, w - kMarco,
                                {&total, &compartido, &pLE, &pIX, &excLE, &asiLE, &totLE, &excIX,
                                 &asiIX, &pct, &totIX, &porMin, &porCap});
  // These are copies, so they are taken once the positions are set; earlier, their X would still
  // be 0. The summary relies on the shares pLE and pIX being at indexes 2 and 3.
  const TColumnaInforme columnas[] = {total, compartido, pLE, pIX,   excLE,  asiLE, totLE,
                                      excIX, asiIX,      pct, totIX, porMin, porCap};

  const TextStyle marco{7, true, Alignment::Center};
  // The two frames a third of a gap apart, and as far from the headings inside them.
  const double leDesde = excLE.X - hueco / 2;
  // With a gap of 3 mm, this frame ends 1 mm after its last column and the next starts 1 mm before
  // its first, which leaves 1 mm between them.
  const double leHasta = totLE.X + totLE.Ancho + hueco / 3;
  const double ixDesde = excIX.X - hueco / 3;
  // Both frames run from 30 to 46 mm, just above the rule at 46.5, so the headings placed from 36
  // on fall inside them.
  h.AddFrame("LOCAL EXTENDIDA", {leDesde, 30, leHasta - leDesde, 16}, marco);
  h.AddFrame("I N T E R C O N E X I O N", {ixDesde, 30, w - ixDesde, 16}, marco);
  h.AddLabel("Componente", {0, 40, nombreAncho, 4}, {7, true, Alignment::Left});
  Titulo(h, 36, total, "Costo Total Red");
  Titulo(h, 36, compartido, "Costo Compartido");
  Titulo(h, 36, pLE, "%", "LE");
  Titulo(h, 36, pIX, "%", "IX");
  Titulo(h, 36, excLE, "Costo Exclusivo");
  Titulo(h, 36, asiLE, "Costo Asignado");
  Titulo(h, 36, totLE, "Costo Total");
  Titulo(h, 36, excIX, "Costo Exclusivo");
  Titulo(h, 36, asiIX, "Costo Asignado");
  Titulo(h, 36, pct, "%");
  Titulo(h, 36, totIX, "Costo Total");
  Titulo(h, 36, porMin, "CostoAnual", "Por Minuto");
  Titulo(h, 36, porCap, "CostoAnual", "Por Capacidad");
  h.AddRule({0, 46.5, w, 0.6});

  Detalle(r.Detail(), 0, nombreAncho, columnas);

  ReportBand& s = r.Summary();
  s.SetHeight(8);
  s.AddRule({0, 0.5, w, 0.6});
  s.AddLabel("Totales", {0, 2, nombreAncho, 5}, kNombreSuma);
  // Taken by reference on purpose: the next line recognises the two shares by their address in the
  // array, which a copy would not have.
  for (const TColumnaInforme& c : columnas) {
    if (&c == &columnas[2] || &c == &columnas[3]) continue;  // the shares below
    s.AddSum(c.Campo, {c.X, 2, c.Ancho, 5}, c.Formato, kSuma);
  }
  // Recomputed from the summed costs because shares of different bases do not add up: 80 of 100
  // and 120 of 300 make 200 of 400, or 50 %, whereas adding 80 % and 40 % would print 120 %.
  s.AddComputed(Participacion("CostoTotalLE", "CostoTotalRed"), {pLE.X, 2, pLE.Ancho, 5}, "%4.1f",
                kSuma);
  s.AddComputed(Participacion("CostoTotalIX", "CostoTotalRed"), {pIX.X, 2, pIX.Ancho, 5}, "%4.1f",
                kSuma);
}

}  // namespace client
