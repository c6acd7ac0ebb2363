// The sample operator: the builder loads it on request, every table holds the rows its SQL
// inserts, and the data reaches the branches of the calculation it is there for (the exchange
// classes and hierarchy with two zones, the network types, wall networks, a tree of fibre and
// radio links to the capital, managed switching equipment with the bed function). Its workbooks
// read back with xlrd to the rows the generating script means, and each template format's
// titles are its template's fields in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TablePassword.h"
#include "db/builder/ImportTemplates.h"
#include "db/builder/InstallationBuilder.h"
#include "db/builder/SqlScript.h"
#include "engine/storage/Engine.h"
#include "tests/db/DbSqlFiles.h"
#include "tests/sql/SqlExecSupport.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class SampleOperatorTest : public sqltest::ExecFixture {
 protected:
  static void SetUpTestSuite() {
    root_ = std::make_unique<test::ScratchFolder>();
    db::BuildOptions options;
    options.Sources = test::DbDir();
    options.Installation = fs::path(root_->Path()) / "Instalacion";
    options.Sample = true;
    db::BuildInstallation(options);
    FinalizeEngine();
  }
  static void TearDownTestSuite() { root_.reset(); }

  void SetUp() override {
    ExecFixture::SetUp();
    session->AddPassword(common::kTablePassword);
    def = session->OpenDirectory("Def", *root_ / "Instalacion");
  }
  void TearDown() override {
    statement.reset();
    ExecFixture::TearDown();
  }
  std::vector<std::string> Query(const std::string& sql) {
    statement = std::make_unique<TQueryStatement>(*def);
    statement->Prepare(sql);
    TDataCursor* cursor = statement->Execute(0, nullptr, nullptr, false);
    return cursor == nullptr ? std::vector<std::string>{} : sqltest::RowsOf(*cursor);
  }

  static inline std::unique_ptr<test::ScratchFolder> root_;
  TDataDirectory* def = nullptr;
};

TEST_F(SampleOperatorTest, EveryTableHoldsTheRowsItsSqlInserts) {
  std::map<std::string, int> inserted;
  for (const auto& file : test::SqlFilesOf("sample")) {
    for (const std::string& sql : db::SplitStatements(test::ReadFile(file))) {
      ASSERT_EQ(sql.rfind("INSERT INTO ", 0), 0u) << sql;
      ++inserted[sql.substr(12, sql.find(' ', 12) - 12)];
    }
  }
  ASSERT_GE(inserted.size(), 20u);
  for (const auto& [table, count] : inserted) {
    EXPECT_EQ(Query("SELECT COUNT(*) FROM " + table),
              std::vector<std::string>{std::to_string(count)})
        << table;
  }
  EXPECT_EQ(Query("SELECT idProyecto, idOperador, idRed, idDummy FROM Proyectos"),
            std::vector<std::string>{"900|90|1|-1"});
  EXPECT_EQ(Query("SELECT COUNT(*) FROM RedesDet WHERE idOperador = 90 AND idRed = 1"),
            std::vector<std::string>{"6"});
}

