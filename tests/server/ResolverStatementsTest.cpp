// The statements a resolver writes for each kind of change, the WHERE clause on keys or on every
// field (NULL-safe, through ExcludeFromWhere), and the published queries the services find.
#include <gtest/gtest.h>

#include "engine/base/FieldTypes.h"
#include "platform/dataset/DatabaseError.h"
#include "server/LEDefService.h"
#include "server/NamedQueries.h"
#include "server/ResolverStatements.h"

namespace server {
namespace {

using platform::WireFieldDef;
using platform::WireValue;

// Builds one column definition for kFields. Only a string column gets a size, 40; the other types
// carry 0. The autoInc flag is what later decides whether Orden is written or listed among the
// generated fields.
WireFieldDef F(std::string name, std::uint8_t type, std::uint8_t subType = 0,
               bool autoInc = false) {
  WireFieldDef f;
  f.Name = std::move(name);
  f.Type = type;
  f.SubType = subType;
  f.Size = type == engine::fldString ? 40 : 0;
  f.AutoIncrement = autoInc;
  return f;
}

// idProyecto, Nombre, Fecha, Estado, Observaciones (memo), Orden (auto-increment), "Nota final"
const std::vector<WireFieldDef> kFields = {F("idProyecto", engine::fldInteger),
                                           F("Nombre", engine::fldString),
                                           F("Fecha", engine::fldDate),
                                           F("Estado", engine::fldSmallInt),
                                           F("Observaciones", engine::fldBlob, engine::fldstMemo),
                                           F("Orden", engine::fldInteger, 0, true),
                                           F("Nota final", engine::fldString)};

// The values must stand in the order of kFields, one for each of its seven columns, because
// statements pair value and column by position. Only id, Nombre and Estado vary, so two rows with
// the same id can differ in positions 1 and 3 alone; Nota final is always NULL.
std::vector<WireValue> Row(std::int32_t id, std::string nombre, WireValue estado) {
  return {WireValue::Integer(id),    WireValue::String(std::move(nombre)),
          WireValue::Date(738000),   estado,
          WireValue::String("memo"), WireValue::Integer(3),
          WireValue::Null()};
}

// Joins the parameter names in the order they are bound, so a test can check the bound list apart
// from the SQL text.
std::string Names(const BoundStatement& s) {
  std::string names;
  for (const StatementParam& p : s.Params) names += (names.empty() ? "" : ",") + p.Name;
  return names;
}

// Parameter names tell which row and column a value comes from: "n" is the new row, "o" the old
// one, and the number is the position in kFields. Fecha at position 2 is thus :n2 when written and
// :o2 when compared.
TEST(ResolverStatementsTest, StatementsOfEachChange) {
  ResolverSettings plain;
  ResolverSettings autoInc;
  autoInc.UpdateInsertAutoIncFields = true;
  // The handler answers through its second argument. Starting from false keeps in the WHERE clause
  // a field the handler leaves untouched.
  const auto exclude = [](int i) {
    bool out = false;
    TLEDefService::rvOperadoresExcludeFromWhere(i, out);
    return out;
  };
  const std::vector<WireValue> old = Row(7, "Red", WireValue::Null());
  const std::vector<WireValue> now = Row(7, "Red troncal", WireValue::SmallInt(2));
  const ResolverStatements byKey("Proyectos", kFields, "idProyecto", plain, {});
  const BoundStatement insert = byKey.Insert(now);
  // Orden, at position 5, is auto-increment and the plain settings do not write it, so the names
  // jump from :n4 to :n6. Positions are not renumbered when a column is left out.
  EXPECT_EQ(insert.Sql,
            "INSERT INTO Proyectos (idProyecto, Nombre, Fecha, Estado, Observaciones, "
            "\"Nota final\") VALUES (:n0, :n1, :n2, :n3, :n4, :n6)");
  EXPECT_EQ(Names(insert), "n0,n1,n2,n3,n4,n6");
  EXPECT_EQ(byKey.GeneratedFields(), std::vector<int>{5});
  // SET holds just the columns whose value changed: Nombre went from "Red" to "Red troncal" and
  // Estado from NULL to 2. The key is compared with its old value.
  EXPECT_EQ(byKey.Update(old, now)->Sql,
            "UPDATE Proyectos SET Nombre = :n1, Estado = :n3 WHERE idProyecto = :o0");
  EXPECT_EQ(byKey.Delete(old).Sql, "DELETE FROM Proyectos WHERE idProyecto = :o0");
  // Two equal rows leave nothing to set, so the result is an empty optional and the caller has no
  // statement to run.
  EXPECT_FALSE(byKey.Update(old, old).has_value());

  // Every non-BLOB field, NULL-safe; auto-increment fields written where the resolver says so.
  const ResolverStatements allFields("Proyectos", kFields, "*", autoInc, {});
  // Estado and Nota final are NULL in the old row. They become IS NULL, since "= :o3" would match
  // no row with a NULL there, and they bind no parameter: o3 and o6 are missing from the names
  // below. The memo at position 4 is not compared.
  EXPECT_EQ(allFields.Delete(old).Sql,
            "DELETE FROM Proyectos WHERE idProyecto = :o0 AND Nombre = :o1 AND Fecha = :o2 AND "
            "Estado IS NULL AND Orden = :o5 AND \"Nota final\" IS NULL");
  EXPECT_EQ(Names(allFields.Delete(old)), "o0,o1,o2,o5");
  EXPECT_TRUE(allFields.GeneratedFields().empty());
  EXPECT_NE(allFields.Insert(now).Sql.find(":n5"), std::string::npos);

  // rvOperadores: only the first three positions reach WHERE.
  const ResolverStatements operadores("Proyectos", kFields, "", plain, exclude);
  // An empty key list also compares the fields, less those the handler excludes. The exclusion
  // touches WHERE only: Estado, at position 3, is left out there but still set.
  EXPECT_EQ(operadores.Update(old, now)->Sql,
            "UPDATE Proyectos SET Nombre = :n1, Estado = :n3 WHERE idProyecto = :o0 AND Nombre = "
            ":o1 AND Fecha = :o2");
}

// A column a join brought into the result (the operator's name beside a project) is neither
// written nor compared: the table has no such column.
TEST(ResolverStatementsTest, WritesOnlyTheColumnsOfTheTable) {
  ResolverSettings plain;
  const std::vector<WireValue> old = Row(7, "Red", WireValue::Null());
  const std::vector<WireValue> now = Row(7, "Red troncal", WireValue::SmallInt(2));
  ResolverStatements byKey("Proyectos", kFields, "idProyecto", plain, {});
  // Names match whatever their case, while the SQL keeps the spelling of kFields. Nombre is the
  // one column missing here, so it drops out of the statements, yet Fecha remains :n2.
  byKey.KeepColumns({"IDPROYECTO", "fecha", "Estado", "Observaciones", "Orden", "Nota final"});
  EXPECT_EQ(byKey.Insert(now).Sql,
            "INSERT INTO Proyectos (idProyecto, Fecha, Estado, Observaciones, \"Nota final\") "
            "VALUES (:n0, :n2, :n3, :n4, :n6)");
  EXPECT_EQ(byKey.Update(old, now)->Sql,
            "UPDATE Proyectos SET Estado = :n3 WHERE idProyecto = :o0");
  ResolverStatements allFields("Proyectos", kFields, "*", plain, {});
  allFields.KeepColumns({"idProyecto", "Fecha"});
  EXPECT_EQ(allFields.Delete(old).Sql,
            "DELETE FROM Proyectos WHERE idProyecto = :o0 AND Fecha = :o2");
  // A change only of a column the table lacks writes nothing.
  EXPECT_FALSE(allFields.Update(old, Row(7, "Otro", WireValue::Null())).has_value());
}

TEST(ResolverStatementsTest, RefusesWhatWouldReachTheWrongRows) {
  ResolverSettings plain;
  // A key column that is not among the fields is refused in the constructor, before any statement
  // can be asked for.
  EXPECT_THROW(ResolverStatements("Proyectos", kFields, "idProyecto;Codigo", plain, {}),
               platform::EDatabaseError);
  // Excluding every field is accepted at construction; the error comes when a statement needs a
  // WHERE clause and no field is left for it.
  const ResolverStatements nothing("Proyectos", kFields, "*", plain, [](int) { return true; });
  const std::vector<WireValue> old = Row(1, "a", WireValue::Null());
  try {
    nothing.Delete(old);
    FAIL() << "a DELETE without WHERE was written";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(
        e.what(),
        "Ningún campo de la tabla Proyectos puede identificar la fila: el cambio no se graba.");
  }
  // A name with a space is quoted, and each quote inside it is doubled so that it does not end the
  // identifier early.
  EXPECT_EQ(ResolverStatements::Name("Tabla \"x\""), "\"Tabla \"\"x\"\"\"");
}

TEST(NamedQueriesTest, EachServicePublishesItsQueriesAndResolvers) {
  // Publishing or removing a query or resolver means changing these counts too.
  EXPECT_EQ(DefCatalog().Queries.size(), 31u);  // and ClientSideQuery for SQL texts
  EXPECT_EQ(DefCatalog().Resolvers.size(), 15u);
  // Lookup ignores case but returns the entry with its published spelling; an unknown name gives a
  // null pointer.
  for (const char* name : {"PROYECTOS", "proyectos", "Proyectos"}) {
    ASSERT_NE(DefCatalog().FindQuery(name), nullptr) << name;
    EXPECT_EQ(DefCatalog().FindQuery(name)->Name, "Proyectos");
  }
  EXPECT_EQ(DefCatalog().FindQuery("Nada"), nullptr);
  EXPECT_NE(SecurityCatalog().FindQuery("perfiles"), nullptr);
  EXPECT_EQ(SecurityCatalog().FindQuery("Proyectos"), nullptr);

  // Several key columns are separated by semicolons. The two queries on UsuariosTablas share table
  // and keys, but the second names no resolver, and Proyectos uses the resolver of Operadores.
  const struct {
    const char* Query;
    const char* Table;
    const char* Keys;
    const char* Resolver;
  } writes[] = {
      {"Operadores", "Operadores", "idOperador", "rvOperadores"},
      {"Proyectos", "Proyectos", "idProyecto", "rvOperadores"},
      {"UsuariosTablas", "UsuariosTablas", "Usuario;Tabla", "rvUsuariosTablas"},
      {"qryUsuariosTablas", "UsuariosTablas", "Usuario;Tabla", ""},
      {"TestNov", "TestNov", "Code;ID", "rvTestNov"},
      {"Reportes", "Reportes", "Nombre", "rvReportes"},
  };
  for (const auto& w : writes) {
    const NamedQuery& q = *DefCatalog().FindQuery(w.Query);
    EXPECT_EQ(q.TableName, w.Table) << w.Query;
    EXPECT_EQ(q.KeyFields, w.Keys) << w.Query;
    EXPECT_EQ(q.Resolver, w.Resolver) << w.Query;
  }
  const NamedQuery& usuarios = *DefCatalog().FindQuery("UsuariosTablas");
  ASSERT_EQ(usuarios.Params.size(), 2u);
  EXPECT_EQ(usuarios.Params[1].Type, platform::FieldType::String);
  // The text is compared exactly, line breaks and the space before the last one included.
  EXPECT_EQ(DefCatalog().FindQuery("ExisteOperador")->Sql(),
            "select idOperador, count(idOperador) AS Kont \nfrom Operadores\nwhere "
            "idOperador=:idOperador "
            "\ngroup by idOperador");

  EXPECT_TRUE(DefCatalog().FindResolver("rvDepartamentos")->UpdateInsertAutoIncFields);
  EXPECT_FALSE(DefCatalog().FindResolver("rvCentros")->UpdateInsertAutoIncFields);
  EXPECT_TRUE(DefCatalog().FindResolver("rvTestDebCred")->AllOrNothing);
  EXPECT_FALSE(DefCatalog().FindResolver("rvTestNov")->AllOrNothing);
  const ResolverSettings& security = *SecurityCatalog().FindResolver("Resolver1");
  EXPECT_TRUE(security.AllOrNothing && security.UpdateInsertAutoIncFields);
  for (const NamedQuery& q : ReportCatalog().Queries) EXPECT_FALSE(q.Refusal.empty()) << q.Name;
}

}  // namespace
}  // namespace server
