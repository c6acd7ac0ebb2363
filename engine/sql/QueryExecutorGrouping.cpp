// The executor after the row loop: aggregates over one group or over the groups of GROUP
// BY, HAVING, DISTINCT, ORDER BY, TOP and UNION, all over the query's own result table.
//
// Grouping, DISTINCT, ORDER BY and the duplicate removal of UNION are one operation: the result
// table is sorted and condensed in place by the data file (TDataCursor::BulkProcess), with other
// keys and flags each time. An aggregate's running value lives in its own result column of the
// group's output record, so memory does not grow with the number of groups. While the groups
// (or DISTINCT rows) are few, the row loop condenses them in memory (TGroupBuffer) and only the
// finished groups are written, in key order, with no sort; when they outgrow the buffer, the
// groups held so far are written as partial groups (their count, sum and AVG counter standing
// for their rows) and the sort completes them.
//
// Values are widened for the accumulation when the row loop writes them
// (ConvertAggregateInput): SUM of small integers and words accumulates in 32 bits, SUM of
// integers in 64, AVG of integer kinds in float; a sum that leaves its type's range raises an
// error rather than wrapping. AVG keeps its count in a hidden "Sys__Avg__Count<n>" column and,
// over dates and times, its sum in a hidden 64-bit "Sys__Avg__Sum<n>" column beside the 32-bit
// result.
//
// TOP limits exactly one step: the row loop when nothing follows it, else the grouping or
// DISTINCT step when ORDER BY is absent or already satisfied by it, else the ORDER BY sort.
// MaxRowCount limits the rows of the finished result, never the input of an aggregate. UNION
// parts are combined from the last to the first, so A UNION B UNION ALL C is
// A UNION (B UNION ALL C). A canned last part with nothing of its own to condense or sort, whose
// records are laid out as the part's before it, runs after that part and appends its rows to
// that part's table directly; any other part is copied from its own result.
//
// A live result has no table of its own to sort: its ORDER BY is served by an index of the first
// source table whose columns, descending flags and (for strings) case flag give that order, and
// without one the result is canned.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/base/BufferUtils.h"
#include "engine/base/CaseMap.h"
#include "engine/base/EngineError.h"
#include "engine/base/FieldTypes.h"
#include "engine/base/NumberUtils.h"
#include "engine/base/TextUtils.h"
#include "engine/expr/ExpCheck.h"
#include "engine/expr/ExpCodes.h"
#include "engine/expr/ExpEval.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/QueryAccess.h"
#include "engine/sql/QueryExecutor.h"
#include "engine/sql/QueryHelpers.h"
#include "engine/sql/QueryStatement.h"
#include "engine/storage/DataCursor.h"
#include "engine/storage/DataDirectory.h"
#include "engine/storage/DataFile.h"
#include "engine/storage/DataSession.h"
#include "engine/storage/IndexKey.h"

