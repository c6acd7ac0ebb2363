// A field: one column of a dataset as the programs read and write it. A field belongs to one
// dataset (which owns it) and reads the row that the dataset's state selects: the current row
// in browse, edit and insert; the key buffer while keys are set; the row under test while a
// filter runs; the old values in the old-value state (see DataSet.h).
//
// Values are converted to the field's type on every write (FieldType.h: texts cut to Size
// characters, integers checked against their range, dates without time). A write runs, in
// order: the state and read-only checks of the dataset, OnValidate (which reads the new value
// through the field and may replace it by assigning the field), the store, OnChange, and the
// field-change notice to the data links.
#pragma once

#include <functional>
#include <string>

#include "platform/dataset/FieldType.h"
#include "platform/dataset/Value.h"

namespace platform {

class DataSet;
struct FieldDef;

enum class Alignment { Left, Right, Center };

class Field {
 public:
  using Event = std::function<void(Field&)>;
  using GetTextEvent = std::function<void(Field&, std::string& text, bool displayText)>;
  using SetTextEvent = std::function<void(Field&, const std::string& text)>;

  // A field not yet in a dataset; DataSet::AddField hands it over.
  Field(std::string name, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  // --- definition ---
  DataSet* GetDataSet() const { return dataSet_; }
  const std::string& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; }
  FieldKind Kind() const { return kind_; }
  bool IsCalculated() const { return kind_ == FieldKind::Calculated || kind_ == FieldKind::Lookup; }
  // Position in the source (1-based) for data fields bound at open; 0 otherwise.
  int FieldNo() const { return fieldNo_; }
  // Position in the dataset's field list; setting it moves the field there.
  int Index() const;
  void SetIndex(int index);

  // --- display and editing attributes ---
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const std::string& label);
  // The label when set, else the field name.
  const std::string& DisplayName() const { return displayLabel_.empty() ? name_ : displayLabel_; }
  // Characters shown: set, else the size for texts (at most 255 is not forced), 10 for numbers.
  int DisplayWidth() const;
  void SetDisplayWidth(int w);
  // The width set (0: none, DisplayWidth gives the type's default).
  int StoredDisplayWidth() const { return displayWidth_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  bool Required() const { return required_; }
  void SetRequired(bool r) { required_ = r; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool r) { readOnly_ = r; }
  Alignment GetAlignment() const { return alignment_; }
  void SetAlignment(Alignment a);
  // Float, Currency and BCD fields: whether the value is an amount of money (on by default
  // for Currency fields).
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool c) {
    currency_ = c;
    attributesSet_ = true;
  }
  const std::string& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const std::string& f);
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(const std::string& m) {
    editMask_ = m;
    attributesSet_ = true;
  }
  const std::string& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const std::string& e) {
    defaultExpression_ = e;
    attributesSet_ = true;
  }
  const std::string& Origin() const { return origin_; }
  void SetOrigin(const std::string& o) {
    origin_ = o;
    attributesSet_ = true;
  }

  // --- lookup fields (kind Lookup): the value of LookupResultField of the row of LookupDataSet
  // whose LookupKeyFields equal this dataset's KeyFields. The lookup dataset is borrowed and
  // must outlive this field's use. ---
  DataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(DataSet* ds) {
    lookupDataSet_ = ds;
    attributesSet_ = true;
  }
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& f) {
    keyFields_ = f;
    attributesSet_ = true;
  }
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& f) {
    lookupKeyFields_ = f;
    attributesSet_ = true;
  }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& f) {
    lookupResultField_ = f;
    attributesSet_ = true;
  }

  // --- value of the row the dataset's state selects ---
  Value GetValue() const;
  bool IsNull() const { return GetValue().IsNull(); }
  std::string AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  DateTime AsDateTime() const;
  bool AsBoolean() const;
  // The text shown in a grid or a box: OnGetText when set, else the display form of the value
  // (Boolean "True"/"False", dates "yyyy-mm-dd"; empty for NULL). Text: the editing form.
  std::string DisplayText() const;
  std::string Text() const;
  // The value before the current edit (the row as read) and after it.
  Value OldValue() const;
  Value NewValue() const;
  // Whether the value was assigned in the current edit or insert.
  bool Modified() const;

  void SetValue(const Value& v);
  void SetAsString(const std::string& v) { SetValue(Value(v)); }
  void SetAsInteger(std::int32_t v) { SetValue(Value(v)); }
  void SetAsLargeInt(std::int64_t v) { SetValue(Value(v)); }
  void SetAsFloat(double v) { SetValue(Value(v)); }
  void SetAsCurrency(Currency v) { SetValue(Value(v)); }
  void SetAsDateTime(DateTime v) { SetValue(Value(v)); }
  void SetAsBoolean(bool v) { SetValue(Value(v)); }
  // Through OnSetText when set, else SetAsString.
  void SetText(const std::string& text);
  void Clear() { SetValue(Value()); }

  // Raises EDatabaseError when required and NULL (the check before a post).
  void CheckRequired() const;
  // Asks the data links to focus the control of this field.
  void FocusControl();

  // --- events (the owner of the handler keeps whatever it captures alive) ---
  Event OnValidate;
  Event OnChange;
  GetTextEvent OnGetText;
  SetTextEvent OnSetText;

 private:
  friend class DataSet;

  [[noreturn]] void AccessError(const char* typeName) const;
  void PropertyChanged();
  // Makes a default field what a new one made from def is: every attribute and event as the
  // constructor leaves it, then the definition's size, precision, required and read-only. The
  // dataset's bindings (fieldNo_, calcIndex_) are left alone.
  void ResetAsDefault(const FieldDef& def);

  DataSet* dataSet_ = nullptr;
  std::string name_;
  FieldType type_;
  int size_;
  int precision_ = 0;
  FieldKind kind_;
  // Every member below that a caller can set has its initial value given back by
  // ResetAsDefault: a member added here is reset there too, and its setter marks attributesSet_
  // unless ResetAsDefault resets it every time.
  int fieldNo_ = 0;
  int calcIndex_ = -1;      // slot in the row's calculated area (calculated and lookup)
  bool isDefault_ = false;  // made by the dataset at open, destroyed at close
  std::string displayLabel_;
  int displayWidth_ = 0;
  bool visible_ = true;
  bool required_ = false;
  bool readOnly_ = false;
  Alignment alignment_;
  bool currency_;
  std::string displayFormat_;
  std::string editMask_;
  std::string defaultExpression_;
  std::string origin_;
  DataSet* lookupDataSet_ = nullptr;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
  // A display, editing or lookup attribute or the origin was set since the field was made or
  // last reset: only then has ResetAsDefault more to reset than the definition's attributes and
  // the events. The origin its dataset's source gives it (DataSet::SetSourceOrigin) marks
  // nothing: a field set aside by a close keeps it, and the source gives it again at the next
  // open (the same text costs no copy then).
  bool attributesSet_ = false;
  // While OnValidate runs, the value being written (read back through the field).
  const Value* validating_ = nullptr;
  Value* validatingTarget_ = nullptr;
};

// The refusal of a change to a read-only field, which the user knows as `name` (its display
// name, or the title of the column that shows it).
std::string ReadOnlyFieldMessage(const std::string& name);

}  // namespace platform
