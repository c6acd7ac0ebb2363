// Shared pieces of the export tests: a pinned locale, services that record messages, viewer
// calls and the clipboard, a scratch folder, a small table of goods, and a runner of Python
// scripts (the independent readers of the written files).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/ExportLocale.h"
#include "client/shell/ExportServices.h"
#include "client/shell/ExportTable.h"
#include "platform/memtable/MemTable.h"

namespace exporttest {

using namespace client;
using platform::FieldType;
using platform::Value;

// A point locale with day/month/year dates and a 24-hour clock without designators.
inline ExportLocale PointLocale() {
  ExportLocale l;
  l.DecimalSeparator = ".";
  l.ThousandSeparator = ",";
  l.ShortDateFormat = "dd/mm/yyyy";
  l.LongTimeFormat = "hh:nn:ss";
  l.DateSeparator = "/";
  l.TimeSeparator = ":";
  l.TimeAMString = "";
  l.TimePMString = "";
  l.CurrencyString = "$";
  l.CurrencyFormat = 0;
  l.NegCurrFormat = 1;
  l.CurrencyDecimals = 2;
  return l;
}

// A Spanish-style locale: decimal comma, point for thousands.
inline ExportLocale CommaLocale() {
  ExportLocale l = PointLocale();
  l.DecimalSeparator = ",";
  l.ThousandSeparator = ".";
  l.CurrencyString = "€";
  l.CurrencyFormat = 3;
  l.NegCurrFormat = 8;
  return l;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a Python script with arguments and gives its standard output.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& args,
                             const std::string& folder) {
  std::string path = folder + "/reader.py";
  std::ofstream(path) << script;
  std::string cmd = std::string(ZORVEL_PYTHON) + " " + path;
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zorvel-export-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    ExportServices s;
    s.Message = [this](ExportMessageKind, const std::string& text) { messages_.push_back(text); };
    s.SaveFileName = [this](const std::string&, const std::string&,
                            const std::string&) -> std::optional<std::string> {
      ++saveDialogs_;
      return std::nullopt;
    };
    s.CanView = [](TExportType) { return true; };
    s.OpenViewer = [this](const std::string& path) {
      viewed_.push_back(path);
      return true;
    };
    s.SetClipboard = [this](const std::string& text) { clipboard_ = text; };
    services_ = std::make_unique<ScopedExportServices>(std::move(s));
    export_.SetDataSet(&table_);
    export_.OnExportFailed = [this](TExportXComponent&) { ++failed_; };
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Goods: Nombre (text 10), Cantidad (integer), Precio (float), Fecha (date), Activo (boolean).
  void Goods(const std::vector<std::vector<Value>>& rows) {
    auto& d = table_.GetFieldDefs();
    d.Add("Nombre", FieldType::String, 10);
    d.Add("Cantidad", FieldType::Integer);
    d.Add("Precio", FieldType::Float);
    d.Add("Fecha", FieldType::Date);
    d.Add("Activo", FieldType::Boolean);
    table_.Open();
    for (const auto& r : rows) table_.AppendRecord(r);
    table_.First();
  }
  // A table of the given text columns.
  void Texts(const std::vector<std::string>& fields, const std::vector<std::vector<Value>>& rows) {
    for (const std::string& f : fields) table_.GetFieldDefs().Add(f, FieldType::String, 40);
    table_.Open();
    for (const auto& r : rows) table_.AppendRecord(r);
    table_.First();
  }
  // Runs an export to a file of the folder and gives the file's bytes.
  std::string Run(TExportType type, TExportOptions options, bool* ok = nullptr) {
    export_.SetOptions(options);
    export_.ExportType = type;
    export_.ViewOnly = false;
    path_ =
        folder_ + "/out." + (ExportTypeExtension(type).empty() ? "x" : ExportTypeExtension(type));
    export_.ExportFile = path_;
    bool result = export_.RunExport();
    if (ok) *ok = result;
    return ReadFile(path_);
  }

  ScopedExportLocale locale_{PointLocale()};
  std::unique_ptr<ScopedExportServices> services_;
  std::string folder_, path_, clipboard_;
  std::vector<std::string> messages_, viewed_;
  int saveDialogs_ = 0, failed_ = 0;
  platform::MemTable table_;
  TExportTable export_;
};

inline platform::DateTime Day(int y, int m, int d) {
  return platform::DateTime::FromDate(y, m, d);
}

}  // namespace exporttest