namespace engine {

namespace {

constexpr std::size_t kValueSize = kMaxFieldSize + 5;

[[noreturn]] void SumOverflow(const TResultField& field) {
  SqlError("Numeric overflow in aggregate column '" + field.ResultName + "'");
}

std::int64_t CheckedAdd(const TResultField& field, std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) SumOverflow(field);
  return sum;
}

void StoreCurrency(const TResultField& field, std::int64_t value, std::uint8_t* target) {
  TBcd bcd{};
  if (!CurrencyToBCD(value, field.ResultScale, bcd)) SumOverflow(field);
  std::memcpy(target, &bcd, sizeof bcd);
}

// Adds Value into Accumulator by the aggregate kind and the result type.
void AggregateStep(const TResultField& field, bool accumulatorIsNull, std::uint8_t* accumulator,
                   const std::uint8_t* value) {
  const std::uint8_t type = field.ResultType;
  switch (field.AggregateKind) {
    case akCount:
      // A row counts 1 (the row loop stores 1); a group held in memory counts its rows.
      Store(accumulator, Load<std::int32_t>(accumulator) + Load<std::int32_t>(value));
      return;
    case akSum:
    case akRunSum:
    case akAvg:
      switch (type) {
        case fldDate:
        case fldTime:
        case fldInteger: {
          const std::int64_t sum =
              std::int64_t{Load<std::int32_t>(accumulator)} + Load<std::int32_t>(value);
          if (sum > INT32_MAX || sum < INT32_MIN) SumOverflow(field);
          Store(accumulator, static_cast<std::int32_t>(sum));
          return;
        }
        case fldLargeInt:
          Store(accumulator,
                CheckedAdd(field, Load<std::int64_t>(accumulator), Load<std::int64_t>(value)));
          return;
        case fldFloat:
        case fldTimeStamp:
          Store(accumulator, Load<double>(accumulator) + Load<double>(value));
          return;
        case fldBCD:
          StoreCurrency(field,
                        CheckedAdd(field, BCDToCurrency(Load<TBcd>(accumulator)),
                                   BCDToCurrency(Load<TBcd>(value))),
                        accumulator);
          return;
        default:
          return;
      }
    case akMin:
    case akMax: {
      const bool min = field.AggregateKind == akMin;
      auto pick = [&](auto current, auto candidate) {
        return min ? candidate < current : candidate > current;
      };
      switch (type) {
        case fldSmallInt:
          if (accumulatorIsNull ||
              pick(Load<std::int16_t>(accumulator), Load<std::int16_t>(value))) {
            std::memcpy(accumulator, value, 2);
          }
          return;
        case fldWord:
          if (accumulatorIsNull ||
              pick(Load<std::uint16_t>(accumulator), Load<std::uint16_t>(value))) {
            std::memcpy(accumulator, value, 2);
          }
          return;
        case fldDate:
        case fldTime:
        case fldInteger:
          if (accumulatorIsNull ||
              pick(Load<std::int32_t>(accumulator), Load<std::int32_t>(value))) {
            std::memcpy(accumulator, value, 4);
          }
          return;
        case fldFloat:
        case fldTimeStamp:
          if (accumulatorIsNull || pick(Load<double>(accumulator), Load<double>(value))) {
            std::memcpy(accumulator, value, 8);
          }
          return;
        case fldLargeInt:
          if (accumulatorIsNull ||
              pick(Load<std::int64_t>(accumulator), Load<std::int64_t>(value))) {
            std::memcpy(accumulator, value, 8);
          }
          return;
        case fldBCD: {
          const std::int64_t candidate = BCDToCurrency(Load<TBcd>(value));
          if (accumulatorIsNull || pick(BCDToCurrency(Load<TBcd>(accumulator)), candidate)) {
            StoreCurrency(field, candidate, accumulator);
          }
          return;
        }
        default:
          return;
      }
    }
    default:
      return;
  }
}

// Currency divided by N, rounded to the nearest ten-thousandth with halves to even.
std::int64_t DivideCurrency(std::int64_t sum, std::int64_t n) {
  std::int64_t quotient = sum / n;
  const std::int64_t remainder = sum % n;
  const std::int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice > n || (twice == n && (quotient % 2) != 0)) quotient += sum < 0 ? -1 : 1;
  return quotient;
}

// A value of an aggregate column: its indicator byte at Offset, its bytes after it.
struct TSlotValue {
  alignas(8) std::uint8_t Bytes[40] = {};
  bool Null = true;
};

void ReadSlot(const std::uint8_t* record, std::uint16_t offset, std::uint8_t size,
              TSlotValue& value) {
  value.Null = record[offset] == 0;
  std::memcpy(value.Bytes, record + offset + 1, size);
}

void WriteSlot(std::uint8_t* record, std::uint16_t offset, std::uint8_t size,
               const std::uint8_t* bytes) {
  record[offset] = 1;
  std::memcpy(record + offset + 1, bytes, size);
}

// Whether Type holds a number, a date or a time: the values an aggregate of stored bytes adds up
// or compares.
bool IsNumberOrMoment(std::uint8_t type) {
  switch (type) {
    case fldSmallInt:
    case fldWord:
    case fldInteger:
    case fldUInt32:
    case fldLargeInt:
    case fldFloat:
    case fldBCD:
    case fldDate:
    case fldTime:
    case fldTimeStamp:
      return true;
    default:
      return false;
  }
}

template <typename T>
T ReadNumber(const std::uint8_t* record, std::uint16_t offset, bool& isNull) {
  isNull = record[offset] == 0;
  return isNull ? T{} : Load<T>(record + offset + 1);
}

template <typename T>
void WriteNumber(std::uint8_t* record, std::uint16_t offset, T value) {
  record[offset] = 1;
  Store(record + offset + 1, value);
}

// The bytes the groups held in memory may take, with their keys and hash slots.
constexpr std::size_t kGroupBufferBytes = 256 * 1024;

// The bytes of a UNION part's records read at once while they are copied.
constexpr std::size_t kUnionBlockBytes = 64 * 1024;

// The bytes of result rows gathered for one append.
constexpr std::size_t kRowBlockBytes = 64 * 1024;

}  // namespace

