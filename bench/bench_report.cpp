// A cost report over about 5,000 detail rows: the network's cost by element, with its three
// nested groups (kept together, the inner two printed only for investment rows), sums in every
// footer and the summary, shares computed from sums and the page header on every page. Each
// size runs in its own child process (this program started with --run), so its peak memory is
// its own. Printed per size: the time to prepare (read the rows, lay out the pages), to render
// the pages into a PDF, and the rise of the peak memory over the resident size before the
// report was made (the staged table is the test data, not the report's). There is no peer
// program to compare with: the figures are absolute. The rounds of a size must lay out the same
// number of pages (otherwise a line says CHECK FAILED, and the program exits with 1).
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/memtable/MemTable.h"
#include "platform/report/BandScope.h"
#include "platform/report/Report.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Rows like the ones the element report stages: 6 components x 8 subcomponents of investment
// lines, then 40 operating accounts.
void Fill(MemTable& t, long rows) {
  auto& d = t.GetFieldDefs();
  for (const char* name : {"Grupo", "IdComponente", "IdSubcomponente"})
    d.Add(name, FieldType::String, 10);
  for (const char* name : {"NombreComponente", "NombreSubComponente", "Descripcion"})
    d.Add(name, FieldType::String, 60);
  for (const char* name : {"CostoTotal", "PagoAnual", "CostoPorLinea"})
    d.Add(name, FieldType::Currency);
  for (const char* name : {"PorcCostoTotal", "PorcPagoAnual", "PorcCostoPorLinea"})
    d.Add(name, FieldType::Float);
  t.Open();
  const long capex = rows - 40;
  for (long i = 0; i < rows; ++i) {
    const bool inv = i < capex;
    const long comp = inv ? i * 6 / capex : 0, sub = inv ? i * 48 / capex : 0;
    const double cost = inv ? 1000.0 + static_cast<double>(i % 997) * 13.25 : 0;
    t.AppendRecord({inv ? "CAPEX" : "OPEX", "0" + std::to_string(comp), std::to_string(sub),
                    inv ? "Componente " + std::to_string(comp) : "",
                    inv ? "Subcomponente " + std::to_string(sub) : "",
                    "Línea de insumo " + std::to_string(i), Currency::FromDouble(cost),
                    Currency::FromDouble(cost / 8), Currency::FromDouble(cost / 8000), cost / 1e5,
                    cost / 8e5, cost / 8e8});
  }
}

