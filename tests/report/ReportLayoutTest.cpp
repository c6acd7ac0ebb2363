// The layout of a report's bands on pages, written out as one line per page: "PH(r)" the page
// header standing for row r, "G0h(r)" / "G0f(r)" the header and footer of the group of level 0
// standing for row r, "d(r)" the detail of row r and "S" the summary; "|" ends a page. The
// rows carry three group fields and a marker Tipo for the print-when bands.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/memtable/MemTable.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportLayout.h"

using namespace platform;

namespace {

struct Row {
  Row(std::string g1, std::string g2 = "", std::string g3 = "", std::string tipo = "")
      : G1(std::move(g1)), G2(std::move(g2)), G3(std::move(g3)), Tipo(std::move(tipo)) {}
  std::string G1, G2, G3, Tipo;
};

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& defs = table.GetFieldDefs();
    defs.Add("G1", FieldType::String, 10);
    defs.Add("G2", FieldType::String, 10);
    defs.Add("G3", FieldType::String, 10);
    defs.Add("Tipo", FieldType::String, 10);
    table.Open();
    pageHeader.SetHeight(20);
    detail.SetHeight(10);
    summary.SetHeight(10);
  }

  void Load(const std::vector<Row>& data) {
    for (const Row& r : data) table.AppendRecord({r.G1, r.G2, r.G3, r.Tipo});
    rows.Load(table);
  }

  ReportGroup& Group(const std::string& field, double header, double footer) {
    groups.push_back(std::make_unique<ReportGroup>(field));
    groups.back()->Header().SetHeight(header);
    groups.back()->Footer().SetHeight(footer);
    return *groups.back();
  }

  std::string Lay(double pageHeight) {
    ReportBands bands{&pageHeader, {}, &detail, &summary};
    std::map<const ReportBand*, std::string> names{
        {&pageHeader, "PH"}, {&detail, "d"}, {&summary, "S"}};
    for (std::size_t k = 0; k < groups.size(); ++k) {
      bands.Groups.push_back(groups[k].get());
      names[&groups[k]->Header()] = "G" + std::to_string(k) + "h";
      names[&groups[k]->Footer()] = "G" + std::to_string(k) + "f";
    }
    std::string out;
    for (const ReportPage& page : LayOutPages(rows, bands, pageHeight)) {
      for (const PlacedBand& b : page.Bands) {
        out += names.at(b.Band);
        if (b.Band != &summary) out += "(" + std::to_string(b.Row) + ")";
        out += " ";
      }
      out += "| ";
    }
    return out;
  }

  MemTable table;
  ReportRows rows;
  ReportBand pageHeader, detail, summary;
  std::vector<std::unique_ptr<ReportGroup>> groups;
};

}  // namespace

TEST_F(Layout, GroupsNestAndAnOuterChangeClosesTheInnerGroups) {
  Group("G1", 5, 5);
  Group("G2", 5, 5);
  Group("G3", 5, 5);
  // Rows 2 and 3 share G2 and G3, but G1 changes between them: every level closes.
  Load({{"A", "x", "p"}, {"A", "x", "p"}, {"A", "y", "p"}, {"B", "y", "p"}});
  EXPECT_EQ(Lay(1000),
            "PH(0) G0h(0) G1h(0) G2h(0) d(0) d(1) G2f(1) G1f(1) G1h(2) G2h(2) d(2) G2f(2) "
            "G1f(2) G0f(2) G0h(3) G1h(3) G2h(3) d(3) G2f(3) G1f(3) G0f(3) S | ");
}

TEST_F(Layout, BandsGoDownThePageUntilOneDoesNotFit) {
  Load({{"A"}, {"A"}, {"A"}, {"A"}, {"A"}, {"A"}, {"A"}, {"A"}});
  // The body holds 80: eight details fill it exactly; the summary starts the next page, whose
  // header stands for the last row.
  EXPECT_EQ(Lay(100), "PH(0) d(0) d(1) d(2) d(3) d(4) d(5) d(6) d(7) | PH(7) S | ");
  // A band taller than a page is printed from a page's top rather than looping.
  detail.SetHeight(500);
  EXPECT_EQ(Lay(100),
            "PH(0) d(0) | PH(1) d(1) | PH(2) d(2) | PH(3) d(3) | PH(4) d(4) | "
            "PH(5) d(5) | PH(6) d(6) | PH(7) d(7) | PH(7) S | ");
}

TEST_F(Layout, KeepTogetherMovesAGroupThatWouldFitOnAPageOfItsOwn) {
  ReportGroup& g = Group("G1", 10, 10);
  g.SetKeepTogether(true);
  // Page body 80: group A takes 10 + 2 x 10 + 10 = 40; group B takes 50 and would not fit in
  // the 40 left, so it starts page 2; group C (100) fits on no page and flows where it is.
  Load({{"A"}, {"A"}, {"B"}, {"B"}, {"B"}, {"C"}, {"C"}, {"C"}, {"C"}, {"C"}, {"C"}, {"C"}, {"C"}});
  EXPECT_EQ(Lay(100),
            "PH(0) G0h(0) d(0) d(1) G0f(1) | "
            "PH(2) G0h(2) d(2) d(3) d(4) G0f(4) G0h(5) d(5) d(6) | "
            "PH(7) d(7) d(8) d(9) d(10) d(11) d(12) G0f(12) S | ");
}

TEST_F(Layout, NewPageStartsEveryGroupButTheFirstAndHeadersReadTheirPagesFirstRow) {
  Group("G1", 5, 5).SetNewPage(true);
  Load({{"A"}, {"A"}, {"B"}, {"C"}});
  EXPECT_EQ(Lay(1000),
            "PH(0) G0h(0) d(0) d(1) G0f(1) | PH(2) G0h(2) d(2) G0f(2) | "
            "PH(3) G0h(3) d(3) G0f(3) S | ");
}

TEST_F(Layout, PrintWhenBandsPrintOnlyForTheirValueAndTakeNoRoomOtherwise) {
  ReportGroup& g1 = Group("G1", 10, 10);
  g1.SetKeepTogether(true);
  ReportGroup& g2 = Group("G2", 10, 10);
  g2.Header().SetPrintWhen("Tipo", "CAPEX");
  g2.Footer().SetPrintWhen("Tipo", "CAPEX");
  g2.SetKeepTogether(true);
  // The OPEX group is 10 + 4 x 10 + 10 = 60 without its hidden component bands (100 with
  // them): it fits exactly in the 60 left after the CAPEX group (10 + 10 + 10 + 10 + 10), so
  // it stays on the first page.
  Load({{"CAPEX", "01", "", "CAPEX"},
        {"OPEX", "0", "", "OPEX"},
        {"OPEX", "0", "", "OPEX"},
        {"OPEX", "1", "", "OPEX"},
        {"OPEX", "1", "", "OPEX"}});
  EXPECT_EQ(Lay(130),
            "PH(0) G0h(0) G1h(0) d(0) G1f(0) G0f(0) G0h(1) d(1) d(2) d(3) d(4) G0f(4) | "
            "PH(4) S | ");
}

TEST_F(Layout, NoRowsGiveOnePageWithTheHeaderAndTheSummary) {
  Group("G1", 10, 10);
  Load({});
  EXPECT_EQ(Lay(100), "PH(-1) S | ");
}

TEST_F(Layout, AGroupFieldTheRowsLackIsNamed) {
  Group("Zona", 10, 10);
  Load({{"A"}});
  try {
    Lay(100);
    FAIL() << "no error";
  } catch (const EReportError& e) {
    EXPECT_STREQ(e.what(), "El campo 'Zona' no está en los datos del informe.");
  }
}
