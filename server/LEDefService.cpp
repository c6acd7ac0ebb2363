// "DEF_QUERY" and its handlers (see LEDefService.h).
#include "server/LEDefService.h"

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/net/DataSetWire.h"
#include "server/EngineStatements.h"

namespace server {

using platform::FieldType;
using platform::WireValue;

namespace {

// Keeps a total per Code in step with inserted rows, and limits which fields identify a row in
// WHERE. OnInsert passes only rows of one resolver to rvTestNovInsert, which reads the total's
// row, builds a single change from it and writes that change on the service's own database.
// HandlesInserts tests the same resolver name as OnInsert, so the two must be changed together.
bool Same(const std::string& a, const std::string& b) {
  return engine::UpperText(a) == engine::UpperText(b);
}

std::size_t FieldAt(const std::vector<platform::WireFieldDef>& fields, const std::string& name,
                    const std::string& table) {
  // Case is ignored and the first match wins. An unknown name raises instead of returning a
  // marker, so callers index with the result unchecked.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (Same(fields[i].Name, name)) return i;
  }
  throw platform::EDatabaseError(table + ": Field '" + name + "' not found");
}

// a + b in the kind the field keeps (NULL counts as 0).
WireValue Add(const platform::WireFieldDef& field, const WireValue& a, const WireValue& b) {
  const FieldType type = platform::FieldDefFromWire(field).DataType;
  // ValueFromWire is given values to move from, so the const arguments are copied first.
  WireValue wa = a, wb = b;
  const platform::Value va = platform::ValueFromWire(std::move(wa), type, field.Name);
  const platform::Value vb = platform::ValueFromWire(std::move(wb), type, field.Name);
  platform::Value sum;
  if (platform::IsIntegerType(type)) {
    sum = platform::Value(va.ToInt64() + vb.ToInt64());
  } else if (type == FieldType::Currency || type == FieldType::BCD) {
    // Adds the whole Units of both amounts, so no sum of money passes through a double and picks
    // up a binary rounding error.
    sum = platform::Value(platform::Currency{va.ToCurrency().Units + vb.ToCurrency().Units});
  } else {
    sum = platform::Value(va.ToDouble() + vb.ToDouble());
  }
  // The sum may be wider than the field, as with the Int64 sum of a Smallint field, so it is
  // coerced back before it is encoded.
  return platform::ValueToWire(platform::CoerceValue(type, 0, sum, field.Name), type);
}

}  // namespace

void TLEDefService::rvOperadoresExcludeFromWhere(int fieldDefIndex, bool& exclude) {
  // Sets the flag only to true, so the caller must start it at false. Index 2 leaves it alone and
  // index 3 sets it.
  if (fieldDefIndex > 2) exclude = true;
}

bool TLEDefService::ExcludeFromWhere(const ResolverSettings& resolver, int fieldDefIndex) const {
  bool exclude = false;
  if (resolver.Name == "rvOperadores") rvOperadoresExcludeFromWhere(fieldDefIndex, exclude);
  return exclude;
}

void TLEDefService::OnInsert(const ResolverSettings& resolver, const ResolverStatements& statements,
                             const std::vector<WireValue>& newValues, bool& skip) {
  // The comparison is exact, unlike the catalog's look-ups, so the spelling must be the catalog's
  // own.
  if (resolver.Name != "rvTestNov") return;
  bool abort = false;
  rvTestNovInsert(statements, newValues, skip, abort);
}

bool TLEDefService::HandlesInserts(const ResolverSettings& resolver) const {
  return resolver.Name == "rvTestNov";
}

void TLEDefService::rvTestNovInsert(const ResolverStatements& statements,
                                    const std::vector<WireValue>& newValues, bool& skip,
                                    bool& abort) {
  try {
    // Row values carry no names. Their positions follow the field list of the statements they came
    // with, so both are looked up there.
    const std::size_t code = FieldAt(statements.Fields(), "Code", statements.Table());
    const std::size_t valor = FieldAt(statements.Fields(), "valor", statements.Table());
    const NamedQuery& debCred = Named("TestDebCred");
    const ResolverSettings& resolver = *Catalog().FindResolver(debCred.Resolver);
    const WholeResult open =
        ReadAll(Database(), debCred.Sql(),
                BindParams(&debCred, debCred.Sql(), {{"Code", newValues[code]}}));
    // The total's row has its own field order, so positions found for the inserted row must not be
    // used on it.
    const std::size_t debCode = FieldAt(open.Fields, "Code", debCred.TableName);
    const std::size_t debValor = FieldAt(open.Fields, "valor", debCred.TableName);
    const ResolverStatements debStatements(debCred.TableName, open.Fields, debCred.KeyFields,
                                           resolver, {});
    platform::Change change;
    if (!open.Rows.empty()) {
      change.Kind = platform::WireChangeKind::Modify;
      // Both sides start as the row just read, so valor is the one field that differs. With a
      // stored valor of 100 and an inserted 25, the old value stays 100 and the new one becomes
      // 125.
      change.OldValues = open.Rows.front();
      change.NewValues = change.OldValues;
    } else {
      change.Kind = platform::WireChangeKind::Insert;
      change.NewValues.assign(open.Fields.size(), WireValue::Null());
      change.NewValues[debCode] = newValues[code];
      // Starts a new total at zero in the field's own type, so the addition below serves both
      // branches: 0 plus 25 gives 25.
      change.NewValues[debValor] = Add(open.Fields[debValor], WireValue::Integer(0), {});
    }
    change.NewValues[debValor] =
        Add(open.Fields[debValor], change.NewValues[debValor], newValues[valor]);
    WriteChange(nullptr, debStatements, resolver, change, 0, 0);
  } catch (const engine::EQUENTOEngineError& e) {
    // Either handler ends in EResolveAbort, so the caller meets one exception type whatever
    // failed, look-ups included.
    abort = true;
    throw EResolveAbort(ClientErrorText(e, Database()));
  } catch (const std::exception& e) {
    abort = true;
    throw EResolveAbort(e.what());
  }
  skip = false;
}

}  // namespace server