TEST_F(SampleOperatorTest, ExchangesCoverEveryClassWithTwoZonesUnderTheTop) {
  EXPECT_EQ(Query("SELECT ClaseCentral, COUNT(*) FROM Centrales GROUP BY ClaseCentral "
                  "ORDER BY ClaseCentral"),
            (std::vector<std::string>{"IX|1", "LS|2", "RSU|2", "TLS|1", "TS|1"}));
  // The top exchange has no superior; each one below it in another locality opens a zone.
  EXPECT_EQ(Query("SELECT IdCentral, ClaseCentral FROM Centrales WHERE idCentralSuperior IS NULL"),
            std::vector<std::string>{"CAP01|TS"});
  EXPECT_EQ(Query("SELECT c.IdCentral FROM Centrales c, Centrales t "
                  "WHERE c.idCentralSuperior = t.IdCentral AND t.idCentralSuperior IS NULL "
                  "AND c.IdLocalidad <> t.IdLocalidad"),
            std::vector<std::string>{"NOR01"});
  // Degrees, minutes and seconds for all but the interconnection exchange (V&H units).
  EXPECT_EQ(Query("SELECT IdCentral FROM Centrales WHERE Latitud NOT LIKE '%\xB0%''%' "
                  "OR Longitud NOT LIKE '%\xB0%''%'"),
            std::vector<std::string>{"IX001"});
  EXPECT_EQ(Query("SELECT DISTINCT TipoRedPE FROM Centrales WHERE ClaseCentral <> 'IX' "
                  "ORDER BY TipoRedPE"),
            (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(Query("SELECT idCentral FROM TipifMural WHERE RedMural = 1 ORDER BY idCentral"),
            (std::vector<std::string>{"NOR02", "RSU01"}));
  EXPECT_EQ(Query("SELECT TipoRed, COUNT(*) FROM Bucles GROUP BY TipoRed ORDER BY TipoRed"),
            (std::vector<std::string>{"D|239", "P|30", "S|1419"}));
  // The operator's lines (CX-H2) are at least the network's: the network's share of the
  // operator's management platforms is at most 1.
  const std::vector<std::string> red =
      Query("SELECT SUM(CantLineasEnEquipo) FROM Centrales WHERE IdOperador = 90");
  const std::vector<std::string> operador =
      Query("SELECT CantLineasLE FROM CXH2 WHERE idOperador = 90");
  ASSERT_EQ(red.size(), 1u);
  ASSERT_EQ(operador.size(), 1u);
  EXPECT_EQ(std::stod(red[0]), 35500);
  EXPECT_GE(std::stod(operador[0]), std::stod(red[0]));
  // The trunks to the long-distance operator end at the top exchange: an interconnection node.
  EXPECT_EQ(Query("SELECT IdCentral FROM Centrales WHERE EsNodoIX = 1 ORDER BY IdCentral"),
            (std::vector<std::string>{"CAP01", "IX001"}));
  EXPECT_EQ(Query("SELECT idComponente, TieneFuncionCama FROM GestionFallas "
                  "WHERE idComponente = 'CX'"),
            (std::vector<std::string>{"CX|1", "CX|1"}));
}

// The traffic rows keep the rules their imports check: TR-H2 holds every exchange but the top
// and the interconnection one, each value within 0.025 Erlang a subscriber; a TR-H1 row reports
// one service; the header-name traffic and the routing name exchanges of the network.
TEST_F(SampleOperatorTest, TrafficKeepsTheImportsRules) {
  EXPECT_EQ(Query("SELECT IdCentral FROM Centrales WHERE ClaseCentral NOT IN ('TS', 'IX') "
                  "AND IdCentral NOT IN (SELECT idCentral FROM trh4)"),
            std::vector<std::string>{});
  EXPECT_EQ(Query("SELECT t.idCentral FROM trh4 t, Centrales c WHERE c.IdCentral = t.idCentral "
                  "AND (c.ClaseCentral IN ('TS', 'IX') "
                  "OR t.CantTraficoOrigTRELMIK > 0.025 * c.CantAbonadosEnServicio "
                  "OR t.CantTraficoOrigZORVEL > 0.025 * c.CantAbonadosEnServicio "
                  "OR t.CantTraficoTermZORVEL > 0.025 * c.CantAbonadosEnServicio "
                  "OR t.CantTraficoOrigIX > 0.025 * c.CantAbonadosEnServicio "
                  "OR t.CantTraficoTermIX > 0.025 * c.CantAbonadosEnServicio)"),
            std::vector<std::string>{});
  EXPECT_EQ(Query("SELECT t.idCentral, c.ClaseCentral FROM TRH3 t, Centrales c "
                  "WHERE c.IdCentral = t.idCentral AND t.CantTraficoOrigIXTM = 0 "
                  "AND t.CantTraficoTermIXTM = 0 AND t.CantTraficoOrigIXLE = 0 "
                  "AND t.CantTraficoTermIXLE = 0 AND t.CantTraficoOrigTRELMIK = 0 "
                  "AND t.CantTraficoTermTRELMIK = 0"),
            std::vector<std::string>{"IX001|IX"});
  for (const char* table : {"Trafico", "Enrutamiento"}) {
    EXPECT_EQ(Query(std::string("SELECT idCentralOrigen FROM ") + table +
                    " WHERE idCentralOrigen NOT IN (SELECT IdCentral FROM Centrales) "
                    "OR idCentralDestino NOT IN (SELECT IdCentral FROM Centrales)"),
              std::vector<std::string>{})
        << table;
  }
}

// A locality's site carries the locality's code; the capital's (76001) is the root.
TEST_F(SampleOperatorTest, LinksFormATreeToTheCapitalOverFibreAndRadio) {
  EXPECT_EQ(Query("SELECT DISTINCT MedioTX FROM Enlaces ORDER BY MedioTX"),
            (std::vector<std::string>{"FIBRA", "RADIO"}));
  std::map<std::string, std::string> up;
  for (const std::string& row : Query("SELECT idNodoOrigen, idNodoCorresponsal FROM Enlaces")) {
    const auto bar = row.find('|');
    EXPECT_TRUE(up.emplace(row.substr(0, bar), row.substr(bar + 1)).second)
        << "two links leave " << row;
  }
  const auto repeaters = Query("SELECT idRepetidora FROM Repetidoras");
  for (const std::string& repeater : repeaters) {
    std::string at = repeater;
    for (std::size_t steps = 0; at != "76001" && steps <= repeaters.size(); ++steps) {
      ASSERT_EQ(up.count(at), 1u) << repeater << " stops at " << at;
      at = up[at];
    }
    EXPECT_EQ(at, "76001") << repeater;
  }
  EXPECT_EQ(up.size() + 1, repeaters.size()) << "every repeater but the capital has one link";
}

// Runs a program; its exit status, with stdout and stderr together in Output.
int RunProgram(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SampleWorkbooks, ReadBackWithXlrdToTheRowsTheScriptMeans) {
  std::string output;
  EXPECT_EQ(RunProgram(std::string(ZORVEL_PYTHON) + " " +
                           (test::DbDir() / "sample" / "make_sample.py").string() + " --check",
                       output),
            0)
      << output;
}

TEST(SampleWorkbooks, TitlesOfEachTemplateFormatAreItsTemplateFields) {
  const std::string script =
      "import sys, xlrd\n"
      "for name in sys.argv[1:]:\n"
      "    sheet = xlrd.open_workbook(name).sheet_by_index(0)\n"
      "    print('|'.join(str(c.value) for c in sheet.row(0)))\n";
  for (const auto& tmpl : db::ImportTemplates()) {
    const fs::path book =
        test::DbDir() / "sample" / "workbooks" / (std::string(tmpl.Code) + ".xls");
    ASSERT_TRUE(fs::exists(book)) << book;
    std::string output;
    ASSERT_EQ(
        RunProgram(std::string(ZORVEL_PYTHON) + " -c \"" + script + "\" '" + book.string() + "'",
                   output),
        0)
        << output;
    std::string expected;
    for (const auto field : tmpl.Fields)
      expected += (expected.empty() ? "" : "|") + std::string(field);
    EXPECT_EQ(output, expected + "\n") << tmpl.Code;
  }
}

}  // namespace
}  // namespace engine