void TQueryExecutor::ConvertAggregateInput(std::uint8_t kind, std::uint8_t sourceType,
                                           std::uint8_t* value) {
  switch (kind) {
    case akSum:
    case akRunSum:
      if (sourceType == fldSmallInt) {
        Store<std::int32_t>(value, Load<std::int16_t>(value));
      } else if (sourceType == fldInteger) {
        Store<std::int64_t>(value, Load<std::int32_t>(value));
      } else if (sourceType == fldWord) {
        Store<std::int32_t>(value, Load<std::uint16_t>(value));
      }
      return;
    case akAvg:
      if (sourceType == fldSmallInt) {
        Store<double>(value, Load<std::int16_t>(value));
      } else if (sourceType == fldInteger) {
        Store<double>(value, Load<std::int32_t>(value));
      } else if (sourceType == fldWord) {
        Store<double>(value, Load<std::uint16_t>(value));
      } else if (sourceType == fldLargeInt) {
        Store<double>(value, static_cast<double>(Load<std::int64_t>(value)));
      }
      return;
    case akCount:
      Store<std::int32_t>(value, 1);
      return;
    default:
      return;
  }
}

void TQueryExecutor::PrepareAggregateSlots() {
  const std::vector<TFieldDesc>& descs = ResultCursor->FieldDescs();
  auto offsetOf = [&](std::uint16_t fieldNo, std::uint8_t* size) -> std::uint16_t {
    if (fieldNo == 0) return 0;
    const auto desc = std::find_if(descs.begin(), descs.end(),
                                   [&](const TFieldDesc& d) { return d.FieldNo == fieldNo; });
    if (desc == descs.end()) ResultCursor->RaiseError(QUENTO_OUTOFRANGE, std::to_string(fieldNo));
    if (size != nullptr) *size = desc->PhysSize;
    return desc->Offset;
  };
  AggregateSlots.clear();
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    if (field.AggregateKind == akNone) continue;
    TAggregateSlot slot;
    slot.Field = &field;
    slot.Value = offsetOf(field.ResultFieldNo, &slot.Size);
    if (slot.Size > sizeof(TSlotValue::Bytes)) {
      ResultCursor->RaiseError(QUENTO_INVALIDFLDTYPE, field.ResultName);
    }
    slot.Counter = offsetOf(field.CounterFieldNo, nullptr);
    slot.Sum = offsetOf(field.SumFieldNo, nullptr);
    AggregateSlots.push_back(slot);
  }
}

void TQueryExecutor::AccumulateAggregates(bool first, const std::uint8_t* data,
                                          std::uint8_t* group) {
  // The record layout of every aggregate column is fixed by the result table: values are
  // numbers, dates, times and timestamps of at most 34 bytes, never computed. Data is either a
  // row of the row loop (hidden counter and sum NULL) or a group condensed in memory, whose
  // counter and sum hold its rows' count and sum: both add in alike.
  for (const TAggregateSlot& slot : AggregateSlots) {
    const TResultField& field = *slot.Field;
    const std::uint8_t kind = field.AggregateKind;
    if (!first && slot.Sum == 0) {
      // The common steps worked out in place, as AggregateStep and the counter below do them:
      // a count, and a float sum or average.
      if (kind == akCount && field.ResultType == fldInteger && slot.Size == 4) {
        if (data[slot.Value] != 0) {
          WriteNumber<std::int32_t>(group, slot.Value,
                                    Load<std::int32_t>(group + slot.Value + 1) +
                                        Load<std::int32_t>(data + slot.Value + 1));
        }
        continue;
      }
      if ((kind == akSum || kind == akRunSum || kind == akAvg) && slot.Size == 8 &&
          (field.ResultType == fldFloat || field.ResultType == fldTimeStamp)) {
        const bool valueNull = data[slot.Value] == 0;
        if (!valueNull) {
          WriteNumber<double>(
              group, slot.Value,
              Load<double>(group + slot.Value + 1) + Load<double>(data + slot.Value + 1));
        }
        if (kind == akAvg) {
          bool countNull = false;
          std::int32_t count = ReadNumber<std::int32_t>(data, slot.Counter, countNull);
          if (countNull) count = valueNull ? 0 : 1;
          if (count > 0) {
            bool counterNull = false;
            const std::int32_t counter = ReadNumber<std::int32_t>(group, slot.Counter, counterNull);
            WriteNumber<std::int32_t>(group, slot.Counter, counterNull ? count : counter + count);
          }
        }
        continue;
      }
    }
    TSlotValue value;
    TSlotValue accumulator;
    ReadSlot(data, slot.Value, slot.Size, value);
    ReadSlot(group, slot.Value, slot.Size, accumulator);
    if (!first || (!GroupingPass && field.AggregateKind == akRunSum)) {
      // AVG of dates and times sums in its hidden 64-bit column only: the 32-bit result
      // column could overflow long before the average does.
      if (!value.Null && slot.Sum == 0) {
        AggregateStep(field, accumulator.Null, accumulator.Bytes, value.Bytes);
        WriteSlot(group, slot.Value, slot.Size, accumulator.Bytes);
      }
      if (slot.Sum != 0) {
        bool addendNull = false;
        std::int64_t addend = ReadNumber<std::int64_t>(data, slot.Sum, addendNull);
        if (addendNull && !value.Null) {
          addend = Load<std::int32_t>(value.Bytes);
          addendNull = false;
        }
        if (!addendNull) {
          bool sumNull = false;
          const std::int64_t sum = ReadNumber<std::int64_t>(group, slot.Sum, sumNull);
          WriteNumber(group, slot.Sum, CheckedAdd(field, sum, addend));
        }
      }
      if (field.AggregateKind == akAvg) {
        bool countNull = false;
        std::int32_t count = ReadNumber<std::int32_t>(data, slot.Counter, countNull);
        if (countNull) count = value.Null ? 0 : 1;
        if (count > 0) {
          bool counterNull = false;
          const std::int32_t counter = ReadNumber<std::int32_t>(group, slot.Counter, counterNull);
          WriteNumber<std::int32_t>(group, slot.Counter, counterNull ? count : counter + count);
        }
      }
    } else {
      // The first record of its group is the group: it keeps its own value, and a group
      // condensed in memory its count and sum.
      if (field.AggregateKind == akCount && accumulator.Null) {
        WriteNumber<std::int32_t>(group, slot.Value, 0);
      }
      if (slot.Sum != 0 && !accumulator.Null && group[slot.Sum] == 0) {
        WriteNumber<std::int64_t>(group, slot.Sum, Load<std::int32_t>(accumulator.Bytes));
      }
      if (field.AggregateKind == akAvg && !accumulator.Null && group[slot.Counter] == 0) {
        WriteNumber<std::int32_t>(group, slot.Counter, 1);
      }
    }
  }
  GroupingPass = false;
}

