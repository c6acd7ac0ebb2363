// The shipped column templates of the workbook imports.
#include "db/builder/ImportTemplates.h"

#include "platform/memtable/MemTable.h"
#include "platform/memtable/MemTableStream.h"

namespace db {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference and the string views, which point at literals. The order of Fields is data:
// TemplateStream gives field i the column i + 1, so adding or moving a name shifts the columns
// after it. PE-LE2 lacks CapacidadSecundaria, for example, and so reads Calibre from column G
// where PE-LE1 reads it from H.
const std::vector<ImportTemplate>& ImportTemplates() {
  static const std::vector<ImportTemplate> templates = {
      {"PE-LE1",
       {"idOperador", "idLocalidad", "idCentral", "TipoElemento", "idElemento", "Capacidad",
        "CapacidadSecundaria", "Calibre", "ValorBucle", "Distancia"}},
      {"PE-LE2",
       {"idOperador", "idLocalidad", "idCentral", "TipoElemento", "idElemento", "Capacidad",
        "Calibre", "ValorBucle", "Distancia"}},
      {"PE-LE3",
       {"idOperador", "idLocalidad", "idCentral", "idDistrito", "TipoElemento", "idElemento",
        "Capacidad", "Calibre", "ValorBucle", "Distancia"}},
      {"PE-LE4", {"idOperador", "idLocalidad", "idCentral", "NombreCentral", "PorcCanalizacion"}},
      {"PE-LE5",
       {"idOperador", "idLocalidad", "idCentral", "idDistrito", "PorcCanalizacion",
        "CantArmarios"}},
      {"PE-LE6", {"idOperador", "idLocalidad", "idCentral", "NombreCentral", "RedMural"}},
      {"REDES", {"idOperador", "idRed", "Departamento", "idLocalidad", "NombreLocalidad"}},
      {"CX-H1",
       {"idOperador", "idLocalidad", "idCentral", "NombreCentral", "idProveedor", "ClaseCentral",
        "idCentralSuperior", "EsNodoIX", "CoordX", "CoordY", "LineasEnEquipo", "LineasAlambrica",
        "LineasInalambrica", "AbonServicioAlam", "AbonServicioInal", "TipoProcesamiento",
        "NoEsSuperior"}},
      {"CX-H2", {"idOperador", "CantLineasLE"}},
      {"TR-H1",
       {"idOperador", "idLocalidad", "NombreLocalidad", "idCentral", "NombreOperadorIX",
        "CantTraficoOrigIXLD", "CantTraficoTermIXLD", "CantTraficoOrigIXTM", "CantTraficoTermIXTM",
        "CantTraficoOrigIXLE", "CantTraficoTermIXLE", "CantTraficoOrigTRELMIK",
        "CantTraficoTermTRELMIK"}},
      {"TR-H2",
       {"idOperador", "idLocalidad", "NombreLocalidad", "idCentral", "NombreCentral",
        "CantTraficoOrigTRELMIK", "CantTraficoOrigZORVEL", "CantTraficoTermZORVEL",
        "CantTraficoOrigIX", "CantTraficoTermIX"}},
      {"TX-H1",
       {"idOperador", "Departamento", "NombreLocalidad", "idRepetidora", "NombreRepetidora",
        "Jerarquia", "TipoRepetidora", "RedPertenencia", "CantOperadoresUso", "PropiedadTorre",
        "Altura", "TipoTorre"}},
      {"TX-H2",
       {"idOperador", "idEnlace", "MedioTX", "idNodoOrigen", "NombreNodoOrigen",
        "idNodoCorresponsal", "NombreNodoCorresponsal", "DistanciaEnlace", "idLocalidadDestino"}},
      {"GE-H2",
       {"idOperador", "CostoParCartografia", "CostoParInventario", "CostoParConversion",
        "CostoParImplementacion", "CostoParInterfaces"}},
      {"GE-H3",
       {"idOperador", "ComponenteGestionado", "idEquipo", "CantEquipos", "ConectaDirectamente",
        "idGestorElementosRed", "TieneFuncionCama"}},
      {"Mn-H1",
       {"idOperador", "idRed", "Departamento", "TRELMIK", "ZORVEL", "IXSaliente", "IXEntrante",
        "RelacionImpulsosPorMin", "LineasEnServicio"}},
  };
  return templates;
}

// Column letters have no zero digit, so 1 is taken off before both the remainder and the division.
// For 28, 27 % 26 = 1 gives "B" and 27 / 26 = 1 leaves "A" for the next round, hence "AB". Zero or
// a negative column gives an empty text.
std::string ColumnLetters(int column) {
  std::string letters;
  for (; column > 0; column = (column - 1) / 26) {
    // The lowest digit comes out first, so each later letter goes in front.
    letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
  }
  return letters;
}

std::string TemplateStream(const ImportTemplate& tmpl, int firstRow) {
  platform::MemTable table;
  auto& defs = table.GetFieldDefs();
  defs.Add("NumFilaInicial", platform::FieldType::Integer);
  // The field definitions and the values of the row below are matched by position, so both must
  // start with NumFilaInicial and then follow tmpl.Fields. Two characters reach as far as column
  // 702, "ZZ".
  for (const auto field : tmpl.Fields) defs.Add(std::string(field), platform::FieldType::String, 2);
  table.Open();
  std::vector<platform::Value> row;
  row.emplace_back(firstRow);
  for (std::size_t i = 0; i < tmpl.Fields.size(); ++i) {
    // ColumnLetters counts from 1 while i counts from 0: the first field gets "A".
    row.emplace_back(ColumnLetters(static_cast<int>(i) + 1));
  }
  table.AppendRecord(row);
  return platform::MemTableStream::Save(table);
}

}  // namespace db
