// Fields: attributes, conversions and display texts; reads and writes go through the dataset,
// which picks the row for its state.
#include "platform/dataset/Field.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldDefs.h"

namespace platform {

namespace {

Alignment DefaultAlignment(FieldType type) {
  return IsIntegerType(type) || type == FieldType::Float || type == FieldType::Currency ||
                 type == FieldType::BCD
             ? Alignment::Right
             : Alignment::Left;
}

}  // namespace

// Alignment and the money flag are derived from the type here, and ResetAsDefault derives them
// again in the same way, so both places must change together.
Field::Field(std::string name, FieldType type, int size, FieldKind kind)
    : name_(std::move(name)),
      type_(type),
      size_(size),
      kind_(kind),
      alignment_(DefaultAlignment(type)),
      currency_(type == FieldType::Currency) {
  // FieldDefs::Add gives a BCD definition the same 32 digits, so a field built by hand and one
  // made from a definition start out alike.
  if (type == FieldType::BCD) precision_ = 32;
}

// The definition's name and type are not compared with the field's, so the caller must pair a
// field with a definition of the same type; type_ and kind_ stay as constructed.
void Field::ResetAsDefault(const FieldDef& def) {
  size_ = def.Size;
  precision_ = def.Precision;
  required_ = def.Required;
  readOnly_ = def.ReadOnly;
  validating_ = nullptr;
  validatingTarget_ = nullptr;
  if (OnValidate) OnValidate = nullptr;
  if (OnChange) OnChange = nullptr;
  if (OnGetText) OnGetText = nullptr;
  if (OnSetText) OnSetText = nullptr;
  // The resets above run every time because SetSize, SetPrecision, SetRequired, SetReadOnly and
  // the public event members leave no mark. The attributes below are reset only when a setter has
  // marked attributesSet_, so a setter that forgets the mark would let its value survive into the
  // next open.
  if (!attributesSet_) return;
  attributesSet_ = false;
  origin_.clear();
  displayLabel_.clear();
  displayWidth_ = 0;
  visible_ = true;
  alignment_ = DefaultAlignment(type_);
  currency_ = type_ == FieldType::Currency;
  displayFormat_.clear();
  editMask_.clear();
  defaultExpression_.clear();
  lookupDataSet_ = nullptr;
  keyFields_.clear();
  lookupKeyFields_.clear();
  lookupResultField_.clear();
}

// The position is found by comparing addresses in the dataset's list and is not stored, so it
// stays right after other fields move. The result is -1 for a field without a dataset or one that
// is not in the list.
int Field::Index() const {
  if (!dataSet_) return -1;
  for (int i = 0; i < dataSet_->FieldCount(); ++i)
    if (&dataSet_->Fields(i) == this) return i;
  return -1;
}

void Field::SetIndex(int index) {
  if (!dataSet_) return;
  auto& list = dataSet_->fields_;
  int from = Index();
  // A default field set aside by a close is in no list.
  if (from < 0) return;
  // Out-of-range positions are clamped: in a list of five fields, 9 becomes 4 and -3 becomes 0.
  if (index < 0) index = 0;
  if (index >= static_cast<int>(list.size())) index = static_cast<int>(list.size()) - 1;
  if (from == index) return;
  // A default field out of the order of the definitions is not kept by a close.
  if (isDefault_) dataSet_->kept_.DefaultsMoved = true;
  // The pointer is moved out first, so that the erase drops an empty slot and does not destroy
  // this field. The index is the position after the move: taking A to 2 in A,B,C,D leaves B,C,D,
  // and the insert gives B,C,A,D.
  std::unique_ptr<Field> self = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(self));
  PropertyChanged();
}

// The setters store the new value before they call this, so whoever answers the notice reads the
// new state. While the dataset is closed no notice is sent.
void Field::PropertyChanged() {
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEventNotify(DataEvent::LayoutChange);
}

void Field::SetDisplayLabel(const std::string& label) {
  // Setting the same text again neither marks the field as changed nor sends a layout notice.
  if (label == displayLabel_) return;
  displayLabel_ = label;
  attributesSet_ = true;
  PropertyChanged();
}