void TQueryExecutor::FinishAverages(std::uint8_t* group) {
  TDataCursor& cursor = *ResultCursor;
  std::uint8_t value[kValueSize];
  for (const auto& entry : ResultFields) {
    const TResultField& field = *entry;
    if (field.AggregateKind != akAvg) continue;
    bool isNull = false;
    std::int32_t n = 0;
    cursor.GetField(field.CounterFieldNo, group, isNull, reinterpret_cast<std::uint8_t*>(&n));
    if (isNull) n = 0;
    std::memset(value, 0, sizeof value);
    bool valueNull = false;
    cursor.GetField(field.ResultFieldNo, group, valueNull, value);
    switch (field.ResultType) {
      case fldDate:
      case fldTime: {
        std::int64_t sum = 0;
        bool sumNull = false;
        cursor.GetField(field.SumFieldNo, group, sumNull, reinterpret_cast<std::uint8_t*>(&sum));
        Store<std::int32_t>(value, n > 0 && !sumNull ? static_cast<std::int32_t>(sum / n) : 0);
        break;
      }
      case fldBCD:
        StoreCurrency(field, n > 0 ? DivideCurrency(BCDToCurrency(Load<TBcd>(value)), n) : 0,
                      value);
        break;
      default:
        Store<double>(value, n > 0 ? Load<double>(value) / n : 0.0);
        break;
    }
    cursor.SetField(field.ResultFieldNo, group, false, true, value);
  }
}

bool TQueryExecutor::EvaluateHaving(const std::uint8_t* group) {
  TRecordValueReader reader(*ResultCursor, false);
  TEvalContext context = SourceContext();
  context.Record = group;
  context.Reader = &reader;
  return EvaluateCondition(*HavingCondition, context);
}

