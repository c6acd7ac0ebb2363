// The items of the SQL statement model.
#include "engine/sql/SqlItems.h"

#include <cstring>

#include "engine/base/FieldTypes.h"

namespace engine {

std::string StringConstantText(const TExpToken& node) {
  if (node.Kind != tkConstant || node.IsParameter != 0 || node.IsNull != 0 ||
      node.DataType != fldString || node.Data == nullptr || node.BufferSize <= 0) {
    return {};
  }
  const char* chars = reinterpret_cast<const char*>(node.Data.get());
  // The text ends at the first zero byte, or after BufferSize bytes when the buffer holds none, so
  // the read stays inside it.
  return std::string(chars, strnlen(chars, static_cast<std::size_t>(node.BufferSize)));
}

void TResultField::SetFieldName(std::string_view name) {
  if (name != FieldName) FieldName = CutShortText(name);
  // A later call replaces FieldName but keeps the ResultName already set, such as a written alias.
  if (ResultName.empty() && name != "*") ResultName = CutShortText(name);
}

void TCreateField::SetFromDefinition(std::uint16_t fieldNumber) {
  if (Definition == nullptr) return;
  const TExpToken& node = *Definition;
  FieldName = CutShortText(node.ColumnName);
  FieldNumber = fieldNumber;
  DataType = node.DataType;
  SubType = node.SubType;
  if (DataType == fldString) {
    // DataSize counts the terminator: 21 gives Size 20.
    Size = static_cast<std::uint8_t>(node.DataSize - 1);
  } else if (DataType == fldBytes || DataType == fldVarBytes) {
    Size = static_cast<std::uint8_t>(node.DataSize);
  } else if (DataType == fldBCD) {
    Scale = node.Scale;
  }
  // FieldName holds the new name by now, so it is saved before Left's overwrites it: definition B
  // with Left A ends as FieldName A, NewFieldName B.
  if (RedefineColumn && node.Left != nullptr) {
    NewFieldName = FieldName;
    FieldName = CutShortText(node.Left->ColumnName);
  }
}

void TCreateIndex::BuildFieldNames() {
  FieldNames.clear();
  for (const TTokenPtr& column : Columns) {
    // A constant without usable text still adds an empty name, so FieldNames and Columns keep
    // matching positions.
    FieldNames.push_back(column->Kind == tkConstant ? StringConstantText(*column)
                                                    : column->ColumnName);
  }
}

}  // namespace engine
