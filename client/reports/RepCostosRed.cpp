// The network cost reports: their queries, staged tables and layouts.
#include "client/reports/RepCostosRed.h"

#include <QVBoxLayout>

#include "client/model/data/Campos.h"
#include "client/model/data/ConsultasModelo.h"
#include "client/shell/DefDataX.h"
#include "platform/report/BandScope.h"
#include "platform/report/PieChart.h"

namespace client {

// Reads a project's investment and operating rows into plain structs, lets ArmarCostosRed turn
// them into report rows at the form's level of detail, and stages those in the memory table that
// ppReport1 prints. The layout is fixed in the constructor, before there is any data, so whatever
// depends on the results is looked up later through the table or through abonados_. The base class
// does the work for the three forms, which differ in the TDetalleRed they pass; the one by
// component also overrides Volcar and AbrirTablas to feed a second table and its chart. The
// queries are registered with def_ on construction and must be released before they are destroyed.
TRepCostosRedCompForm* RepCostosRedCompForm = nullptr;
TRepCostosRedSubcForm* RepCostosRedSubcForm = nullptr;
TRepCostosRedElemForm* RepCostosRedElemForm = nullptr;

// Networks are matched by operator as well as idRed, and subcomponents by their component too:
// joining on half a key could pair one cost row with several names and repeat its amount in the
// totals. The test CostoTotal<>0 also drops rows where the amount is null, since SQL does not
// treat that comparison as true.
const char* const kSqlInversionRed =
    "select a.idProyecto, p.Nombre as NombreProyecto, a.idOperador, o.Nombre, a.idRed, "
    "r.Descripcion as NombreRed, a.idComponente, c.Nombre as NombreComponente, "
    "a.idSubcomponente, s.Nombre as NombreSubComponente, a.idLineaInsumo, "
    "lin.Descripcion as NombreLineaInsumo, a.CantAbonados, a.CostoTotal, a.PagoAnual, "
    "a.CostoPorLinea from infoCAPEX a "
    "left outer join Proyectos p on (p.idProyecto=a.idProyecto) "
    "left outer join Operadores o on (o.idOperador=a.idOperador) "
    "left outer join Redes r on (r.idRed=a.idRed and r.idOperador=a.idOperador) "
    "left outer join Componentes c on (c.idComponente=a.idComponente) "
    "left outer join Subcomponentes s on (s.idSubcomponente=a.idSubcomponente and "
    "s.idComponente=a.idComponente) "
    "left outer join LineasELEM lin on (a.idLineaInsumo=lin.IdLinea) "
    "where a.idProyecto=:idProyecto and a.CostoTotal<>0 "
    "order by a.idProyecto, a.idOperador, a.idRed, a.idComponente, a.idSubcomponente, "
    "a.idLineaInsumo";

// Descripcion here is the account's, so the network's own Descripcion has to go out as NombreRed.
// The project, operator and network columns keep the aliases of the investment query because
// LeerIdentificacion reads both.
const char* const kSqlOperacionRed =
    "select a.idProyecto, p.Nombre as NombreProyecto, a.idOperador, o.Nombre, a.idRed, "
    "r.Descripcion as NombreRed, a.Codigo, c.Descripcion, a.CantAbonados, a.ValorAnual, "
    "a.CostoPorLinea from infoOPEX a "
    "left outer join Cuentas c on (c.Codigo=a.Codigo) "
    "left outer join Proyectos p on (p.idProyecto=a.idProyecto) "
    "left outer join Operadores o on (o.idOperador=a.idOperador) "
    "left outer join Redes r on (r.idRed=a.idRed and r.idOperador=a.idOperador) "
    "where a.idProyecto=:idProyecto and a.ValorAnual<>0 order by a.idProyecto, a.Codigo";

namespace {

using platform::Alignment;
using platform::BandScope;
using platform::FieldType;
using platform::ReportBand;
using platform::TextStyle;
using platform::Value;

// The order of the fields is a contract with VolcarFilas, which appends its 22 values by position.
// Insert or move a field in both places, or values land in the wrong columns.
void DefinirCampos(platform::MemTable& t, const char* nombre) {
  platform::FieldDefs& d = t.GetFieldDefs();
  d.Add("Grupo", FieldType::String, 10);
  d.Add("IdComponente", FieldType::String, 5);
  d.Add("IdSubcomponente", FieldType::String, 5);
  d.Add("idLineaInsumo", FieldType::String, 10);
  d.Add("Codigo", FieldType::String, 10);
  d.Add("NombreComponente", FieldType::String, 30);
  d.Add("NombreSubComponente", FieldType::String, 30);
  d.Add("NombreLineaInsumo", FieldType::String, 50);
  d.Add("Descripcion", FieldType::String, 50);
  d.Add("NombreProyecto", FieldType::String, 50);
  d.Add("IdProyecto", FieldType::Integer);
  d.Add("IdOperador", FieldType::Integer);
  d.Add("Nombre", FieldType::String, 100);
  d.Add("idRed", FieldType::Integer);
  d.Add("NombreRed", FieldType::String, 100);
  d.Add("CantAbonados", FieldType::Integer);
  // These become positions 17 to 19, and the shares in the next loop 20 to 22, in the same order:
  // investment, annual payment, cost per line.
  for (const char* c : {"CostoTotal", "PagoAnual", "CostoPorLinea"}) d.Add(c, FieldType::Currency);
  for (const char* c : {"PorcCostoTotal", "PorcPagoAnual", "PorcCostoPorLinea"})
    d.Add(c, FieldType::Float);
  t.SetName(nombre);
}

// Appends without emptying, so the caller must have opened and cleared the table first; otherwise
// a second run would add the same rows again.
void VolcarFilas(platform::MemTable& t, const std::vector<TFilaCostoRed>& filas) {
  for (const TFilaCostoRed& r : filas) {
    // Rows outside the investment group get a null CostoTotal instead of a zero, so that column
    // holds amounts for investment rows alone.
    const bool capex = r.Grupo == kGrupoCapex;
    t.AppendRecord({r.Grupo,
                    r.IdComponente,
                    r.IdSubcomponente,
                    r.IdLineaInsumo,
                    r.Codigo,
                    r.NombreComponente,
                    r.NombreSubComponente,
                    r.NombreLineaInsumo,
                    r.Descripcion,
                    r.Id.NombreProyecto,
                    r.Id.IdProyecto,
                    r.Id.IdOperador,
                    r.Id.Nombre,
                    r.Id.IdRed,
                    r.Id.NombreRed,
                    r.CantAbonados,
                    capex ? Value(r.CostoTotal) : Value(),
                    r.PagoAnual,
                    r.CostoPorLinea,
                    r.PorcCostoTotal,
                    r.PorcPagoAnual,
                    r.PorcCostoPorLinea});
  }
  // Rewinds, so a reader starts at the first row and not where the appends left the cursor.
  t.First();
}

// Works on either query because both select these six aliases; renaming one in a statement breaks
// the read here.
TIdentificacion LeerIdentificacion(const platform::DataSet& q) {
  TIdentificacion id;
  id.IdProyecto = static_cast<std::int32_t>(Entero(q, "idProyecto"));
  id.NombreProyecto = Texto(q, "NombreProyecto");
  id.IdOperador = static_cast<std::int32_t>(Entero(q, "idOperador"));
  id.Nombre = Texto(q, "Nombre");
  id.IdRed = static_cast<std::int32_t>(Entero(q, "idRed"));
  id.NombreRed = Texto(q, "NombreRed");
  return id;
}

// The six figures: value and share of the investment, the annual payment and the cost per line.
constexpr TColumnaInforme kColumnas[] = {
    {"CostoTotal", "$#,#", 88, 40},     {"PorcCostoTotal", "##0.##%", 128, 18},
    {"PagoAnual", "$#,#", 148, 40},     {"PorcPagoAnual", "##0.##%", 188, 18},
    {"CostoPorLinea", "$#,#", 208, 32}, {"PorcCostoPorLinea", "##0.##%", 240, 18},
};

// Takes position and width from kColumnas, as the detail band does, which keeps subtotals exactly
// under the figures they add. Shares are summed like amounts: they are parts of one network total,
// so rows of 25 % and 15 % give a subtotal of 40 %.
void Sumas(ReportBand& band, double alto, const TextStyle& estilo) {
  for (const TColumnaInforme& c : kColumnas)
    band.AddSum(c.Campo, {c.X, 0, c.Ancho, alto}, c.Formato, estilo);
}

// Any group other than kGrupoCapex is titled as operating costs, so a third group would need its
// own case. The group footer reuses the text, giving for example "Total CAPITAL".
Value CaptionGrupo(const BandScope& s) {
  return Value(s.Field("Grupo").ToString() == kGrupoCapex ? "CAPITAL" : "COSTOS DE OPERACION");
}

}  // namespace

// detalle_ is set in the initialiser list because DefinirInforme, called last, chooses the groups
// and the indent from it.
TRepCostosRedForm::TRepCostosRedForm(TDefDataX& def, TDetalleRed detalle,
                                     const std::string& caption, const std::string& confirmacion,
                                     const std::string& titulo, const std::string& subtitulo,
                                     QWidget* parent)
    : TRepCostosForm(def, caption, confirmacion, parent), detalle_(detalle) {
  DefinirConsultaModelo(def, qryInfoCA, "qryInfoCA", kSqlInversionRed);
  DefinirConsultaModelo(def, qryInfoOpex, "qryInfoOpex", kSqlOperacionRed);
  DefinirCampos(CostosRed, "CostosRed");
  DefinirInforme(titulo, subtitulo);
}

// The body runs before the members are destroyed, so def_ lets go of the queries while they still
// exist.
TRepCostosRedForm::~TRepCostosRedForm() {
  def_.Soltar(qryInfoCA);
  def_.Soltar(qryInfoOpex);
}

void TRepCostosRedForm::AbrirTablas() {
  AbrirVacia(CostosRed);
}

// Both queries are read completely before anything is computed, since ArmarCostosRed needs the two
// lists together to relate rows to the network's totals. If a read throws, nothing has been staged
// and the table stays empty.
void TRepCostosRedForm::GenerarInforme() {
  Construir([this] {
    // Activation has already emptied the table, but this method is public: clearing again keeps a
    // direct call from doubling the rows.
    AbrirVacia(CostosRed);
    const std::int32_t proyecto = def_.ProyectoActual;
    AbrirConProyecto(qryInfoCA, proyecto);
    AbrirConProyecto(qryInfoOpex, proyecto);
    std::vector<TFilaInversion> inversion;
    for (qryInfoCA.First(); !qryInfoCA.Eof(); qryInfoCA.Next()) {
      TFilaInversion f;
      f.Id = LeerIdentificacion(qryInfoCA);
      f.IdComponente = Texto(qryInfoCA, "idComponente");
      f.NombreComponente = Texto(qryInfoCA, "NombreComponente");
      f.IdSubcomponente = Texto(qryInfoCA, "idSubcomponente");
      f.NombreSubComponente = Texto(qryInfoCA, "NombreSubComponente");
      f.IdLineaInsumo = Texto(qryInfoCA, "idLineaInsumo");
      f.NombreLineaInsumo = Texto(qryInfoCA, "NombreLineaInsumo");
      f.CantAbonados = Entero(qryInfoCA, "CantAbonados");
      f.CostoTotal = Moneda(qryInfoCA, "CostoTotal");
      f.PagoAnual = Moneda(qryInfoCA, "PagoAnual");
      f.CostoPorLinea = Moneda(qryInfoCA, "CostoPorLinea");
      inversion.push_back(std::move(f));
    }
    // Operating rows carry an account code and description in place of the component, subcomponent
    // and line, and their amount comes from ValorAnual.
    std::vector<TFilaOperacion> operacion;
    for (qryInfoOpex.First(); !qryInfoOpex.Eof(); qryInfoOpex.Next()) {
      TFilaOperacion f;
      f.Id = LeerIdentificacion(qryInfoOpex);
      f.Codigo = Texto(qryInfoOpex, "Codigo");
      f.Descripcion = Texto(qryInfoOpex, "Descripcion");
      f.CantAbonados = Entero(qryInfoOpex, "CantAbonados");
      f.ValorAnual = Moneda(qryInfoOpex, "ValorAnual");
      f.CostoPorLinea = Moneda(qryInfoOpex, "CostoPorLinea");
      operacion.push_back(std::move(f));
    }
    // Everything needed is already copied into the vectors, so the result sets can go before the
    // rows are computed.
    qryInfoCA.Close();
    qryInfoOpex.Close();
    // Volcar is virtual: in the form by component this call also fills the chart's table.
    Volcar(ArmarCostosRed(detalle_, inversion, operacion));
  });
}

// The subscriber count is kept in a member because the layout, built long before, reads it from
// there when the parameter block is printed.
void TRepCostosRedForm::Volcar(const TInformeRed& informe) {
  abonados_ = informe.Abonados;
  VolcarFilas(CostosRed, informe.Filas);
}

// Groups are added from the outermost inwards: Grupo, then IdComponente, then IdSubcomponente, as
// far as detalle_ asks. Texts live in the first 88 mm and figures start at 88, so a wider name
// column means moving kColumnas too.
void TRepCostosRedForm::DefinirInforme(const std::string& titulo, const std::string& subtitulo) {
  platform::Report& r = ppReport1;
  r.SetPaper(platform::PaperSize::Letter);
  r.SetDataSet(&CostosRed);
  const double w = r.PageWidth();
  const TextStyle negrita{8, true, Alignment::Left};
  const TextStyle derecha{8, false, Alignment::Right};
  const TextStyle negritaDerecha{8, true, Alignment::Right};

  Encabezado(titulo, subtitulo, true, true);
  ReportBand& h = r.PageHeader();
  h.SetHeight(32);
  // Parallel to kColumnas: the loop runs over the columns and indexes this array, so a new column
  // needs a heading here or the read goes past the end.
  const char* titulos[] = {"Valor Inversión", "%", "Anualidad", "%", "Costo Por Línea", "%"};
  for (std::size_t i = 0; i < std::size(kColumnas); ++i)
    h.AddLabel(titulos[i], {kColumnas[i].X, 24, kColumnas[i].Ancho, 5}, negritaDerecha);
  h.AddRule({0, 30, w, 0.6});

  platform::ReportGroup& grupo = r.AddGroup("Grupo");
  grupo.SetKeepTogether(true);
  grupo.Header().SetHeight(6);
  grupo.Header().AddComputed(CaptionGrupo, {0, 0, 88, 6}, {}, {9, true, Alignment::Left});
  grupo.Footer().SetHeight(7);
  grupo.Footer().AddComputed(
      [](const BandScope& s) { return Value("Total " + CaptionGrupo(s).ToString()); },
      {0, 0, 88, 5}, {}, negrita);
  Sumas(grupo.Footer(), 5, negritaDerecha);

  // Indent of the detail text, 4 mm deeper for each group level added below: 4 by component, 8 by
  // subcomponent, 12 by element.
  double sangria = 4;
  if (detalle_ != TDetalleRed::Componente) {
    platform::ReportGroup& comp = r.AddGroup("IdComponente");
    comp.SetKeepTogether(true);
    comp.Header().SetHeight(5);
    // Operating rows have no component, so without this condition they would print a heading with
    // an empty name; the footers and the subcomponent group carry the same condition.
    comp.Header().SetPrintWhen("Grupo", kGrupoCapex);
    comp.Header().AddField("NombreComponente", {4, 0, 84, 5}, {}, negrita);
    comp.Footer().SetHeight(5);
    comp.Footer().SetPrintWhen("Grupo", kGrupoCapex);
    comp.Footer().AddLabel("Total", {4, 0, 10, 5}, negrita);
    comp.Footer().AddField("NombreComponente", {14, 0, 74, 5}, {}, negrita);
    Sumas(comp.Footer(), 5, negritaDerecha);
    sangria = 8;
  }
  // Not needed by subcomponent, where the subcomponents are the detail rows themselves.
  if (detalle_ == TDetalleRed::Elemento) {
    platform::ReportGroup& sub = r.AddGroup("IdSubcomponente");
    sub.SetKeepTogether(true);
    sub.Header().SetHeight(5);
    sub.Header().SetPrintWhen("Grupo", kGrupoCapex);
    sub.Header().AddField("NombreSubComponente", {8, 0, 80, 5});
    sub.Footer().SetHeight(5);
    sub.Footer().SetPrintWhen("Grupo", kGrupoCapex);
    Sumas(sub.Footer(), 5, derecha);
    sangria = 12;
  }

  ReportBand& d = r.Detail();
  d.SetHeight(4.5);
  // The width shrinks as the indent grows, so the text ends at 88 mm whatever the level: by
  // element, 12 + 76.
  d.AddField("Descripcion", {sangria, 0, 88 - sangria, 4.5});
  for (const TColumnaInforme& c : kColumnas) {
    platform::ReportElement& e = d.AddField(c.Campo, {c.X, 0, c.Ancho, 4.5}, c.Formato, derecha);
    // Operating rows have no investment, so its two columns stay blank there; a zero in the other
    // four is still printed.
    e.BlankWhenZero =
        std::string(c.Campo) == "CostoTotal" || std::string(c.Campo) == "PorcCostoTotal";
  }

  ReportBand& s = r.Summary();
  s.SetHeight(40);
  s.AddRule({0, 0.5, w, 0.3});
  s.AddLabel("Total  Red", {0, 1, 88, 5}, negrita);
  // Same columns as Sumas but 1 mm down, to clear the rule above. These sums run over both groups,
  // investment and operation.
  for (const TColumnaInforme& c : kColumnas)
    s.AddSum(c.Campo, {c.X, 1, c.Ancho, 5}, c.Formato, negritaDerecha);
  const bool completo = detalle_ == TDetalleRed::Componente;
  // The count is passed as a function because this runs in the constructor, when abonados_ is
  // still 0; a plain value would print that 0.
  Parametros(s, 9, completo, [this] { return abonados_; });
}

TRepCostosRedCompForm::TRepCostosRedCompForm(TDefDataX& def, QWidget* parent)
    : TRepCostosRedForm(def, TDetalleRed::Componente, "Costo de Red por Componentes",
                        "¿Desea generar informe de Costo de Red por Componentes?", "Costo de Red",
                        "Componentes", parent) {
  // Given the same fields as CostosRed so that VolcarFilas can fill either table.
  DefinirCampos(CostosRedCapex, "CostosRedCapex");
  // The form is the chart's Qt parent and deletes it, so there is no delete in the destructor.
  DBChart1 = new platform::PieChart(this);
  DBChart1->SetTitle("Costo de Red");
  DBChart1->SetDataSet(&CostosRedCapex);
  DBChart1->SetLabelField("NombreComponente");
  DBChart1->SetValueField("CostoTotal");
  DBChart1->setMinimumSize(520, 320);
  Cuerpo()->addWidget(DBChart1);
  resize(640, 460);
  RepCostosRedCompForm = this;
}

// The chart is destroyed by the QWidget base, after the member CostosRedCapex is gone, so it is
// detached from the table first. The global pointer is cleared only if it still names this form,
// which keeps a newer instance reachable.
TRepCostosRedCompForm::~TRepCostosRedCompForm() {
  DBChart1->SetDataSet(nullptr);
  if (RepCostosRedCompForm == this) RepCostosRedCompForm = nullptr;
}

void TRepCostosRedCompForm::AbrirTablas() {
  TRepCostosRedForm::AbrirTablas();
  AbrirVacia(CostosRedCapex);
}

// GenerarInforme clears CostosRed alone, so the chart's table is emptied here. Refresh comes last,
// once the rows it draws are in place.
void TRepCostosRedCompForm::Volcar(const TInformeRed& informe) {
  AbrirVacia(CostosRedCapex);
  VolcarFilas(CostosRedCapex, informe.Capex);
  TRepCostosRedForm::Volcar(informe);
  DBChart1->Refresh();
}

TRepCostosRedSubcForm::TRepCostosRedSubcForm(TDefDataX& def, QWidget* parent)
    : TRepCostosRedForm(def, TDetalleRed::Subcomponente, "Costo de Red por Subcomponentes",
                        "¿Desea generar informe de Costo de Red por Subcomponentes?",
                        "Costo de Red", "Subcomponentes", parent) {
  RepCostosRedSubcForm = this;
}

// Leaves the pointer alone when a later form of this class has taken it over.
TRepCostosRedSubcForm::~TRepCostosRedSubcForm() {
  if (RepCostosRedSubcForm == this) RepCostosRedSubcForm = nullptr;
}

TRepCostosRedElemForm::TRepCostosRedElemForm(TDefDataX& def, QWidget* parent)
    : TRepCostosRedForm(def, TDetalleRed::Elemento, "Costos de Red por Elemento",
                        "¿Desea generar informe de Costo de Red por Elementos?", "Costo de la Red",
                        "Elementos", parent) {
  RepCostosRedElemForm = this;
}

TRepCostosRedElemForm::~TRepCostosRedElemForm() {
  if (RepCostosRedElemForm == this) RepCostosRedElemForm = nullptr;
}

}  // namespace client
