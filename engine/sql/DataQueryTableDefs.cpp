// The query's table definitions: CREATE TABLE, CREATE INDEX, ALTER TABLE, DROP TABLE and
// DROP INDEX, each a translation of the parsed definition into the table cursor's own
// operations (CreateTable, AddIndex, RestructureTable, DeleteTable, DeleteIndex).
//
// The cursor on the named table (ResultCursor) is made at preparation, in the statement's
// database, in the directory written before the name, or in memory. Every statement sets it up
// exclusive, not temporary and no query result, and leaves it closed, also after an error.
// Field descriptors are the 768-byte records of the data file, index descriptors the 120-byte
// records of the index file; every byte not set here is zero. Index slot 0 is the primary
// index (all zero: the default one), 1-30 the secondary indexes, 32 the text index.
//
// ALTER TABLE keeps what it does not name: the options not written take the table's values, a
// REDEFINE changes only the attributes written, and every existing column keeps its field
// number (the restructure copies each column's data by it), while added columns take numbers
// after the highest one.
#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/Scopes.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/IndexKey.h"

namespace engine {

namespace {

std::string Cut(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, count));
}

TIndexDesc EmptyIndexDesc() {
  TIndexDesc desc;
  std::memset(&desc, 0, sizeof desc);
  return desc;
}

// The closed cursor of a definition statement: it closes the table when the statement ends.
// The close writes what the statement left in the table's headers: leaving normally, its
// failure is the statement's; leaving by an error, that error is the one reported.
class TOpenTable {
 public:
  explicit TOpenTable(TDataCursor& cursor)
      : FCursor(cursor), FClose([this] {
          if (FCursor.IsOpen()) FCursor.Close();
        }) {
    FCursor.Open();
  }
  TOpenTable(const TOpenTable&) = delete;
  TOpenTable& operator=(const TOpenTable&) = delete;

 private:
  TDataCursor& FCursor;
  TOnExit<std::function<void()>> FClose;
};

}  // namespace

TFieldDesc TDataQuery::BuildFieldDesc(const TCreateField& field, std::uint16_t fieldNo) const {
  TFieldDesc desc = MakeEmptyFieldDesc();
  desc.FieldNo = fieldNo;
  SetShortString(desc.FieldName, Cut(field.FieldName, 30));
  SetShortString(desc.Description, Cut(field.Description, 50));
  desc.FieldType = field.DataType;
  desc.SubType = field.SubType;
  if (field.DataType == fldString || field.DataType == fldBytes || field.DataType == fldVarBytes) {
    desc.Size = field.Size;
  }
  if (field.DataType == fldBCD) desc.Scale = field.Scale;
  desc.Required = field.Required ? 1 : 0;
  desc.CharCase = field.CharCase;
  SetShortString(desc.MinValue, Cut(field.MinValue, 50));
  SetShortString(desc.MaxValue, Cut(field.MaxValue, 50));
  SetShortString(desc.DefaultValue, Cut(field.DefaultValue, 50));
  desc.Computed = 0;
  return desc;
}

void TDataQuery::FillIndexDesc(TIndexDesc& desc, TCreateIndex& index,
                               const std::vector<TFieldDesc>& fields, bool textIndex,
                               bool setColumnFlags) const {
  index.BuildFieldNames();
  if (index.FieldNames.size() > 16) SqlError("Too many columns specified for an index");
  std::memset(desc.FieldNumbers, 0, sizeof desc.FieldNumbers);
  for (std::size_t i = 0; i < index.FieldNames.size(); ++i) {
    const std::string& name = index.FieldNames[i];
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& f) {
      return SameTextIgnoringCase(GetShortString(f.FieldName), name);
    });
    if (found == fields.end()) {
      SqlError("Invalid field name '" + name + "' specified for " +
               (textIndex ? std::string("text index") : "index '" + index.IndexName + "'"));
    }
    desc.FieldNumbers[i] = found->FieldNo;
  }
  desc.FieldCount = static_cast<std::uint8_t>(index.FieldNames.size());
  if (textIndex) {
    SetShortString(desc.Name, "Sys Text");
    desc.Unique = 0;
    desc.Descending = 0;
    desc.CaseInsensitive = 0;
    desc.Compression = icFull;
    return;
  }
  SetShortString(desc.Name, Cut(index.IndexName, 30));
  desc.Unique = index.Unique ? 1 : 0;
  desc.Descending = index.Descending ? 1 : 0;
  desc.CaseInsensitive = index.NoCase ? 1 : 0;
  desc.Compression = index.Compression;
  if (setColumnFlags) std::memset(desc.FieldDescending, desc.Descending, 16);
}

