// The parts the two service cost reports (RepCostosZonas.h, RepCostosServicio.h) are built of:
// the staged values and fields their rows share, and the pieces of their layouts. The two print
// their tables in 7 points, so that the network's totals (13 digits ten times the sample operator
// over) and the headings fit side by side on the page.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "client/reports/InformesCosto.h"
#include "client/reports/RepCostosForm.h"
#include "platform/report/Report.h"

namespace platform {
class FieldDefs;
}

namespace client::servicio {

inline constexpr const char* kDinero = "$#,#";
inline constexpr const char* kPorciento = "##0.0";

// The type of the sums and of the totals' label.
inline const platform::TextStyle kSuma{7, true, platform::Alignment::Right};
inline const platform::TextStyle kNombreSuma{7, true, platform::Alignment::Left};

// What the last column keeps free before the page's right edge, where a frame may stand.
inline constexpr double kMarco = 1.5;

// The staged values of a service row: who it belongs to and its component, its minutes and E1,
// its costs per unit and shares.
std::vector<platform::Value> Nombres(const TFilaServicio& r);
std::vector<platform::Value> Minutos(const TFilaServicio& r);
std::vector<platform::Value> Cocientes(const TFilaServicio& r);
// The fields of those values.
void CamposNombresMinutos(platform::FieldDefs& d);
void CamposCocientes(platform::FieldDefs& d);
// The values one after another.
std::vector<platform::Value> Fila(std::initializer_list<std::vector<platform::Value>> partes);

// The computed share 100 x sum(part) / sum(whole) (0.0 over a zero whole). Both names must
// outlive the layout.
platform::ComputeFn Participacion(const char* parte, const char* todo);

// Places the columns left to right between `desde` and `hasta`, each as wide as it says, with
// equal gaps before each of them (the last ends at `hasta`). Returns the gap.
double Repartir(double desde, double hasta, std::initializer_list<TColumnaInforme*> columnas);

// The detail band: the component's name from `desde` to `hasta`, then each column's figure.
void Detalle(platform::ReportBand& d, double desde, double hasta,
             std::span<const TColumnaInforme> columnas);

// A heading of one or two lines, right-aligned over its column.
void Titulo(platform::ReportBand& h, double y, const TColumnaInforme& c, const char* linea1,
            const char* linea2 = nullptr);

// The operator's block of the page header, read from the page's first row; with the count of
// subscribers when `abonados`.
void BloqueOperador(platform::ReportBand& h, double y, bool abonados);

}  // namespace client::servicio