void Define(Report& r, MemTable& t) {
  r.SetDataSet(&t);
  const double w = r.PageWidth();
  const TextStyle bold{8, true, Alignment::Left}, right{8, false, Alignment::Right};
  const char* money[] = {"CostoTotal", "PagoAnual", "CostoPorLinea"};
  const char* shares[] = {"PorcCostoTotal", "PorcPagoAnual", "PorcCostoPorLinea"};
  auto columns = [&](ReportBand& b, bool sums, const TextStyle& style) {
    for (int c = 0; c < 3; ++c) {
      const QRectF m{100.0 + c * 52, 0, 32, 4.5}, s{134.0 + c * 52, 0, 16, 4.5};
      if (sums) {
        b.AddSum(money[c], m, "$#,#", style);
        b.AddSum(shares[c], s, "##0.##%", style);
      } else {
        b.AddField(money[c], m, "$#,#", style).BlankWhenZero = true;
        b.AddField(shares[c], s, "##0.##%", style).BlankWhenZero = true;
      }
    }
  };
  ReportBand& h = r.PageHeader();
  h.SetHeight(30);
  QImage logo(120, 60, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  h.AddImage(logo, {0, 0, 30, 15});
  h.AddLabel("Costo de la Red", {40, 5, w - 80, 6}, {12, true, Alignment::Center});
  h.AddComputed([](const BandScope& s) { return Value(s.PrintDate()); }, {w - 40, 0, 40, 5},
                "dd/mmm/yyyy");
  h.AddField("NombreComponente", {w - 40, 6, 40, 5});
  h.AddRule({0, 29, w, 0.6});
  ReportGroup& g = r.AddGroup("Grupo");
  g.SetKeepTogether(true);
  g.Header().SetHeight(6);
  g.Header().AddField("Grupo", {0, 0, 90, 6}, {}, bold);
  g.Footer().SetHeight(6);
  g.Footer().AddLabel("Total", {0, 0, 20, 6}, bold);
  columns(g.Footer(), true, right);
  for (const char* field : {"IdComponente", "IdSubcomponente"}) {
    ReportGroup& inner = r.AddGroup(field);
    inner.SetKeepTogether(true);
    for (ReportBand* b : {&inner.Header(), &inner.Footer()}) {
      b->SetHeight(5);
      b->SetPrintWhen("Grupo", "CAPEX");
    }
    inner.Header().AddField("NombreSubComponente", {4, 0, 90, 5}, {}, bold);
    columns(inner.Footer(), true, right);
  }
  r.Detail().SetHeight(4.5);
  r.Detail().AddField("Descripcion", {8, 0, 90, 4.5});
  columns(r.Detail(), false, right);
  r.Summary().SetHeight(12);
  r.Summary().AddLabel("Total  Red", {0, 0, 40, 6}, bold);
  columns(r.Summary(), true, right);
  r.Summary().AddComputed(
      [](const BandScope& s) { return Value(s.Percent("PagoAnual", "CostoTotal")); }, {0, 6, 20, 6},
      "%4.1f", right);
}

// One run: prints "rows pages prepare_ms render_ms pdf_bytes peak_rise_kib" on stdout.
int RunOnce(long rows, const std::string& pdf) {
  int argc = 1;
  char name[] = "bench_report";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  MemTable table;
  Fill(table, rows);
  const long before = bench::StatusKb("VmRSS:");
  std::vector<double> prepare, render;
  int pages[3] = {};
  for (int round = 0; round < 3; ++round) {
    Report report;
    Define(report, table);
    auto start = bench::Clock::now();
    pages[round] = report.Prepare();
    prepare.push_back(bench::Since(start));
    QFile file(QString::fromStdString(pdf));
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QPdfWriter writer(&file);
    start = bench::Clock::now();
    report.Render(writer);
    render.push_back(bench::Since(start));
  }
  std::sort(prepare.begin(), prepare.end());
  std::sort(render.begin(), render.end());
  std::printf("%ld %.2f %.2f %ld %ld %d %d %d\n", rows, prepare[1], render[1],
              static_cast<long>(fs::file_size(pdf)), bench::PeakMemoryKiB() - before, pages[0],
              pages[1], pages[2]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--run") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return RunOnce(std::atol(argv[2]), argv[3]);
  }
  const std::string work = bench::MakeRunFolder("benchreport");
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string pdf = (fs::path(work) / "informe.pdf").string();
  std::printf("%-28s %6s %6s %12s %11s %11s %14s\n", "report (median of 3)", "rows", "pages",
              "prepare ms", "render ms", "PDF KiB", "peak rise KiB");
  for (long rows : {500L, 5000L}) {
    const std::string command = self + " --run " + std::to_string(rows) + " " + pdf;
    FILE* child = popen(command.c_str(), "r");
    if (!child) return 1;
    long r = 0, bytes = 0, rise = 0;
    std::vector<int> pages(3);
    double prep = 0, rend = 0;
    const int read = std::fscanf(child, "%ld %lf %lf %ld %ld %d %d %d", &r, &prep, &rend, &bytes,
                                 &rise, &pages[0], &pages[1], &pages[2]);
    const std::string line = "cost by element " + std::to_string(rows) + " rows";
    if (pclose(child) != 0 || read != 8) {
      bench::CheckFailed(line, "the run failed");
      continue;
    }
    bench::CheckRuns(line + " pages", pages);
    std::printf("%-28s %6ld %6d %12.1f %11.1f %11ld %14ld\n", "cost by element, 3 groups", r,
                pages[0], prep, rend, bytes / 1024, rise);
  }
  fs::remove_all(work);
  return bench::CheckStatus();
}