bool TQueryExecutor::AccumulateStoredAggregates(std::vector<std::uint8_t>& group, bool& any) {
  if (HasExpressions || AggregateSlots.size() != ResultFields.size()) return false;
  struct TStoredInput {
    const TAggregateSlot* Slot;
    const TSourceTable* Table;  // nullptr: COUNT(*)
    const TFieldDesc* Source;
  };
  std::vector<TStoredInput> inputs;
  inputs.reserve(AggregateSlots.size());
  for (const TAggregateSlot& slot : AggregateSlots) {
    const TResultField& field = *slot.Field;
    const std::uint8_t kind = field.AggregateKind;
    if (field.Calculated || slot.Counter != 0 || slot.Sum != 0 ||
        (kind != akCount && kind != akSum && kind != akMin && kind != akMax)) {
      return false;
    }
    if (field.CountAll) {
      if (kind != akCount) return false;
      inputs.push_back({&slot, nullptr, nullptr});
      continue;
    }
    if (field.SourceTable == nullptr) return false;
    const TFieldDesc& source = field.SourceTable->Field(field.SourceFieldNo);
    if (!IsNumberOrMoment(source.FieldType) || !IsNumberOrMoment(field.ResultType)) return false;
    if (source.PhysSize > sizeof(TSlotValue::Bytes) || source.Computed) return false;
    inputs.push_back({&slot, field.SourceTable, &source});
  }

  std::uint8_t* target = group.data();
  std::int32_t lastRecord = 0;
  for (bool more = FirstRow(); more && !FAbort; more = NextRow()) {
    CountRowProgress(lastRecord);
    if (!RowPasses()) continue;
    for (const TStoredInput& input : inputs) {
      const TAggregateSlot& slot = *input.Slot;
      const TResultField& field = *slot.Field;
      // The value a result row would hold: COUNT(*) 1, else the source value converted for
      // its aggregate, or NULL.
      alignas(8) std::uint8_t value[sizeof(TSlotValue::Bytes)] = {};
      bool isNull = false;
      if (input.Table == nullptr) {
        Store<std::int32_t>(value, 1);
      } else {
        isNull = input.Table->EndOfTable ||
                 !GetRecordField(*input.Source, input.Table->RecordBuffer.data(), value);
        if (!isNull) ConvertAggregateInput(field.AggregateKind, input.Source->FieldType, value);
      }
      if (!any) {
        // The first row is the group: its value, and a COUNT that met NULL starts at 0.
        if (!isNull) {
          WriteSlot(target, slot.Value, slot.Size, value);
        } else if (field.AggregateKind == akCount) {
          WriteNumber<std::int32_t>(target, slot.Value, 0);
        }
      } else if (!isNull) {
        TSlotValue accumulator;
        ReadSlot(target, slot.Value, slot.Size, accumulator);
        AggregateStep(field, accumulator.Null, accumulator.Bytes, value);
        WriteSlot(target, slot.Value, slot.Size, accumulator.Bytes);
      }
    }
    any = true;
    GroupingPass = false;
  }
  return true;
}

void TQueryExecutor::ExecuteSingleGroup() {
  TDataCursor& result = *ResultCursor;
  const std::size_t size = result.GetRecordSize();
  std::vector<std::uint8_t> row(size, 0);
  std::vector<std::uint8_t> group(size, 0);
  TSourceTable& first = *FirstSourceTable();
  bool any = false;
  if (CountAllOnly && !HasCrossTableCondition && !HasDeferredCondition) {
    const std::int32_t count = first.Cursor->GetRecordCount();
    result.InitRecord(group.data());
    result.SetField(ResultFields.front()->ResultFieldNo, group.data(), false, false,
                    reinterpret_cast<const std::uint8_t*>(&count));
    bool ignored = false;
    DoProgress(100, ignored);
    any = true;
  } else {
    GroupingPass = true;
    PrepareAggregateSlots();
    if (HasExpressions) PlanExpressionPrograms();
    StartProgress(first.Cursor->GetRecordCount());
    result.InitRecord(group.data());
    std::int32_t lastRecord = 0;
    const TBlockReads blockReads(*this);
    const bool stored = AccumulateStoredAggregates(group, any);
    for (bool more = !stored && FirstRow(); more && !FAbort; more = NextRow()) {
      CountRowProgress(lastRecord);
      if (!RowPasses()) continue;
      result.InitRecord(row.data());
      FillResultColumns(row.data());
      if (HasExpressions) FillExpressionColumns(row.data());
      if (!any) {
        AccumulateAggregates(true, row.data(), row.data());
        group = row;
        any = true;
      } else {
        AccumulateAggregates(false, row.data(), group.data());
      }
    }
  }
  if (!any) {
    // No qualifying row: every column NULL but COUNT, which is 0 (AVG becomes 0 below).
    result.InitRecord(group.data());
    const std::int32_t zero = 0;
    for (const auto& field : ResultFields) {
      if (field->AggregateKind == akCount) {
        result.SetField(field->ResultFieldNo, group.data(), false, false,
                        reinterpret_cast<const std::uint8_t*>(&zero));
      }
    }
  }
  if (HasAverage) FinishAverages(group.data());
  result.AppendRecord(group.data(), false);
  FinishProgress();
}

void TQueryExecutor::SortResult(const std::vector<std::uint16_t>& fieldNumbers,
                                const std::vector<bool>& descending, std::int32_t limit,
                                const TSortOptions& options) {
  const bool grouping = options.Grouping;
  SettleResultEmpty();
  FResultAtBegin = false;
  TDataCursor& cursor = *ResultCursor;
  std::vector<TFieldDesc> keys;
  keys.reserve(fieldNumbers.size());
  for (std::size_t i = 0; i < fieldNumbers.size(); ++i) {
    TFieldDesc desc = cursor.GetFieldDef(fieldNumbers[i]);
    desc.Descending = descending[i] ? 1 : 0;
    keys.push_back(desc);
  }
  TSortRequest request;
  request.Fields = keys;
  request.Limit = limit;
  request.CaseInsensitive = options.CaseInsensitive;
  request.Distinct = options.Distinct;
  request.Grouping = grouping;
  request.Query = &Self();
  if (grouping) {
    PrepareAggregateSlots();
    request.Accumulate = [](TDataQuery* query, bool first, std::uint8_t* data,
                            std::uint8_t* group) {
      query->AccumulateAggregates(first, data, group);
    };
    if (HasAverage) {
      request.Finish = [](TDataQuery* query, std::uint8_t* group) { query->FinishAverages(group); };
    }
    if (HasHaving) {
      request.Filter = [](TDataQuery* query, std::uint8_t* group) {
        return query->EvaluateHaving(group);
      };
    }
  }
  if (cursor.BulkProcess(request) < 0) {
    cursor.RaiseError(QUENTO_SQLPARSE, {}, {}, "The result table cannot be sorted");
  }
  cursor.Refresh();
}