void TDataQuery::SetUpDefinitionCursor() {
  TDataCursor& cursor = *ResultCursor;
  cursor.SetExclusive(true);
  cursor.SetInMemory(ResultInMemory);
  cursor.SetTemporary(false);
  cursor.SetQueryResult(false);
}

void TDataQuery::ExecuteCreateTable() {
  TTableDefinition definition;
  std::uint16_t number = 0;
  for (const auto& field : CreateFields) {
    field->SetFromDefinition(++number);
    definition.Fields.push_back(BuildFieldDesc(*field, number));
  }
  if (!CreateIndexes.empty()) {
    for (std::size_t i = 0; i < CreateIndexes.size() && i < 31; ++i) {
      FillIndexDesc(definition.Indexes[i], *CreateIndexes[i], definition.Fields, false, true);
    }
    definition.IndexCount = static_cast<int>(CreateIndexes.size()) - 1;
  }
  if (TextIndex) {
    FillIndexDesc(definition.Indexes[kTextIndex], *TextIndex, definition.Fields, true, false);
  }
  SetUpDefinitionCursor();
  TDataCursor& cursor = *ResultCursor;
  if (IfNotExists && cursor.Directory().TableExists(cursor.TableName(), ResultInMemory)) return;
  ApplyTableOptions(definition);
  definition.DefaultPrimaryAllowed = true;
  if (StopWordsGiven) definition.StopWords = StopWords;
  definition.SpaceChars = SpaceChars;
  definition.IncludeChars = IncludeChars;
  cursor.CreateTable(std::move(definition), false);
  if (LastAutoInc >= 0) {
    // LAST AUTOINC as ALTER TABLE takes it: the next value is the one after it.
    TOpenTable open(cursor);
    cursor.SetLastAutoInc(LastAutoInc);
  }
}

void TDataQuery::ExecuteCreateIndex() {
  SetUpDefinitionCursor();
  TDataCursor& cursor = *ResultCursor;
  TOpenTable open(cursor);
  std::vector<TFieldDesc> fields;
  for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i)
    fields.push_back(cursor.GetFieldDef(i));
  TCreateIndex& index = *CreateIndexes.front();
  TIndexDesc desc = EmptyIndexDesc();
  FillIndexDesc(desc, index, fields, false, true);
  if (IfNotExists && cursor.IndexExists(index.IndexName)) return;
  cursor.AddIndex(desc);
}

void TDataQuery::ExecuteDropTable() {
  SetUpDefinitionCursor();
  TDataCursor& cursor = *ResultCursor;
  if (IfExists && !cursor.Directory().TableExists(cursor.TableName(), ResultInMemory)) return;
  cursor.DeleteTable();
}

void TDataQuery::ExecuteDropIndex() {
  SetUpDefinitionCursor();
  TDataCursor& cursor = *ResultCursor;
  TOpenTable open(cursor);
  std::string name = IndexName;
  if (SameTextIgnoringCase(IndexName, "PRIMARY")) {
    if (IfExists && cursor.IsDefaultPrimaryIndex()) return;
    name.clear();
  } else if (IfExists && !cursor.IndexExists(IndexName)) {
    return;
  }
  cursor.DeleteIndex(name, true);
  // The index header goes to disk before the table closes: the next opener must not find the
  // index again.
  cursor.FlushBuffers({.Index = true});
}

