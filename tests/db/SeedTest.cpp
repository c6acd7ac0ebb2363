// The seed catalogues (db/seed) insert into the schema as it stands and hold together: each
// INSERT names columns of its table with one constant per column that the column can hold, no
// key is seeded twice, the ids agree across tables, every item a catalogue or a calculation step
// names has an element row and a price, and the item codes that the outside-plant statements
// build in SQL come out, by the engine's own CAST rules, as seeded items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpEval.h"
#include "engine/expr/ExpHost.h"
#include "tests/db/DbSqlFiles.h"

namespace engine::test {
namespace {

// One seeded row: its table and its values as text by upper-cased column name.
struct SeedRow {
  std::string Table;
  std::map<std::string, std::string> Values;
  std::string Sql;
};

struct Seeds {
  std::vector<SeedRow> Rows;
  std::vector<std::string> Problems;

  std::vector<const SeedRow*> Of(const std::string& table) const {
    std::vector<const SeedRow*> rows;
    for (const auto& row : Rows) {
      if (UpperText(row.Table) == UpperText(table)) rows.push_back(&row);
    }
    return rows;
  }
  // The values of a column over the table's rows.
  std::set<std::string> Column(const std::string& table, const std::string& column) const {
    std::set<std::string> values;
    for (const SeedRow* row : Of(table)) {
      const auto it = row->Values.find(UpperText(column));
      if (it != row->Values.end()) values.insert(it->second);
    }
    return values;
  }
};

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return *end == '\0';
}

// Reads every INSERT of the seed files and checks it against the schema on the way.
Seeds LoadSeeds() {
  Seeds seeds;
  const Schema& schema = TheSchema();
  StatementPreparer preparer;
  for (const auto& file : SqlFilesOf("seed")) {
    for (const auto& sql : SplitStatements(ReadFile(file))) {
      auto fail = [&](const std::string& what) {
        seeds.Problems.push_back(file.filename().string() + ": " + what + "\n  in: " + sql);
      };
      if (const auto refusal = preparer.Prepare(sql)) {
        fail(*refusal);
        continue;
      }
      const TDataQuery& q = *preparer.Statement().MainQuery;
      if (q.StatementKind != skInsert || q.InsertFromSelect || q.SourceTables.empty()) {
        fail("not an INSERT ... VALUES");
        continue;
      }
      const SchemaTable* table = schema.Find(q.SourceTables.front()->TableName);
      if (table == nullptr) {
        fail("unknown table " + q.SourceTables.front()->TableName);
        continue;
      }
      if (q.UpdateFields.size() != q.UpdateValues.size() ||
          q.UpdateFields.front()->FieldName == "*") {
        fail("the columns must be named, one value each");
        continue;
      }
      SeedRow row{table->Name, {}, sql};
      for (std::size_t i = 0; i < q.UpdateFields.size(); ++i) {
        const std::string& name = q.UpdateFields[i]->FieldName;
        const SchemaColumn* column = table->Find(name);
        const auto value = ConstantText(*q.UpdateValues[i]->Expression);
        if (column == nullptr) {
          fail("no column " + table->Name + "." + name);
        } else if (!value) {
          fail(name + ": not a constant");
        } else if (*value != "NULL") {
          if (column->DataType == fldString && value->size() > column->Size) {
            fail(name + ": '" + *value + "' is longer than " + std::to_string(column->Size));
          }
          const bool numeric = column->DataType == fldSmallInt || column->DataType == fldInteger ||
                               column->DataType == fldFloat;
          if (numeric && !IsNumber(*value)) fail(name + ": '" + *value + "' is not a number");
          if ((column->DataType == fldSmallInt || column->DataType == fldInteger) &&
              value->find_first_of(".eE") != std::string::npos) {
            fail(name + ": '" + *value + "' is not a whole number");
          }
          if (!row.Values.emplace(UpperText(name), *value).second) fail(name + " given twice");
        }
      }
      seeds.Rows.push_back(std::move(row));
    }
  }
  return seeds;
}

const Seeds& TheSeeds() {
  static const Seeds seeds = LoadSeeds();
  return seeds;
}

TEST(Seed, EveryInsertFitsItsTable) {
  for (const auto& problem : TheSeeds().Problems) ADD_FAILURE() << problem;
  EXPECT_GT(TheSeeds().Rows.size(), 500u);
}

// A key seeded twice would make the builder's INSERT fail. A row that leaves an auto-increment
// key to the engine takes a fresh value and cannot collide.
TEST(Seed, NoKeyIsSeededTwice) {
  for (const auto& [key, table] : TheSchema().Tables) {
    if (table.PrimaryKey.empty()) continue;
    std::set<std::vector<std::string>> seen;
    for (const SeedRow* row : TheSeeds().Of(table.Name)) {
      std::vector<std::string> values;
      bool numbered = false;
      for (const auto& column : table.PrimaryKey) {
        const auto it = row->Values.find(UpperText(column));
        if (it != row->Values.end()) {
          values.push_back(it->second);
        } else if (table.Find(column)->SubType == fldstAutoInc) {
          numbered = true;
        } else {
          ADD_FAILURE() << table.Name << ": key column " << column
                        << " not given\n  in: " << row->Sql;
        }
      }
      if (numbered) continue;
      EXPECT_TRUE(seen.insert(values).second)
          << table.Name << ": key seeded twice\n  in: " << row->Sql;
    }
  }
}

// Ids that name a row of another table find it there (an empty value names nothing).
TEST(Seed, IdsAgreeAcrossTables) {
  struct Reference {
    const char* table;
    const char* column;
    const char* target;
    const char* targetColumn;
  };
  const Reference references[] = {
      {"CentralEquiv", "idProveedor", "Proveedores", "idProveedor"},
      {"CentralEquiv", "idProveedorEquiv", "Proveedores", "idProveedor"},
      {"CentralEquiv", "idEquipo", "EspecCentrales", "idEquipo"},
      {"EspecCentrales", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecCentrales", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecSELEC", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecABO", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecTRONC", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecPROC", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecCNTRL", "idEquipo", "CentralEquiv", "idEquipo"},
      {"EspecSENAL", "idEquipo", "CentralEquiv", "idEquipo"},
      {"Parametros", "idEquipoCX", "CentralEquiv", "idEquipo"},
      {"Parametros", "idProveedorTX", "Proveedores", "idProveedor"},
      {"EspecSDH", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecPDH", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecTORRES", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecANTENAS", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecR_Enlac", "idProveedor", "Proveedores", "idProveedor"},
      {"EspecSELTORR", "TipoTorre", "EspecTORRES", "TipoTorre"},
      {"Subcomponentes", "idComponente", "Componentes", "idComponente"},
      {"Cuentas", "idComponente", "Componentes", "idComponente"},
      {"Elementos", "idLineaInsumo", "LineasELEM", "idLinea"},
      {"Elementos", "Cuenta", "Cuentas", "Codigo"},
      {"Precios", "idItem", "Elementos", "idItem"},
      {"Elementos", "idItem", "Precios", "idItem"},
      {"RedAereaDet", "idRedAerea", "RedAerea", "idRedAerea"},
      {"RedAereaDet", "Calibre", "Resistividades", "Calibre"},
      {"RedAereaDet", "TipoRedPE", "EspecPE", "TipoRedPE"},
      {"EspecPE", "idRedAereaPostesTipica", "RedAerea", "idRedAerea"},
      {"EspecPE", "idRedAereaMuralTipica", "RedAerea", "idRedAerea"},
      {"EspecPE", "idInstalacionesPostes", "RedAerea", "idRedAerea"},
      {"EspecPE", "idInstalacionesMural", "RedAerea", "idRedAerea"},
      {"EspecPE", "idAcometida", "RedAerea", "idRedAerea"},
      {"TipifSincro", "Tamano", "TamanosEmpr", "Tamano"},
      {"InfoOTROSOPEX", "idSubcomponente", "Subcomponentes", "idSubcomponente"},
      {"EspecTX", "idSubcomponente", "Subcomponentes", "idSubcomponente"},
      {"EspecTX", "idComponente", "Componentes", "idComponente"},
      {"EspecABO", "idSubcomponente", "Subcomponentes", "idSubcomponente"},
      {"EspecSELEC", "idSubcomponente", "Subcomponentes", "idSubcomponente"},
  };
  const Seeds& seeds = TheSeeds();
  for (const auto& r : references) {
    const auto values = seeds.Column(r.table, r.column);
    EXPECT_FALSE(values.empty()) << r.table << "." << r.column << " is not seeded";
    const auto targets = seeds.Column(r.target, r.targetColumn);
    for (const auto& value : values) {
      if (value.empty()) continue;
      EXPECT_EQ(targets.count(value), 1u) << r.table << "." << r.column << " = '" << value
                                          << "' has no " << r.target << "." << r.targetColumn;
    }
  }
}

// Every item a seeded catalogue names (any column whose name starts with "idItem", and the item
// columns of the equipment catalogues (espec...) that carry other names) is an element with a
// price, and so is every fixed item the outside-plant steps price.
TEST(Seed, EveryItemNamedIsAnElementWithAPrice) {
  const Seeds& seeds = TheSeeds();
  const auto elements = seeds.Column("Elementos", "idItem");
  const auto priced = seeds.Column("Precios", "idItem");
  auto expectItem = [&](const std::string& item, const std::string& where) {
    if (item.empty()) return;
    EXPECT_EQ(elements.count(item), 1u) << where << ": item '" << item << "' is not in Elementos";
    EXPECT_EQ(priced.count(item), 1u) << where << ": item '" << item << "' has no price";
  };
  const std::set<std::string> itemColumns = {"IDZANJACALZ_RP_RD",   "IDZANJAANDEN_RP_RD",
                                             "IDDUCTO_RP_RD",       "IDANDEN_RP_RD",
                                             "IDCALZ_RP_RD",        "IDCAMARA_RP_RD",
                                             "IDAIREACONDICIONADO", "IDGENERADOR",
                                             "IDDISTRIBUIDOR",      "IDDDF",
                                             "IDTERRENO",           "IDEDIFICIO",
                                             "IDSOFTWARE",          "IDDISPOSITIVOES",
                                             "IDEQUIPOFUERZA",      "IDCASETA",
                                             "IDSHELTER",           "IDCERRAMIENTO"};
  for (const auto& row : seeds.Rows) {
    for (const auto& [column, value] : row.Values) {
      const bool emp = column.rfind("IDEMP_", 0) == 0;
      if (column.rfind("IDITEM", 0) == 0 || itemColumns.count(column) != 0 || emp ||
          (UpperText(row.Table) == "ESPECGE" && column != "IDESPECGE") ||
          (UpperText(row.Table) == "ESPECSDH" && column == "IDEQUIPO")) {
        expectItem(value, row.Table + "." + column);
      }
    }
  }
  for (const char* fixed :
       {"CONEX", "PUENTE", "CABLE-100-5-INT", "BASTIDOR", "EMP-TERM", "ZANJA-CALZ", "ZANJA-ANDEN",
        "DUCTO-4-PULG", "ANDEN-CONCR", "CALZ-CONCR", "CAMARA-ARM", "SIST-TIERRA-ARM"}) {
    expectItem(fixed, "fixed item");
  }
  // Boxes are priced as the element type's base item followed by "-EN-POSTE" or "-MURAL" (a
  // protected wall box as the plain one); strips as the base item itself.
  for (const SeedRow* row : seeds.Of("Equivalencias")) {
    const std::string type = row->Values.at("TIPOELEMENTO");
    const std::string base = row->Values.at("IDEQUIVALENTE");
    if (type == "C" || type == "CP") {
      expectItem(base + "-EN-POSTE", "pole box of " + type);
      expectItem(base == "CAJA-PROT" ? "CAJA-MURAL" : base + "-MURAL", "wall box of " + type);
    } else {
      expectItem(base, "strip " + type);
    }
  }
}

// Every catalogue an installation ships has rows; the import templates (Plantillas) come with
// the template stream and are not seeded here.
TEST(Seed, EveryCatalogueHasRows) {
  for (const char* table :
       {"procesosdef",    "Parametros",     "Componentes",    "Subcomponentes",    "TipoServicio",
        "ClasesCentral",  "Proveedores",    "CentralEquiv",   "TamanosEmpr",       "Impuestos",
        "Accesos",        "CONSULTAS",      "Precios",        "Elementos",         "LineasELEM",
        "Cuentas",        "InfoOTROSOPEX",  "EspecGE",        "EspecSOPORTE",      "EspecPE",
        "Resistividades", "Bastidores",     "Tipificaciones", "CapacidadElemento", "RelacDuctos",
        "RelacRepav",     "RelacCamaras",   "TamArmarios",    "Equivalencias",     "RedAerea",
        "RedAereaDet",    "EspecABO",       "EspecTRONC",     "EspecPROC",         "EspecCNTRL",
        "EspecSENAL",     "EspecCentrales", "Rectificadores", "EspecSELEC",        "EspecTX",
        "EspecSDH",       "EspecPDH",       "EspecANTENAS",   "EspecR_Enlac",      "EspecSELTORR",
        "EspecTORRES",    "TipifTORRES",    "EspecOBRATX",    "EspecENERGIATX",    "TipifSincro"}) {
    EXPECT_FALSE(TheSeeds().Of(table).empty()) << table;
  }
  EXPECT_TRUE(TheSeeds().Of("Plantillas").empty());
}

// What the calculation relies on in the catalogues themselves.
TEST(Seed, CataloguesHoldWhatTheCalculationAsksFor) {
  const Seeds& seeds = TheSeeds();
  EXPECT_EQ(seeds.Column("procesosdef", "idProceso"),
            (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(seeds.Column("procesosdef", "Incluir"), (std::set<std::string>{"1"}));
  EXPECT_EQ(seeds.Of("Parametros").size(), 1u);
  EXPECT_EQ(seeds.Column("Componentes", "idComponente"),
            (std::set<std::string>{"01", "02", "03", "04", "05", "06", "09"}));
  EXPECT_EQ(seeds.Column("TamanosEmpr", "Tamano"), (std::set<std::string>{"GRA", "MED", "PEQ"}));
  EXPECT_EQ(seeds.Column("Impuestos", "idLocalidad").count("11001"), 1u);
  EXPECT_EQ(seeds.Column("Cuentas", "idClase"), (std::set<std::string>{"A", "O"}));
  for (const char* account : {"GASTOS", "SEG_INV", "MANT_TX_RE"}) {
    EXPECT_EQ(seeds.Column("Cuentas", "Codigo").count(account), 1u) << account;
  }
  EXPECT_EQ(seeds.Column("Cuentas", "OtrosOpex").count("1"), 1u);
  for (const SeedRow* row : seeds.Of("Subcomponentes")) {
    EXPECT_FALSE(row->Values.at("CRITERIO").empty()) << row->Sql;
    const double gamma = std::stod(row->Values.at("GAMMA"));
    EXPECT_TRUE(gamma >= 0 && gamma <= 1) << row->Sql;
  }
  // The network type of an exchange of n lines is that of the first scale above n, else 1: the
  // scales give types 4, 2 and 1 for small, medium and large exchanges.
  std::map<double, int> scales;
  for (const SeedRow* row : seeds.Of("EspecPE")) {
    scales[std::stod(row->Values.at("ESCALA"))] = std::stoi(row->Values.at("TIPOREDPE"));
  }
  auto type = [&](double lines) {
    for (const auto& [scale, t] : scales) {
      if (scale > lines) return t;
    }
    return 1;
  };
  EXPECT_EQ(type(120), 4);
  EXPECT_EQ(type(2500), 2);
  EXPECT_EQ(type(40000), 1);
  // The drops take the items each network type's drop kit lists under that type.
  for (const SeedRow* espec : seeds.Of("EspecPE")) {
    bool items = false;
    for (const SeedRow* det : seeds.Of("RedAereaDet")) {
      items = items || (det->Values.at("IDREDAEREA") == espec->Values.at("IDACOMETIDA") &&
                        det->Values.at("TIPOREDPE") == espec->Values.at("TIPOREDPE"));
    }
    EXPECT_TRUE(items) << espec->Sql;
  }
  // Duct counts and chamber scales cover what a canalization of up to 48 ducts asks.
  for (int ducts = 1; ducts <= 48; ++ducts) {
    bool found = false;
    for (const auto& value : seeds.Column("RelacDuctos", "NumDuctos")) {
      found = found || std::stoi(value) >= ducts;
    }
    EXPECT_TRUE(found) << ducts << " ducts";
  }
}

// Binds the columns of an item-code expression to the schema types of the tables the query
// reads, and hands them the values of one combination of seeded values.
class SeedValues : public TColumnResolver, public TValueReader {
 public:
  SeedValues(const TDataQuery& query) : query_(query) {}

  bool ResolveColumn(TExpToken& column) override {
    for (const auto& source : query_.SourceTables) {
      if (!column.TableName.empty() &&
          UpperText(source->CorrelationName) != UpperText(column.TableName)) {
        continue;
      }
      const SchemaTable* table = TheSchema().Find(source->TableName);
      const SchemaColumn* found = table == nullptr ? nullptr : table->Find(column.ColumnName);
      if (found == nullptr) continue;
      Names.push_back(UpperText(column.ColumnName));
      column.FieldNo = static_cast<std::uint16_t>(Names.size());
      column.TableName.clear();
      column.DataType = found->DataType;
      column.SubType = found->SubType;
      const std::int32_t size = found->DataType == fldSmallInt  ? 2
                                : found->DataType == fldInteger ? 4
                                                                : 8;
      column.DataSize = size;
      column.SetBufferSize(size);
      column.SourceTable = this;
      Types.push_back(found->DataType);
      return true;
    }
    return false;
  }

  void ReadColumnValue(const std::uint8_t* record, TExpToken& result) override {
    static_cast<void>(record);
    const std::string& text = Current.at(Names.at(result.FieldNo - 1u));
    const std::uint8_t type = Types.at(result.FieldNo - 1u);
    std::memset(result.Data.get(), 0, static_cast<std::size_t>(result.BufferSize));
    if (type == fldSmallInt) {
      const auto value = static_cast<std::int16_t>(std::stoi(text));
      std::memcpy(result.Data.get(), &value, sizeof value);
    } else if (type == fldInteger) {
      const std::int32_t value = std::stoi(text);
      std::memcpy(result.Data.get(), &value, sizeof value);
    } else {
      const double value = std::stod(text);
      std::memcpy(result.Data.get(), &value, sizeof value);
    }
    result.SetDataSize(result.BufferSize);
    result.IsNull = 0;
  }

  std::vector<std::string> Names;  // upper-cased, by field number
  std::vector<std::uint8_t> Types;
  std::map<std::string, std::string> Current;

 private:
  const TDataQuery& query_;
};

// The cable, block and cabinet items the outside-plant preparation builds in SQL (for instance
// 'CABLE-PROM-PD-' + CAST(b.TipoRedPE AS char(1)) + '-' + CAST(b.Calibre*10 AS char(5))) are
// evaluated by the engine for every seeded network type, gauge and cabinet size, and each code
// is an element with a price.
TEST(Seed, ItemCodesBuiltInSqlAreSeeded) {
  const Seeds& seeds = TheSeeds();
  const auto elements = seeds.Column("Elementos", "idItem");
  const auto priced = seeds.Column("Precios", "idItem");
  // The seeded values of each column the expressions read.
  const std::map<std::string, std::set<std::string>> seeded = {
      {"TIPOREDPE", seeds.Column("EspecPE", "TipoRedPE")},
      {"CALIBRE", seeds.Column("Resistividades", "Calibre")},
      {"TAMANO", seeds.Column("TamArmarios", "Tamano")}};
  int evaluated = 0;
  std::set<std::string> codes;
  StatementPreparer preparer;
  for (const auto& sql :
       SplitStatements(ReadFile(DbDir() / "queries/OutsidePlantPreparation.sql"))) {
    ASSERT_FALSE(preparer.Prepare(ParametersAsMarkers(sql))) << sql;
    for (const auto& query : preparer.Statement().Queries) {
      for (const auto& field : query->ResultFields) {
        if (!field->Calculated || UpperText(field->ResultName).rfind("IDITEM", 0) != 0) continue;
        SeedValues values(*query);
        TCheckContext check;
        check.ErrorCode = QUENTO_SQLPARSE;
        check.Resolver = &values;
        CheckExpression(check, *field->Expression, nullptr, false, false);
        // Every combination of the seeded values of the columns read.
        std::vector<std::map<std::string, std::string>> combinations(1);
        for (const auto& name : std::set<std::string>(values.Names.begin(), values.Names.end())) {
          ASSERT_EQ(seeded.count(name), 1u) << "no seeded values for " << name << " in " << sql;
          std::vector<std::map<std::string, std::string>> next;
          for (const auto& combination : combinations) {
            for (const auto& value : seeded.at(name)) {
              next.push_back(combination);
              next.back()[name] = value;
            }
          }
          combinations = next;
        }
        for (const auto& combination : combinations) {
          values.Current = combination;
          TEvalContext context;
          context.Reader = &values;
          const TTokenPtr value = EvaluateExpression(*field->Expression, context);
          ASSERT_EQ(value->DataType, fldString);
          const std::string code = StringConstantText(*value);
          codes.insert(code);
          ++evaluated;
          EXPECT_EQ(elements.count(code), 1u)
              << "'" << code << "' is not in Elementos\n  in: " << sql;
          EXPECT_EQ(priced.count(code), 1u) << "'" << code << "' has no price";
        }
      }
    }
  }
  // Primary/direct and secondary cables for 3 types x 4 gauges, the block, 4 cabinet sizes, and
  // the cabinet's chamber and earthing items written as constants.
  EXPECT_EQ(codes.size(), 12u + 12u + 1u + 4u + 2u);
  EXPECT_GT(evaluated, 0);
  // The engine writes a whole float without decimals and a text cut to the CAST size.
  EXPECT_EQ(codes.count("CABLE-PROM-PD-1-4"), 1u);
  EXPECT_EQ(codes.count("CABLE-PROM-SEC-4-9"), 1u);
  EXPECT_EQ(codes.count("BLOQUE-100"), 1u);
  EXPECT_EQ(codes.count("ARMARIO-1200"), 1u);
}

}  // namespace
}  // namespace engine::test