int Field::DisplayWidth() const {
  // Zero or a negative width counts as not set and falls through to the type's default.
  if (displayWidth_ > 0) return displayWidth_;
  switch (type_) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::WideString:
    case FieldType::Guid:
      // A text field of size 40 shows 40 characters; one without a size shows 20.
      return size_ > 0 ? size_ : 20;
    case FieldType::Smallint:
      // The integer widths leave room for the sign: "-32768" takes 6 characters and "-2147483648"
      // takes 11, while a Word needs 5 for "65535".
      return 6;
    case FieldType::Integer:
    case FieldType::AutoInc:
      return 11;
    case FieldType::Word:
      return 5;
    case FieldType::Largeint:
      return 15;
    case FieldType::Boolean:
      return 5;
    case FieldType::DateTime:
      return 18;
    default:
      // Float, Currency, BCD, Date, Time, byte and blob fields, among others, end here.
      return 10;
  }
}

void Field::SetDisplayWidth(int w) {
  if (w == displayWidth_) return;
  displayWidth_ = w;
  attributesSet_ = true;
  PropertyChanged();
}

void Field::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  attributesSet_ = true;
  PropertyChanged();
}

void Field::SetAlignment(Alignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  attributesSet_ = true;
  PropertyChanged();
}

void Field::SetDisplayFormat(const std::string& f) {
  if (f == displayFormat_) return;
  displayFormat_ = f;
  attributesSet_ = true;
  PropertyChanged();
}

void Field::AccessError(const char* typeName) const {
  RaiseAccessError(name_, typeName);
}

Value Field::GetValue() const {
  // A field without a dataset reads as NULL, whereas SetValue raises an error in that case.
  if (!dataSet_) return Value();
  return dataSet_->ReadField(*this);
}

std::string Field::AsString() const {
  std::string text;
  // The dataset may deliver the text directly; when it returns false, the text is built from the
  // value below.
  if (dataSet_ && dataSet_->ReadFieldText(*this, text)) return text;
  Value v = GetValue();
  // Value has a single DateTime kind for dates, times and timestamps, so the field's type decides
  // which form is written.
  if (v.GetKind() == Value::Kind::DateTime) {
    if (type_ == FieldType::Date) return FormatDate(v.DateTimeValue());
    if (type_ == FieldType::Time) return FormatTime(v.DateTimeValue());
    if (type_ == FieldType::DateTime) return FormatDateTime(v.DateTimeValue());
  }
  return v.ToString();
}

std::int32_t Field::AsInteger() const {
  // The refusal depends on the field's type and comes before the read, so a date field raises even
  // when its value is NULL.
  if (IsDateTimeType(type_) || IsBlobType(type_)) AccessError("Integer");
  std::int64_t n = 0;
  if (!dataSet_ || !dataSet_->ReadFieldInteger(*this, n)) n = GetValue().ToInt64();
  // Both ways of reading give 64 bits, so the range is checked before the narrowing cast:
  // 3000000000 in a Largeint field raises here, while AsLargeInt returns it.
  if (n < -2147483648LL || n > 2147483647LL) RaiseOutOfRange(n, name_, -2147483648LL, 2147483647LL);
  return static_cast<std::int32_t>(n);
}

std::int64_t Field::AsLargeInt() const {
  if (IsDateTimeType(type_) || IsBlobType(type_)) AccessError("Largeint");
  std::int64_t n = 0;
  if (dataSet_ && dataSet_->ReadFieldInteger(*this, n)) return n;
  return GetValue().ToInt64();
}

// Date and time fields are accepted here, unlike in AsInteger and AsCurrency. Both operands of the
// division are converted to double to keep the fraction: half of kMsPerDay gives 0.5.
double Field::AsFloat() const {
  if (IsBlobType(type_) || type_ == FieldType::Bytes || type_ == FieldType::VarBytes)
    AccessError("Float");
  Value v = GetValue();
  // A timestamp read as a number is its day count with the time as a fraction.
  if (v.GetKind() == Value::Kind::DateTime)
    return static_cast<double>(v.DateTimeValue().Ms) / static_cast<double>(DateTime::kMsPerDay);
  return v.ToDouble();
}

