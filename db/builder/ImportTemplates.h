// The column templates of the workbook imports, as a new installation ships them in the table
// Plantillas (idPlantilla = the template code, Datos = the template table in the in-memory
// table's "3.00" stream).
//
// A template table has the integer NumFilaInicial (the worksheet row of the first data row) and
// one text field of 2 characters per workbook field, in the import's order, holding that field's
// column letters. The shipped templates read the layout of the sample workbooks: titles in row
// 1, data from row 2, the fields in template order from column A on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

struct ImportTemplate {
  std::string_view Code;                 // idPlantilla: "PE-LE1", "CX-H1" ...
  std::vector<std::string_view> Fields;  // the workbook fields, in the template's order
};

// Every import format that keeps its columns in a template, in menu order.
const std::vector<ImportTemplate>& ImportTemplates();

// The spreadsheet letters of a column counted from 1: 1 "A", 26 "Z", 27 "AA", 256 "IV".
std::string ColumnLetters(int column);

// The template table of Tmpl with its one row (NumFilaInicial = FirstRow, field i in column i),
// saved as a "3.00" stream.
std::string TemplateStream(const ImportTemplate& tmpl, int firstRow);

}  // namespace db