void TDataQuery::ExecuteAlterTable() {
  SetUpDefinitionCursor();
  TDataCursor& cursor = *ResultCursor;
  cursor.SetPasswordCallback([this](TDataCursor&) { return Statement.DoPassword(); });
  TTableDefinition definition;
  {
    TOpenTable open(cursor);
    if (!EncryptedGiven) {
      Encrypted = cursor.IsEncrypted();
      Password = Encrypted ? cursor.GetTablePassword() : std::string();
    }
    if (!LanguageGiven) LanguageId = cursor.GetLanguageId();
    if (!SortGiven) SortId = cursor.GetSortId();
    if (!BlobBlockSizeGiven) BlobBlockSize = static_cast<std::uint16_t>(cursor.GetBlobBlockSize());
    if (!DescriptionGiven) Description = cursor.GetDescription();
    if (!UserMajorVersionGiven) UserMajorVersion = cursor.GetUserMajorVersion();
    if (!UserMinorVersionGiven) UserMinorVersion = cursor.GetUserMinorVersion();

    std::vector<TFieldDesc>& fields = definition.Fields;
    std::uint16_t maxFieldNo = 0;
    for (std::uint16_t i = 1; i <= cursor.GetFieldCount(); ++i) {
      fields.push_back(cursor.GetFieldDef(i));
      maxFieldNo = std::max(maxFieldNo, fields.back().FieldNo);
    }
    auto findColumn = [&](const std::string& name) {
      const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDesc& f) {
        return SameTextIgnoringCase(GetShortString(f.FieldName), name);
      });
      if (found == fields.end()) SqlError("Column " + name + " not found");
      return found;
    };
    for (const auto& entry : CreateFields) {
      TCreateField& field = *entry;
      if (field.AddColumn) {
        field.SetFromDefinition(++maxFieldNo);
        const TFieldDesc desc = BuildFieldDesc(field, maxFieldNo);
        const std::size_t n = fields.size();
        const std::size_t at =
            field.Position >= 1 && static_cast<std::size_t>(field.Position) <= n + 1
                ? static_cast<std::size_t>(field.Position) - 1
                : n;
        fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), desc);
      } else if (field.RedefineColumn) {
        field.SetFromDefinition(0);
        auto found = findColumn(field.FieldName);
        TFieldDesc desc = *found;
        if (field.Position >= 1) {
          fields.erase(found);
          const std::size_t at =
              std::min<std::size_t>(static_cast<std::size_t>(field.Position) - 1, fields.size());
          found = fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(at), desc);
        }
        TFieldDesc& target = *found;
        if (field.DataType != 0) {
          target.FieldType = field.DataType;
          target.SubType = field.SubType;
          target.Size = (field.DataType == fldString || field.DataType == fldBytes ||
                         field.DataType == fldVarBytes)
                            ? field.Size
                            : 0;
          target.Scale = field.DataType == fldBCD ? field.Scale : 0;
        }
        if (!field.NewFieldName.empty()) {
          SetShortString(target.FieldName, Cut(field.NewFieldName, 30));
        }
        if (field.DescriptionGiven) {
          SetShortString(target.Description, Cut(field.Description, 50));
        }
        if (field.RequiredGiven) target.Required = field.Required ? 1 : 0;
        if (field.CharCaseGiven) target.CharCase = field.CharCase;
        if (field.DefaultValueGiven) {
          SetShortString(target.DefaultValue, Cut(field.DefaultValue, 50));
        }
        if (field.MinValueGiven) SetShortString(target.MinValue, Cut(field.MinValue, 50));
        if (field.MaxValueGiven) SetShortString(target.MaxValue, Cut(field.MaxValue, 50));
        target.Computed = 0;
      } else if (field.DropColumn) {
        field.SetFromDefinition(0);
        fields.erase(findColumn(field.FieldName));
      }
    }

    definition.IndexCount = cursor.GetIndexCount();
    for (int i = 0; i <= definition.IndexCount; ++i) {
      definition.Indexes[static_cast<std::size_t>(i)] =
          cursor.GetIndexDesc(static_cast<std::uint8_t>(i));
    }
    definition.Indexes[kTextIndex] = cursor.GetIndexDesc(kTextIndex);
    bool primaryDropped = false;
    bool defaultPrimary = cursor.IsDefaultPrimaryIndex();
    for (const auto& entry : CreateIndexes) {
      TCreateIndex& index = *entry;
      TIndexDesc& primary = definition.Indexes[0];
      if (index.DropIndex) {
        primary = EmptyIndexDesc();
        primaryDropped = true;
        defaultPrimary = true;
        continue;
      }
      if (index.AddIndex && !defaultPrimary && !primaryDropped) {
        SqlError("Cannot REDEFINE the primary key using the ADD keyword");
      }
      const std::array<std::uint8_t, 16> columnFlags = [&] {
        std::array<std::uint8_t, 16> flags{};
        std::memcpy(flags.data(), primary.FieldDescending, 16);
        return flags;
      }();
      FillIndexDesc(primary, index, fields, false, false);
      std::memcpy(primary.FieldDescending, columnFlags.data(), 16);
      defaultPrimary = false;
    }
    if (TextIndex) {
      definition.Indexes[kTextIndex] = EmptyIndexDesc();
      FillIndexDesc(definition.Indexes[kTextIndex], *TextIndex, fields, true, false);
    }
  }
  SetUpDefinitionCursor();
  ApplyTableOptions(definition);
  if (StopWordsGiven) definition.StopWords = StopWords;
  if (StopWordsGiven) {
    definition.SpaceChars = SpaceChars;
    definition.IncludeChars = IncludeChars;
  }
  cursor.RestructureTable(std::move(definition), LastAutoInc, NoBackup);
}

}  // namespace engine