void TQueryExecutor::StartResultRows() {
  Groups.Stop();
  const bool grouping = HasGroupBy && !SingleGroup;
  if ((!grouping && !Distinct) || HasBlobColumns) return;
  TDataCursor& result = *ResultCursor;
  TKeyDesc keyDesc;
  keyDesc.LanguageId = result.GetLanguageId();
  keyDesc.SortId = result.GetSortId();
  auto addKey = [&](std::uint16_t fieldNo) {
    keyDesc.Fields.push_back(MakeKeyField(result.GetFieldDef(fieldNo), false));
  };
  if (grouping) {
    for (const auto& item : GroupByFields) addKey(static_cast<std::uint16_t>(item->FieldNumber));
  } else {
    for (const auto& field : ResultFields) addKey(field->ResultFieldNo);
  }
  // Under another language strings collate: keys that differ may sort as equal.
  if (keyDesc.LanguageId != 0 &&
      std::any_of(keyDesc.Fields.begin(), keyDesc.Fields.end(),
                  [](const TKeyField& f) { return f.FieldType == fldString; })) {
    return;
  }
  keyDesc.Unique = true;
  const std::size_t recordSize = result.GetRecordSize();
  const std::size_t groupBytes = TGroupBuffer::GroupBytes(keyDesc, recordSize);
  const std::size_t maxGroups =
      std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int32_t>(
                                1, result.Directory().Session().RecordBufferCount)),
                            std::max<std::size_t>(1, kGroupBufferBytes / groupBytes));
  if (grouping) PrepareAggregateSlots();
  Groups.Start(std::move(keyDesc), recordSize, maxGroups);
}

void TQueryExecutor::AppendRow(TDataCursor& target, std::uint8_t* record) {
  // A table that takes no plain appends (BLOBs whose handles live with the record, keys to
  // keep) gets each row as it comes.
  if (&target != FRowBlockTarget && !target.AppendsPlainRecords()) {
    FlushRowBlock();
    if (&target == ResultCursor.get()) {
      SettleResultEmpty();
      FResultAtBegin = false;
    }
    target.AppendRecord(record, false);
    return;
  }
  const std::size_t size = target.GetRecordSize();
  if (&target != FRowBlockTarget) {
    FlushRowBlock();
    FRowBlockTarget = &target;
    FRowBlockCapacity = static_cast<std::int32_t>(std::max<std::size_t>(1, kRowBlockBytes / size));
    const std::size_t bytes = static_cast<std::size_t>(FRowBlockCapacity) * size;
    if (FRowBlockBytes < bytes) {
      FRowBlock = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
      FRowBlockBytes = bytes;
    }
  }
  std::memcpy(FRowBlock.get() + static_cast<std::size_t>(FRowBlockCount) * size, record, size);
  if (++FRowBlockCount == FRowBlockCapacity) FlushRowBlock();
}

void TQueryExecutor::FlushRowBlock() {
  TDataCursor* target = FRowBlockTarget;
  const std::int32_t count = FRowBlockCount;
  FRowBlockTarget = nullptr;
  FRowBlockCount = 0;
  if (target == nullptr || count == 0) return;
  if (target == ResultCursor.get()) {
    SettleResultEmpty();
    FResultAtBegin = false;
  }
  // A table that takes no block appends now (a transaction) gets them one by one.
  if (target->AppendRecordBlock(FRowBlock.get(), count)) return;
  const std::size_t size = target->GetRecordSize();
  for (std::int32_t i = 0; i < count; ++i) {
    target->AppendRecord(FRowBlock.get() + static_cast<std::size_t>(i) * size, false);
  }
}

