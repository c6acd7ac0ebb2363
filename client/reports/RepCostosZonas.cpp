// The service cost report by zone: its staged tables and layout.
#include "client/reports/RepCostosZonas.h"

#include <map>

#include "client/model/data/Campos.h"
#include "client/reports/PartesServicio.h"
#include "client/shell/DefDataX.h"
#include "platform/ui/DataSetWalk.h"

namespace client {

// Stages and lays out the service costs of the current project by zone. GenerarInforme has
// AcumularMinutosZonas write the minutes and E1 of the zones into kbmZonas, reads them back, joins
// them to the cost rows in ArmarCostosZonas and appends the result to kbmCostos and
// kbmTotaLesZona. The layout is defined once, in the constructor, and is bound to kbmCostos, so a
// new run changes only the rows. The zone columns must be filled before they are read, and values
// are appended by position, in the order of the field definitions.
TRepCostosIXZonasCompForm* RepCostosIXZonasCompForm = nullptr;

namespace {

using platform::Alignment;
using platform::FieldType;
using platform::ReportBand;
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

TRepCostosIXZonasCompForm::TRepCostosIXZonasCompForm(TDefDataX& def, TCXData& cx, QWidget* parent)
    : TRepCostosServicioBase(
          def, cx, "Costos del Servicio por Zonas",
          "¿Desea generar informe de Costos del Servicio de Interconexión por Zonas?",
          kSqlCostosPorZona, parent) {
  // Keeps rows with the same idZona next to each other, which the duplicate test in GenerarInforme
  // relies on, and serves the FindKey of AcumularMinutosZonas.
  kbmZonas.AddIndex("idZona", "idZona");
  kbmZonas.SetIndexName("idZona");

  platform::FieldDefs& t = kbmTotaLesZona.GetFieldDefs();
  t.Add("idZona", FieldType::String, 10);
  t.Add("CostoTotal", FieldType::Currency);
  t.Add("CostoTotalIX", FieldType::Currency);
  kbmTotaLesZona.AddIndex("idZona", "idZona");
  kbmTotaLesZona.SetIndexName("idZona");

  // The order of these definitions is a contract with the AppendRecord of GenerarInforme: key and
  // zone name, component names and minutes, five costs, quotients. A field added here needs its
  // value at the same place there.
  platform::FieldDefs& d = kbmCostos.GetFieldDefs();
  d.Add("idProyecto", FieldType::Integer);
  d.Add("IdZona", FieldType::String, 10);
  d.Add("NombreZona", FieldType::String, 80);
  CamposNombresMinutos(d);
  for (const char* c :
       {"CostoTotal", "CostoLE", "CostoExclusivoIX", "CostoCompartidoIX", "CostoTotalIX"})
    d.Add(c, FieldType::Currency);
  CamposCocientes(d);
  kbmCostos.SetName("kbmCostos");
  // Groups the rows by zone and then by component. The report group on IdZona breaks when the zone
  // changes, so a zone with scattered rows would print in several pieces.
  kbmCostos.AddIndex("Costos", "idProyecto;idZona;idComponente");
  kbmCostos.SetIndexName("Costos");
  DefinirInforme();
  RepCostosIXZonasCompForm = this;
}

TRepCostosIXZonasCompForm::~TRepCostosIXZonasCompForm() {
  // A later form may have taken over the pointer; it is cleared only while it still names this
  // one.
  if (RepCostosIXZonasCompForm == this) RepCostosIXZonasCompForm = nullptr;
}

void TRepCostosIXZonasCompForm::AbrirTablas() {
  AbrirVacia(kbmCostos);
}

// Collects the distinct zones, computes their sums and writes them back to the table. With
// kbmZonas closed it does nothing, and GenerarInforme then goes on with an empty zone list.
void TRepCostosIXZonasCompForm::AcumularMinutosZonas(std::int32_t idProyecto) {
  if (!kbmZonas.Active()) return;
  std::vector<std::string> zonas;
  std::map<std::string, std::size_t> primera;
  {
    platform::DataSetWalk walk(kbmZonas);
    for (kbmZonas.First(); !kbmZonas.Eof(); kbmZonas.Next()) {
      const std::string zona = kbmZonas.FieldByName("idZona").AsString();
      // The map only tells whether a zone was met before. Rows A, A, B give zonas = {A, B}, so a
      // repeated zone is not summed twice.
      if (primera.emplace(zona, zonas.size()).second) zonas.push_back(zona);
    }
    walk.Finish();
  }
  const std::vector<TMinutosPar> minutos = LeerMinutos(idProyecto);
  const std::vector<TCapacidadIX> capacidades = LeerCapacidades(idProyecto);
  // The client:: prefix is needed because the method of the same name hides the free function. The
  // result runs parallel to zonas: total[i] holds the sums of zonas[i].
  const std::vector<TMinutosZona> total =
      client::AcumularMinutosZonas(zonas, minutos, ZonaDeCentral(), capacidades);
  // The sums of a zone are held on its first row.
  for (std::size_t i = 0; i < zonas.size(); ++i) {
    // Looks the row up by key, after the walk above has finished, since this moves the cursor of
    // the same table. A zone that is not found is skipped.
    if (!kbmZonas.FindKey({zonas[i]})) continue;
    kbmZonas.Edit();
    Asignar(kbmZonas, {{"CantMinutos", total[i].CantMinutos},
                       {"CantMinutosIX", total[i].CantMinutosIX},
                       {"Capacidad", total[i].Capacidad},
                       {"CapacidadIX", total[i].CapacidadIX}});
    kbmZonas.Post();
  }
}

void TRepCostosIXZonasCompForm::GenerarInforme() {
  Construir([this] {
    // Read once, so that minutes and costs come from the same project.
    const std::int32_t proyecto = def_.ProyectoActual;
    AcumularMinutosZonas(proyecto);
    const std::vector<TCostoZona> costos = LeerCostos(proyecto);
    AbrirVacia(kbmTotaLesZona);
    std::vector<TZonaReporte> zonas;
    if (kbmZonas.Active()) {
      platform::DataSetWalk walk(kbmZonas);
      std::string anterior;
      for (kbmZonas.First(); !kbmZonas.Eof(); kbmZonas.Next()) {
        TZonaReporte z;
        z.IdZona = kbmZonas.FieldByName("idZona").AsString();
        // Takes only the first row of a zone, the one that holds its sums; later rows of that zone
        // would add a second page entry without them. The empty() test keeps a first zone whose id
        // is blank, as anterior also starts blank.
        if (!zonas.empty() && z.IdZona == anterior) continue;
        anterior = z.IdZona;
        z.NombreZona = kbmZonas.FieldByName("NombreZona").AsString();
        z.Minutos.CantMinutos = kbmZonas.FieldByName("CantMinutos").AsFloat();
        z.Minutos.CantMinutosIX = kbmZonas.FieldByName("CantMinutosIX").AsFloat();
        z.Minutos.Capacidad = kbmZonas.FieldByName("Capacidad").AsFloat();
        z.Minutos.CapacidadIX = kbmZonas.FieldByName("CapacidadIX").AsFloat();
        zonas.push_back(std::move(z));
      }
      walk.Finish();
    }
    // Gives both the component rows and the totals by zone, so the two tables filled below come
    // from one calculation.
    const TInformeZonas informe = ArmarCostosZonas(zonas, costos);
    AbrirVacia(kbmCostos);
    for (const TFilaInformeZona& r : informe.Filas)
      kbmCostos.AppendRecord(
          Fila({{r.IdProyecto, r.IdZona, r.NombreZona},
                Nombres(r),
                Minutos(r),
                {r.CostoTotal, r.CostoLE, r.CostoExclusivoIX, r.CostoCompartidoIX, r.CostoTotalIX},
                Cocientes(r)}));
    kbmCostos.First();
    for (const TTotalCostos& t : informe.Totales)
      kbmTotaLesZona.AppendRecord({t.IdZona, t.CostoTotal, t.CostoTotalIX});
  });
}

// Runs once, from the constructor, after the fields of kbmCostos are defined. Band positions and
// widths share the unit of PageWidth.
void TRepCostosIXZonasCompForm::DefinirInforme() {
  platform::Report& r = ppReport1;
  r.SetPaper(platform::PaperSize::Letter);
  r.SetDataSet(&kbmCostos);
  const double w = r.PageWidth();

  Encabezado("Costos por Zonas", "Componentes", false, false);
  ReportBand& h = r.PageHeader();
  h.SetHeight(48);
  BloqueOperador(h, 20, false);
  // Each column as wide as its heading or its widest figure in bold: the network's totals of
  // cost and of local cost take 13 digits, those of interconnection 10, a cost per minute 6, a
  // cost per E1 9 (see the layout test).
  const double nombreAncho = 32;
  // The third value, X, stays 0 until Repartir places the column. The ten widths add up to 198.5,
  // or 230.5 with the name column, and what the page has beyond that is left for the gaps.
  TColumnaInforme total{"CostoTotal", kDinero, 0, 28};
  TColumnaInforme le{"CostoLE", kDinero, 0, 31.5};
  TColumnaInforme pLE{"PorcentajeLE", kPorciento, 0, 8.5};
  TColumnaInforme pIX{"PorcentajeIX", kPorciento, 0, 8.5};
  TColumnaInforme ix{"CostoTotalIX", kDinero, 0, 22};
  TColumnaInforme pct{"Porcentaje", kPorciento, 0, 8.5};
  TColumnaInforme exc{"CostoExclusivoIX", kDinero, 0, 25.5};
  TColumnaInforme com{"CostoCompartidoIX", kDinero, 0, 28.5};
  TColumnaInforme porMin{"CostoPorMinIX", kDinero, 0, 16.5};
  TColumnaInforme porCap{"CostoPorCapIX", kDinero, 0, 21};
  const double hueco = Repartir(nombreAncho, w - kMarco,
                                {&total, &le, &pLE, &pIX, &ix, &pct, &exc, &com, &porMin, &porCap});
  // Copied after Repartir on purpose: copies made earlier would keep X at 0 and print on top of
  // each other.
  const TColumnaInforme columnas[] = {total, le, pLE, pIX, ix, pct, exc, com, porMin, porCap};

  // The frame starts half a gap to the left of the first interconnection column and runs to the
  // right edge. It ends at 30 + 16 = 46, just above the rule at 46.5 and within the band height of
  // 48.
  const double ixDesde = ix.X - hueco / 2;
  h.AddFrame("I N T E R C O N E X I O N", {ixDesde, 30, w - ixDesde, 16},
             {7, true, Alignment::Center});
  h.AddLabel("Componente", {0, 40, nombreAncho, 4}, {7, true, Alignment::Left});
  Titulo(h, 36, total, "Costo Total Red");
  Titulo(h, 36, le, "Costo Local Extendida");
  Titulo(h, 36, pLE, "%", "LE");
  Titulo(h, 36, pIX, "%", "IX");
  Titulo(h, 36, ix, "Costo IX");
  Titulo(h, 36, pct, "%");
  Titulo(h, 36, exc, "Costos Exclusivos");
  Titulo(h, 36, com, "Costos Compartidos");
  Titulo(h, 36, porMin, "CostoAnual", "Por Minuto");
  Titulo(h, 36, porCap, "CostoAnual", "Por Capacidad");
  h.AddRule({0, 46.5, w, 0.6});

  platform::ReportGroup& zona = r.AddGroup("IdZona");
  zona.SetNewPage(true);
  zona.Header().SetHeight(6);
  zona.Header().AddField("IdZona", {0, 0, 24, 6}, {}, {9, true, Alignment::Left});
  zona.Header().AddField("NombreZona", {24, 0, 120, 6}, {}, {9, false, Alignment::Left});
  zona.Footer().SetHeight(7);
  zona.Footer().AddRule({total.X, 0.5, w - total.X, 0.3});
  // Costs per minute and per E1 can be added here because the components of one zone are divided
  // by the same minutes and capacity.
  for (const TColumnaInforme& c : {total, le, ix, pct, exc, com, porMin, porCap})
    zona.Footer().AddSum(c.Campo, {c.X, 1, c.Ancho, 5}, c.Formato, kSuma);
  // Shares are worked out from the summed costs, as those of the rows do not add up. Local costs
  // of 50 out of 100 and 30 out of 300 give 80 / 400 = 20 %, not 50 + 10.
  zona.Footer().AddComputed(Participacion("CostoLE", "CostoTotal"), {pLE.X, 1, pLE.Ancho, 5},
                            "%4.1f", kSuma);
  zona.Footer().AddComputed(Participacion("CostoTotalIX", "CostoTotal"), {pIX.X, 1, pIX.Ancho, 5},
                            "%4.1f", kSuma);

  Detalle(r.Detail(), 4, nombreAncho, columnas);

  ReportBand& s = r.Summary();
  s.SetHeight(8);
  s.AddRule({0, 0.5, w, 0.6});
  s.AddLabel("Total  Red", {0, 2, nombreAncho, 5}, kNombreSuma);
  // Leaves out Porcentaje and the costs per minute and per E1, which refer to one zone each. Zones
  // with 100 over 10 minutes and 100 over 100 minutes cost 10 and 1 per minute, but together 200 /
  // 110, about 1.8, not 11.
  for (const TColumnaInforme& c : {total, le, ix, exc, com})
    s.AddSum(c.Campo, {c.X, 2, c.Ancho, 5}, c.Formato, kSuma);
  s.AddComputed(Participacion("CostoLE", "CostoTotal"), {pLE.X, 2, pLE.Ancho, 5}, "%4.1f", kSuma);
  s.AddComputed(Participacion("CostoTotalIX", "CostoTotal"), {pIX.X, 2, pIX.Ancho, 5}, "%4.1f",
                kSuma);
}

}  // namespace client
