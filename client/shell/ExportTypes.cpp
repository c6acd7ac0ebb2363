// Names, extensions and built-in templates of the export types.
#include "client/shell/ExportTypes.h"

namespace client {

namespace {

// Holds the fixed texts of the export enumerations and finds a type again from its name. Each
// table is indexed by the enumerator's ordinal, so its entries must follow the declaration order;
// the accessors use at(), which throws for a value outside the table.
const std::array<std::string, kExportTypeCount> kNames = {
    "HTML",
    "Microsoft Word",
    "Microsoft Excel",
    "Sólo texto",
    "Formato RTF",
    "CSV (Delimintado por comas)",
    "Texto (delimitado por tabuladores)",
    "DIF (formato de intercambio de datos)",
    "SYLK (vínculo simbólico)",
    "Portapapeles",
};

// "txt" stands for two types, so an extension does not identify its type.
const std::array<std::string, kExportTypeCount> kExtensions = {
    "htm", "doc", "xls", "txt", "rtf", "csv", "txt", "dif", "slk", "",
};

// Adjacent literals without a comma between them form one entry. An empty field keeps its
// semicolon, as the sixth of the third entry does, so later fields stay in place.
const std::array<std::string, 9> kTemplates = {
    "#333399;#69EF7D;#FF00FF;#00FF00;#FFFFFF;Arial,Helvetica;#FF0000;#FFFFFF;##006BCE;#FFFFFF;"
    "007AEC",
    "#FFFFFF;blue;purple;red;#004080;Arial,Helvetica;#336699;#FFFFFF;#FFFFFF;#000000;#FFFFCF",
    "#FFFFFF;blue;purple;red;#000000;;#068FE6;#FFFFFF;#FFFFFF;#000000;#FFFCD9",
    "#317676;#FFE760;#CCCC39;#FFFF00;#FFFFFF;Arial,Helvetica;#3A9393;#FFFFFF;#004040;#FFE760;"
    "#000000",
    "#FFFFFF;blue;purple;red;#000080;Arial,Helvetica;#CEC6B5;#000000;#DEE7DE;#000000;FFFBF0",
    "#339966;#0066CC;#923FC1;red;#FFFFFF;Geneva,Arial,Helvetica;#CC0033;#FFFFFF;#FFFFFF;#000000;"
    "#FAF100",
    "#FFFFFF;blue;purple;red;#000000;Arial,Helvetica;#808080;#FFFFFF;#FFFFFF;#000000;#EEEEEE",
    "#FFFFFF;blue;purple;red;#000000;Verdana,Arial,Helvetica;#CFC890;#000000;#FFFFFF;#5F605F;"
    "#FFFFCF",
    "#FFFFFF;blue;purple;red;#000000;Arial,Helvetica;#000000;#FFFFFF;#FFFFFF;#000000;#F3F3F3",
};

}  // namespace

TExportTypeSet AllExportTypes() {
  TExportTypeSet s;
  for (int i = 0; i < kExportTypeCount; ++i) s.Include(static_cast<TExportType>(i));
  return s;
}

const std::string& ExportTypeName(TExportType type) {
  return kNames.at(static_cast<std::size_t>(type));
}

const std::string& ExportTypeExtension(TExportType type) {
  return kExtensions.at(static_cast<std::size_t>(type));
}

// The comparison is case-sensitive and covers the whole name, so "CSV" alone yields xText.
TExportType ExportTypeFromName(const std::string& text) {
  for (int i = 0; i < kExportTypeCount; ++i)
    if (kNames[static_cast<std::size_t>(i)] == text) return static_cast<TExportType>(i);
  return TExportType::xText;
}

const std::string& BuiltInTemplate(THTML_Template t) {
  return kTemplates.at(static_cast<std::size_t>(t));
}

}  // namespace client