Currency Field::AsCurrency() const {
  if (IsDateTimeType(type_) || IsBlobType(type_)) AccessError("Currency");
  return GetValue().ToCurrency();
}

DateTime Field::AsDateTime() const {
  // Numeric and Boolean fields are refused, so a number is not taken for a day count; text fields
  // go on to the value's own conversion.
  if (IsIntegerType(type_) || type_ == FieldType::Boolean || type_ == FieldType::Float ||
      type_ == FieldType::Currency || type_ == FieldType::BCD || IsBlobType(type_))
    AccessError("DateTime");
  return GetValue().ToDateTime();
}

bool Field::AsBoolean() const {
  if (IsDateTimeType(type_) || IsBlobType(type_) || type_ == FieldType::Float)
    AccessError("Boolean");
  return GetValue().ToBool();
}

std::string Field::DisplayText() const {
  std::string text;
  // The handler replaces the whole display, blob placeholders included. The text starts empty, so
  // a handler that assigns nothing shows nothing. The last argument is true here and false in
  // Text, which lets one handler tell display from editing.
  if (OnGetText) {
    OnGetText(const_cast<Field&>(*this), text, true);
    return text;
  }
  if (IsBlobType(type_)) {
    // Capitals tell the user that the blob has content: a Memo with text shows "(MEMO)", an empty
    // one "(Memo)".
    bool empty = GetValue().ToString().empty();
    switch (type_) {
      case FieldType::Memo:
        return empty ? "(Memo)" : "(MEMO)";
      case FieldType::FmtMemo:
        return empty ? "(FmtMemo)" : "(FMTMEMO)";
      case FieldType::Graphic:
        return empty ? "(Graphic)" : "(GRAPHIC)";
      default:
        return empty ? "(Blob)" : "(BLOB)";
    }
  }
  return AsString();
}

// Blobs get no placeholder here, so an editor receives the content and not a word such as "(MEMO)"
// that it could write back.
std::string Field::Text() const {
  std::string text;
  if (OnGetText) {
    OnGetText(const_cast<Field&>(*this), text, false);
    return text;
  }
  return AsString();
}

Value Field::OldValue() const {
  if (!dataSet_) return Value();
  // The state is passed explicitly, so the row read does not depend on the state the dataset is
  // in.
  return dataSet_->ReadFieldInState(*this, DataSetState::OldValue);
}

Value Field::NewValue() const {
  if (!dataSet_) return Value();
  return dataSet_->ReadFieldInState(*this, DataSetState::NewValue);
}

bool Field::Modified() const {
  if (!dataSet_) return false;
  int i = Index();
  const auto& m = dataSet_->modifiedFields_;
  // The flags are held by list position and the vector may be shorter than the field list; a
  // position beyond its end counts as not modified.
  return i >= 0 && static_cast<std::size_t>(i) < m.size() && m[static_cast<std::size_t>(i)];
}

void Field::SetValue(const Value& v) {
  // A write without a dataset raises, since there is no row to hold the value and it would
  // otherwise be lost silently.
  if (!dataSet_)
    throw EDatabaseError("El campo '" + name_ + "' no pertenece a ningún conjunto de datos.");
  dataSet_->WriteField(*this, v);
}

void Field::SetText(const std::string& text) {
  // With a handler set, nothing is stored unless the handler does it. It should assign through
  // SetAsString or another setter, because calling SetText again would re-enter the handler.
  if (OnSetText)
    OnSetText(*this, text);
  else
    SetAsString(text);
}

void Field::CheckRequired() const {
  // Read-only fields and kinds other than Data are exempt. IsNull stands last because it reads the
  // row, which the cheaper tests often make unnecessary.
  if (required_ && !readOnly_ && kind_ == FieldKind::Data && IsNull()) RaiseRequired(DisplayName());
}

void Field::FocusControl() {
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEventNotify(DataEvent::FocusControl, this);
}

std::string ReadOnlyFieldMessage(const std::string& name) {
  return "El campo '" + name + "' no se puede modificar.";
}

}  // namespace platform