void TQueryExecutor::AddResultRow(std::uint8_t* record) {
  if (!Groups.Active()) {
    AppendRow(RowTarget != nullptr ? *RowTarget : *ResultCursor, record);
    return;
  }
  const bool grouping = HasGroupBy && !SingleGroup;
  bool added = false;
  std::uint8_t* group = Groups.Find(record, added);
  if (group == nullptr) {
    // Too many groups: those held go to the result table, to be completed by the sort. While
    // they still took two rows or more each, the buffer starts again; else the rows go to the
    // table as they come.
    const bool condensing = Groups.Rows() >= 2 * Groups.Count();
    SpillGroups();
    if (!condensing) {
      Groups.Stop();
      AppendRow(*ResultCursor, record);
      return;
    }
    group = Groups.Find(record, added);
  }
  if (!grouping) return;
  if (added) {
    GroupingPass = true;
    AccumulateAggregates(true, group, group);
  } else {
    AccumulateAggregates(false, record, group);
  }
}

void TQueryExecutor::SpillGroups() {
  for (std::size_t i = 0; i < Groups.Count(); ++i) AppendRow(*ResultCursor, Groups.Record(i));
  FlushRowBlock();
  Groups.Clear();
}

void TQueryExecutor::WriteGroups(std::int32_t limit) {
  const bool grouping = HasGroupBy && !SingleGroup;
  const std::vector<std::uint32_t> order = Groups.KeyOrder();
  std::int32_t produced = 0;
  std::uint8_t* previous = nullptr;
  GroupingPass = true;
  for (const std::uint32_t index : order) {
    if (limit >= 0 && produced >= limit) break;
    std::uint8_t* group = Groups.Record(index);
    if (grouping) {
      // A running total carries from the group before, finished or not, kept or not.
      AccumulateAggregates(true, previous != nullptr ? previous : group, group);
      previous = group;
      if (HasAverage) FinishAverages(group);
      if (HasHaving && !EvaluateHaving(group)) continue;
    }
    AppendRow(*ResultCursor, group);
    ++produced;
  }
  FlushRowBlock();
}

void TQueryExecutor::ProcessGroups() {
  const bool ordered = !HasOrderBy || OrderSatisfied;
  const bool last = ordered && !HasUnion && !UnionPart;
  if (Groups.Active() && !Groups.Spilled()) {
    // Every group fitted in memory: written in key order, no sort.
    WriteGroups(ordered ? StepLimit(last) : -1);
    Groups.Stop();
    return;
  }
  if (Groups.Active()) SpillGroups();
  Groups.Stop();
  if (HasGroupBy && !SingleGroup) {
    std::vector<std::uint16_t> fields;
    for (const auto& item : GroupByFields) {
      fields.push_back(static_cast<std::uint16_t>(item->FieldNumber));
    }
    GroupingPass = true;
    SortResult(fields, std::vector<bool>(fields.size(), false), ordered ? StepLimit(last) : -1,
               {.Grouping = true});
  } else if (Distinct) {
    std::vector<std::uint16_t> fields;
    for (const auto& field : ResultFields) fields.push_back(field->ResultFieldNo);
    SortResult(fields, std::vector<bool>(fields.size(), false), ordered ? StepLimit(last) : -1,
               {.Distinct = true});
  }
}

void TQueryExecutor::ApplyOrderBy() {
  if (!HasOrderBy || OrderSatisfied) return;
  std::vector<std::uint16_t> fields;
  std::vector<bool> descending;
  for (const auto& item : OrderByFields) {
    fields.push_back(static_cast<std::uint16_t>(item->FieldNumber));
    descending.push_back(item->Descending);
  }
  SortResult(fields, descending, StepLimit(true), {.CaseInsensitive = OrderByNoCase});
}

void TQueryExecutor::LimitResultRows() {
  if (MaxRowCount < 0 || ResultCursor->GetRecordCount() <= MaxRowCount) return;
  SortResult({}, {}, MaxRowCount, {});
}

void TQueryExecutor::RemoveUnionDuplicates() {
  std::vector<std::uint16_t> fields;
  for (const auto& field : ResultFields) fields.push_back(field->ResultFieldNo);
  SortResult(fields, std::vector<bool>(fields.size(), false), -1, {.Distinct = true});
}

bool TQueryExecutor::WritesIntoPriorPart() const {
  const TDataQuery* prior = PriorUnionQuery;
  if (!UnionPart || HasUnion || prior == nullptr || prior->NextUnionQuery != this ||
      StatementKind != skSelect || prior->StatementKind != skSelect || ResultIsLive ||
      prior->ResultIsLive || SingleGroup || HasResultProcessing() || HasBlobColumns ||
      ResultCursor == nullptr || prior->ResultCursor == nullptr ||
      ResultFields.size() != prior->ResultFields.size()) {
    return false;
  }
  const TDataCursor& mine = *ResultCursor;
  const TDataCursor& theirs = *prior->ResultCursor;
  const std::vector<TFieldDesc>& a = mine.FieldDescs();
  const std::vector<TFieldDesc>& b = theirs.FieldDescs();
  if (mine.GetRecordSize() != theirs.GetRecordSize() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].FieldNo != b[i].FieldNo || a[i].FieldType != b[i].FieldType ||
        a[i].SubType != b[i].SubType || a[i].Size != b[i].Size || a[i].PhysSize != b[i].PhysSize ||
        a[i].Scale != b[i].Scale || a[i].Offset != b[i].Offset || a[i].Computed != 0 ||
        b[i].Computed != 0 || IsAutoIncField(a[i]) || IsAutoIncField(b[i]) ||
        a[i].FieldType == fldBlob) {
      return false;
    }
  }
  for (std::size_t i = 0; i < ResultFields.size(); ++i) {
    if (ResultFields[i]->ResultFieldNo != prior->ResultFields[i]->ResultFieldNo) return false;
  }
  return true;
}

