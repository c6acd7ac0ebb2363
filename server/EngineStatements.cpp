// One SQL text run through the query component (see EngineStatements.h).
#include "server/EngineStatements.h"

#include "engine/components/FieldTypeMap.h"
#include "engine/components/QUENTODatabase.h"
#include "engine/components/QUENTOQuery.h"
#include "engine/components/QUENTOSession.h"
#include "platform/dataset/Field.h"
#include "platform/net/DataSetWire.h"

namespace server {

namespace {

platform::WireFieldDef WireDefOf(const platform::Field& field) {
  platform::WireFieldDef w;
  w.Name = field.FieldName();
  const auto [type, subType] = engine::EngineFieldType(field.DataType());
  w.Type = type;
  w.SubType = subType;
  if (field.DataType() == platform::FieldType::BCD) {
    w.Scale = static_cast<std::uint16_t>(field.Size());
  } else if (platform::TypeHasSize(field.DataType())) {
    w.Size = static_cast<std::uint32_t>(field.Size());
  }
  w.Required = field.Required();
  w.AutoIncrement = field.DataType() == platform::FieldType::AutoInc;
  return w;
}

}  // namespace

std::int64_t RunStatement(engine::TQUENTODatabase& database, const std::string& sql,
                          const std::vector<StatementParam>& params,
                          const ResultReceiver* receiver) {
  engine::TQUENTOQuery query;
  query.SetSessionName(database.Session().SessionName());
  query.SetDatabaseName(database.DatabaseName());
  query.SetRequestLive(true);
  query.SetReadOnly(true);
  query.SetSQL(sql);
  for (const StatementParam& p : params) {
    platform::Param* param = query.GetParams().FindParam(p.Name);
    if (param == nullptr) continue;
    param->SetDataType(p.Type);
    if (p.Val.IsNull()) {
      param->Clear();
    } else {
      param->SetValue(p.Val);
    }
  }
  query.ExecSQL();
  if (!query.Active()) return query.RowsAffected();
  if (receiver != nullptr) {
    std::vector<platform::WireFieldDef> fields;
    std::vector<platform::FieldType> types;
    for (int i = 0; i < query.FieldCount(); ++i) {
      fields.push_back(WireDefOf(query.Fields(i)));
      types.push_back(query.Fields(i).DataType());
    }
    receiver->Fields(fields);
    platform::WireRow row(fields.size());
    for (query.First(); !query.Eof(); query.Next()) {
      for (int i = 0; i < query.FieldCount(); ++i) {
        row[static_cast<std::size_t>(i)] =
            platform::ValueToWire(query.Fields(i).GetValue(), types[static_cast<std::size_t>(i)]);
      }
      receiver->Row(row);
    }
  }
  query.Close();
  return 0;
}

WholeResult ReadAll(engine::TQUENTODatabase& database, const std::string& sql,
                    const std::vector<StatementParam>& params) {
  WholeResult result;
  ResultReceiver receiver;
  receiver.Fields = [&](const std::vector<platform::WireFieldDef>& fields) {
    result.Fields = fields;
  };
  receiver.Row = [&](const platform::WireRow& row) { result.Rows.push_back(row); };
  RunStatement(database, sql, params, &receiver);
  return result;
}

}  // namespace server
