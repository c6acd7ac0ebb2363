// The layout runs in two passes: the first lists every band in print order with its rows and
// its height (0 when it does not print), and for each group header where its group's footer
// is; the second walks the list down the pages. Sums of heights over the list (a prefix sum)
// give a group's whole height in one subtraction, so keeping together costs nothing per row.
#include "platform/report/ReportLayout.h"

#include "platform/report/ReportError.h"

namespace platform {

namespace {

// Heights are compared with this much slack, so that bands adding up to the page exactly fit.
constexpr double kSlack = 1e-6;

struct Entry {
  const ReportBand* Band;
  int Row, First, Last;
  double Height;
  int Level = -1;  // a group header: its group's level
  int End = -1;    // a group header: the index of its footer's entry
};

class BandList {
 public:
  BandList(const ReportRows& rows) : rows_(rows) {}

  // The band's height when it prints for the row, else 0.
  double HeightFor(const ReportBand& band, int row) const {
    if (band.Height() <= 0) return 0;
    if (band.PrintWhenField().empty()) return band.Height();
    if (row < 0) return 0;
    const int column = rows_.ColumnOf(band.PrintWhenField());
    return CompareValues(rows_.At(row, column), band.PrintWhenValue()) == 0 ? band.Height() : 0;
  }

  std::size_t Add(const ReportBand& band, int row, int first, int last) {
    entries_.push_back({&band, row, first, last, HeightFor(band, row)});
    return entries_.size() - 1;
  }

  std::vector<Entry>& Entries() { return entries_; }

 private:
  const ReportRows& rows_;
  std::vector<Entry> entries_;
};

}  // namespace

std::vector<ReportPage> LayOutPages(const ReportRows& rows, const ReportBands& bands,
                                    double pageHeight) {
  const int levels = static_cast<int>(bands.Groups.size());
  std::vector<int> columns;
  for (const ReportGroup* g : bands.Groups) columns.push_back(rows.ColumnOf(g->FieldName()));
  const int n = rows.Count();
  // The outermost level whose value changes between row r - 1 and row r (levels when none).
  auto breakLevel = [&](int r) {
    for (int k = 0; k < levels; ++k)
      if (CompareValues(rows.At(r - 1, columns[k]), rows.At(r, columns[k])) != 0) return k;
    return levels;
  };

  BandList list(rows);
  std::vector<std::size_t> openHeaders(static_cast<std::size_t>(levels));
  std::vector<int> groupFirst(static_cast<std::size_t>(levels));
  int next = n > 0 ? 0 : levels;  // breakLevel of the row about to be listed
  for (int r = 0; r < n; ++r) {
    const int starts = next;
    for (int k = starts; k < levels; ++k) {
      const ReportGroup& g = *bands.Groups[static_cast<std::size_t>(k)];
      openHeaders[static_cast<std::size_t>(k)] = list.Add(g.Header(), r, r, r);
      list.Entries()[openHeaders[static_cast<std::size_t>(k)]].Level = k;
      groupFirst[static_cast<std::size_t>(k)] = r;
    }
    list.Add(*bands.Detail, r, r, r);
    next = r + 1 < n ? breakLevel(r + 1) : 0;
    for (int k = levels - 1; k >= next; --k) {
      const ReportGroup& g = *bands.Groups[static_cast<std::size_t>(k)];
      const int first = groupFirst[static_cast<std::size_t>(k)];
      const std::size_t footer = list.Add(g.Footer(), r, first, r);
      Entry& header = list.Entries()[openHeaders[static_cast<std::size_t>(k)]];
      header.Last = r;
      header.End = static_cast<int>(footer);
    }
  }
  list.Add(*bands.Summary, n - 1, 0, n - 1);

  std::vector<Entry>& entries = list.Entries();
  std::vector<double> before(entries.size() + 1, 0);  // height of the entries before each
  for (std::size_t i = 0; i < entries.size(); ++i) before[i + 1] = before[i] + entries[i].Height;

  const double headerHeight = bands.PageHeader->Height() > 0 ? bands.PageHeader->Height() : 0;
  const double bodyHeight = pageHeight - headerHeight;
  std::vector<ReportPage> pages(1);
  double y = headerHeight;
  bool bodyUsed = false;
  auto newPage = [&] {
    pages.emplace_back();
    y = headerHeight;
    bodyUsed = false;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.Level >= 0 && bodyUsed) {
      const ReportGroup& g = *bands.Groups[static_cast<std::size_t>(e.Level)];
      const double whole = before[static_cast<std::size_t>(e.End) + 1] - before[i];
      if (g.NewPage() ||
          (g.KeepTogether() && y + whole > pageHeight + kSlack && whole <= bodyHeight + kSlack))
        newPage();
    }
    if (e.Height <= 0) continue;
    if (y + e.Height > pageHeight + kSlack && bodyUsed) newPage();
    pages.back().Bands.push_back({e.Band, y, e.Row, e.First, e.Last});
    y += e.Height;
    bodyUsed = true;
  }

  // Each page's header stands for the first row printed on the page.
  int lastRow = n > 0 ? 0 : -1;
  for (ReportPage& page : pages) {
    const int row = page.Bands.empty() ? lastRow : page.Bands.front().Row;
    page.Bands.insert(page.Bands.begin(), {bands.PageHeader, 0, row, row, row});
    lastRow = page.Bands.back().Row;
  }
  return pages;
}

}  // namespace platform