void TQueryExecutor::ExecuteUnion() {
  if (!HasUnion || NextUnionQuery == nullptr) return;
  TDataQuery& next = *NextUnionQuery;
  if (next.HasUnion) next.ExecuteUnion();
  const auto start = std::chrono::steady_clock::now();
  TDataCursor& target = *ResultCursor;
  if (next.WritesIntoPriorPart()) {
    // The part's rows go straight to this result, after its own rows: what copying them from
    // the part's table would give, without the table.
    struct TRowTargetScope {
      TDataQuery& Part;
      ~TRowTargetScope() { Part.RowTarget = nullptr; }
    } scope{next};
    next.RowTarget = &target;
    next.Execute();
    FinishUnionRows(start);
    return;
  }
  TDataCursor& source = *next.Result();
  std::vector<std::uint8_t> to(target.GetRecordSize());
  std::uint8_t value[kValueSize];
  // A column stored alike in both results (same type, size and scale, not computed) is copied
  // as its bytes: the part's value was stored by the rules the master's column applies.
  struct TColumnCopy {
    std::uint16_t From = 0;
    std::uint16_t To = 0;
    std::uint16_t Bytes = 0;  // 0: read and set the value
  };
  std::vector<TColumnCopy> copies(next.ResultFields.size());
  for (std::size_t i = 0; i < next.ResultFields.size(); ++i) {
    const TResultField& field = *next.ResultFields[i];
    if (field.SourceType == fldBlob) {
      target.RaiseError(QUENTO_SQLPARSE, field.ResultName, {},
                        "BLOB columns cannot be written by SQL statements yet");
    }
    const TFieldDesc a = source.GetFieldDef(field.ResultFieldNo);
    const TFieldDesc b = target.GetFieldDef(ResultFields[i]->ResultFieldNo);
    if (a.FieldType == b.FieldType && a.SubType == b.SubType && a.Size == b.Size &&
        a.PhysSize == b.PhysSize && a.Scale == b.Scale && a.Computed == 0 && b.Computed == 0 &&
        !IsAutoIncField(a) && !IsAutoIncField(b) && a.FieldType != fldBlob) {
      copies[i] = {a.Offset, b.Offset, static_cast<std::uint16_t>(a.PhysSize + 1u)};
    }
  }
  // The part is read in blocks of records, each block under one read of the part's table.
  const std::size_t fromSize = source.GetRecordSize();
  const std::int32_t blockRecords =
      static_cast<std::int32_t>(std::max<std::size_t>(1, kUnionBlockBytes / fromSize));
  std::vector<std::uint8_t> block(static_cast<std::size_t>(blockRecords) * fromSize);
  source.SetToBegin();
  for (bool atEnd = false; !atEnd;) {
    std::int32_t count = blockRecords;
    const std::uint16_t status = source.ReadRecordBlock(count, block.data());
    if (status != 0 && status != QUENTO_EOF) source.RaiseError(status);
    atEnd = status == QUENTO_EOF;
    for (std::int32_t r = 0; r < count; ++r) {
      const std::uint8_t* from = block.data() + static_cast<std::size_t>(r) * fromSize;
      target.InitRecord(to.data());
      for (std::size_t i = 0; i < next.ResultFields.size(); ++i) {
        const TResultField& field = *next.ResultFields[i];
        const std::uint16_t k = ResultFields[i]->ResultFieldNo;
        if (copies[i].Bytes != 0) {
          std::memcpy(to.data() + copies[i].To, from + copies[i].From, copies[i].Bytes);
          continue;
        }
        std::memset(value, 0, sizeof value);
        bool isNull = false;
        source.GetField(field.ResultFieldNo, from, isNull, value);
        target.SetField(k, to.data(), false, true, isNull ? nullptr : value);
      }
      AppendRow(target, to.data());
    }
  }
  FlushRowBlock();
  FinishUnionRows(start);
}

void TQueryExecutor::FinishUnionRows(std::chrono::steady_clock::time_point start) {
  TDataCursor& target = *ResultCursor;
  if (!UnionAll) RemoveUnionDuplicates();
  target.Refresh();
  target.SetToBegin();
  ExecutionTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace engine
