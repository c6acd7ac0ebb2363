// The parts the two service cost reports are built of.
#include "client/reports/PartesServicio.h"

#include "client/model/data/Campos.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/report/BandScope.h"

namespace client::servicio {

using platform::Alignment;
using platform::BandScope;
using platform::FieldType;
using platform::ReportBand;
using platform::TextStyle;
using platform::Value;

namespace {

// The type of the rows, the headings and the components' names.
const TextStyle kFila{7, false, Alignment::Right};
const TextStyle kNombre{7, false, Alignment::Left};
const TextStyle kTitulo{7, true, Alignment::Right};

}  // namespace

// The staged values of a service row: who it belongs to and its component, its minutes and E1,
// its costs per unit and shares.
std::vector<Value> Nombres(const TFilaServicio& r) {
  return {r.NombreProy, r.IdOperador, r.NombreOp, r.IdRed, r.NombreRed, r.IdComponente, r.Nombre};
}
std::vector<Value> Minutos(const TFilaServicio& r) {
  std::vector<Value> v(4);
  if (r.Minutos)
    v = {r.Minutos->CantMinutos, r.Minutos->CantMinutosIX, r.Minutos->Capacidad,
         r.Minutos->CapacidadIX};
  return v;
}
std::vector<Value> Cocientes(const TFilaServicio& r) {
  return {Opcional(r.CostoPorMinIX), Opcional(r.CostoPorCapIX), Opcional(r.Porcentaje),
          Opcional(r.PorcentajeLE), Opcional(r.PorcentajeIX)};
}
// The fields of those values.
void CamposNombresMinutos(platform::FieldDefs& d) {
  d.Add("NombreProy", FieldType::String, 50);
  d.Add("idOperador", FieldType::Integer);
  d.Add("NombreOp", FieldType::String, 100);
  d.Add("idRed", FieldType::Integer);
  d.Add("NombreRed", FieldType::String, 100);
  d.Add("idComponente", FieldType::String, 5);
  d.Add("Nombre", FieldType::String, 30);
  for (const char* c : {"NumTotalMinutos", "NumTotalMinutosIX", "NumTotalE1", "NumtotalE1ix"})
    d.Add(c, FieldType::Float);
}
void CamposCocientes(platform::FieldDefs& d) {
  for (const char* c : {"CostoPorMinIX", "CostoPorCapIX"}) d.Add(c, FieldType::Currency);
  for (const char* c : {"Porcentaje", "PorcentajeLE", "PorcentajeIX"}) d.Add(c, FieldType::Float);
}
// The values one after another.
std::vector<Value> Fila(std::initializer_list<std::vector<Value>> partes) {
  std::vector<Value> fila;
  for (const auto& p : partes) fila.insert(fila.end(), p.begin(), p.end());
  return fila;
}

// The computed share 100 x sum(part) / sum(whole) (0.0 over a zero whole).
platform::ComputeFn Participacion(const char* parte, const char* todo) {
  return [parte, todo](const BandScope& s) { return Value(s.Percent(parte, todo)); };
}

// Places the columns left to right between `desde` and `hasta`, each as wide as it says, with
// equal gaps before each of them (the last ends at `hasta`). Returns the gap.
double Repartir(double desde, double hasta, std::initializer_list<TColumnaInforme*> columnas) {
  double ocupado = 0;
  for (const TColumnaInforme* c : columnas) ocupado += c->Ancho;
  const double hueco = (hasta - desde - ocupado) / static_cast<double>(columnas.size());
  double x = desde;
  for (TColumnaInforme* c : columnas) {
    x += hueco;
    c->X = x;
    x += c->Ancho;
  }
  return hueco;
}

// The detail band: the component's name from `desde` to `hasta`, then each column's figure.
void Detalle(ReportBand& d, double desde, double hasta, std::span<const TColumnaInforme> columnas) {
  d.SetHeight(4.5);
  d.AddField("Nombre", {desde, 0, hasta - desde, 4.5}, {}, kNombre);
  for (const TColumnaInforme& c : columnas)
    d.AddField(c.Campo, {c.X, 0, c.Ancho, 4.5}, c.Formato, kFila);
}

// A heading of one or two lines, right-aligned over its column.
void Titulo(ReportBand& h, double y, const TColumnaInforme& c, const char* linea1,
            const char* linea2) {
  if (linea2 == nullptr) {
    h.AddLabel(linea1, {c.X, y + 4, c.Ancho, 4}, kTitulo);
  } else {
    h.AddLabel(linea1, {c.X, y, c.Ancho, 4}, kTitulo);
    h.AddLabel(linea2, {c.X, y + 4, c.Ancho, 4}, kTitulo);
  }
}

// The operator's block of the page header, read from the page's first row.
void BloqueOperador(ReportBand& h, double y, bool abonados) {
  const TextStyle negrita{8, true, Alignment::Left};
  const TextStyle derecha{8, false, Alignment::Right};
  h.AddLabel("Operador: ", {0, y, 18, 4.5}, negrita);
  h.AddField("NombreOp", {18, y, 80, 4.5});
  h.AddLabel("Red: ", {0, y + 4.5, 18, 4.5}, negrita);
  h.AddField("NombreRed", {18, y + 4.5, 80, 4.5});
  h.AddLabel("Minutos por año:", {100, y, 38, 4.5}, negrita);
  h.AddField("NumTotalMinutos", {138, y, 30, 4.5}, "#,#", derecha);
  h.AddLabel("Minutos de IX por año:", {100, y + 4.5, 38, 4.5}, negrita);
  h.AddField("NumTotalMinutosIX", {138, y + 4.5, 30, 4.5}, "#,#", derecha);
  h.AddLabel("E1s troncales de IX", {174, y, 38, 4.5}, negrita);
  h.AddField("NumtotalE1ix", {212, y, 24, 4.5}, "#,#", derecha);
  if (abonados) {
    h.AddLabel("Cantidad de Abonados:", {174, y + 4.5, 38, 4.5}, negrita);
    h.AddField("CantAbonados", {212, y + 4.5, 24, 4.5}, "#,#", derecha);
  }
}

}  // namespace client::servicio
