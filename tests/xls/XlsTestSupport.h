// What the workbook reader's tests share: the committed workbooks (fixtures/, made by
// fixtures/make_fixtures.py), the bytes of files, a private folder, and the comparison of our
// reading of a workbook with python3-xlrd's (xlrd_dump.py).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/DateUtils.h"
#include "platform/xls/WorkbookReader.h"

namespace xlstest {

inline std::string Fixture(const std::string& name) {
  return std::string(ZORVEL_XLS_TESTS) + "/fixtures/" + name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A folder of the test's own, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = "/tmp/zorvel-xls-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The standard output of a shell command.
inline std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline std::string Python(const std::string& arguments) {
  return Run(std::string(ZORVEL_PYTHON) + " " + arguments);
}

inline std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// A timestamp as "yyyy-mm-dd hh:mm:ss", rounded to the second as xlrd rounds dates.
inline std::string DateText(std::int64_t timestamp) {
  const std::int64_t seconds = (timestamp + 500) / 1000;
  const engine::TDateParts date = engine::DecodeDate(seconds / 86400);
  const std::int64_t s = seconds % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld",
                static_cast<long long>(date.Year), date.Month, date.Day,
                static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                static_cast<long long>(s % 60));
  return text;
}

inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// Reads the workbook with our reader and with xlrd and expects the same sheets (names, last
// row and column) and the same cells: texts alike, numbers bit for bit, booleans, error codes,
// and dates to the second (a time of day alone, which xlrd gives no date, on 1899-12-30).
// Reports at most ten differences.
inline void ExpectSameAsXlrd(const std::string& path) {
  SCOPED_TRACE(path);
  platform::WorkbookReader reader;
  reader.OpenFile(path);
  std::istringstream xlrd(Python(std::string(ZORVEL_XLS_TESTS) + "/xlrd_dump.py '" + path + "'"));
  int failures = 0;
  const auto differ = [&](const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << what;
  };
  int sheet = 0;
  int row = 0;
  int col = 0;  // the last cell of ours matched in the sheet
  // Ours: the next cell after (row, col) that holds a value, in row order.
  const auto nextCell = [&]() {
    for (++col; row <= reader.MaxRow(); ++row, col = 1)
      for (; col <= reader.MaxCol(); ++col)
        if (!reader.GetCellValue(row, col).IsEmpty()) return true;
    return false;
  };
  const auto endSheet = [&] {
    if (sheet > 0 && nextCell())
      differ("ours has a cell xlrd has not at " + std::to_string(row) + "," + std::to_string(col));
  };
  std::string line;
  while (std::getline(xlrd, line)) {
    const std::vector<std::string> f = Fields(line);
    if (f[0] == "error") {
      ADD_FAILURE() << "xlrd cannot read it: " << f[1];
      return;
    }
    if (f[0] == "sheet") {
      endSheet();
      ++sheet;
      ASSERT_LE(sheet, reader.SheetCount());
      reader.SetActiveSheet(sheet);
      EXPECT_EQ(Escaped(reader.ActiveSheetName()), f[1]);
      EXPECT_EQ(reader.MaxRow(), std::stoi(f[2])) << f[1];
      EXPECT_EQ(reader.MaxCol(), std::stoi(f[3])) << f[1];
      row = 1;
      col = 0;
      continue;
    }
    const int r = std::stoi(f[1]);
    const int c = std::stoi(f[2]);
    const std::string where = reader.ActiveSheetName() + "!" + f[1] + "," + f[2] + ": ";
    if (!nextCell() || row != r || col != c) {
      differ(where + "xlrd's next cell is not ours (" + std::to_string(row) + "," +
             std::to_string(col) + ")");
      return;
    }
    const platform::CellValue value = reader.GetCellValue(r, c);
    const std::string& kind = f[3];
    if (kind == "text") {
      if (value.Kind() != platform::CellKind::Text || Escaped(value.AsText(".")) != f[4])
        differ(where + "text [" + f[4] + "], ours [" + value.AsText(".") + "]");
    } else if (kind == "number" || kind == "date") {
      const auto expected = kind == "date" ? platform::CellKind::Date : platform::CellKind::Number;
      if (value.Kind() != expected || value.AsNumber() != std::strtod(f[4].c_str(), nullptr))
        differ(where + kind + " " + f[4] + ", ours " + value.AsText("."));
      // xlrd gives a time of day below 1 no date; ours puts it on 1899-12-30.
      else if (kind == "date" &&
               DateText(value.AsDateTime()) !=
                   (f[5].rfind("0000-00-00", 0) == 0 ? "1899-12-30" + f[5].substr(10) : f[5]))
        differ(where + "date " + f[5] + ", ours " + DateText(value.AsDateTime()));
    } else if (kind == "boolean") {
      if (value.Kind() != platform::CellKind::Boolean || value.AsBoolean() != (f[4] == "1"))
        differ(where + "boolean " + f[4]);
    } else if (kind == "error") {
      if (value.Kind() != platform::CellKind::Error || value.ErrorCode() != std::stoi(f[4]))
        differ(where + "error " + f[4]);
    }
  }
  endSheet();
  EXPECT_EQ(sheet, reader.SheetCount());
}

}  // namespace xlstest
