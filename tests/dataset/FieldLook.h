// Every attribute of a field that a caller can see, in one text: what tests compare to tell a
// field from a new one.
#pragma once

#include <string>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace testing_support {

// Puts a name before almost every value, so a failed comparison shows which attribute differs. A
// new field attribute has to be added both here and in ChangeEveryAttribute, or a leftover in it
// goes unnoticed.
inline std::string FieldLook(const platform::Field& f) {
  const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  std::string s = f.FieldName() + " type " + std::to_string(static_cast<int>(f.DataType())) +
                  " size " + std::to_string(f.Size()) + " precision " +
                  std::to_string(f.Precision()) + " kind " +
                  std::to_string(static_cast<int>(f.Kind())) + " no " +
                  std::to_string(f.FieldNo()) + " index " + std::to_string(f.Index());
  // The width in effect and the stored one are both written, since two fields may show the same
  // width while only one has it set.
  s += " label '" + f.DisplayLabel() + "' name '" + f.DisplayName() + "' width " +
       std::to_string(f.DisplayWidth()) + "/" + std::to_string(f.StoredDisplayWidth());
  s += " visible " + flag(f.Visible()) + " required " + flag(f.Required()) + " readonly " +
       flag(f.ReadOnly()) + " align " + std::to_string(static_cast<int>(f.GetAlignment())) +
       " currency " + flag(f.IsCurrency());
  // The lookup dataset appears only as present or absent, so two fields with different lookup
  // datasets look the same here.
  s += " format '" + f.DisplayFormat() + "' mask '" + f.EditMask() + "' default '" +
       f.DefaultExpression() + "' origin '" + f.Origin() + "' lookup " +
       (f.LookupDataSet() ? "set" : "none") + " '" + f.KeyFields() + "' '" + f.LookupKeyFields() +
       "' '" + f.LookupResultField() + "'";
  // One letter stands for each handler that is set. What a handler does cannot be compared, so
  // only its presence counts.
  s += std::string(" events ") + (f.OnValidate ? "v" : "") + (f.OnChange ? "c" : "") +
       (f.OnGetText ? "g" : "") + (f.OnSetText ? "s" : "");
  return s;
}

// Sets every attribute of a field a caller can set to something a new field does not have.
inline void ChangeEveryAttribute(platform::Field& f, platform::DataSet& lookup) {
  f.SetDisplayLabel("otro");
  f.SetDisplayWidth(3);
  f.SetVisible(false);
  f.SetAlignment(platform::Alignment::Center);
  // Flags are inverted and sizes increased from their present values, because a fixed value could
  // match what the field already has.
  f.SetCurrency(!f.IsCurrency());
  f.SetDisplayFormat("0.00");
  f.SetEditMask(">");
  f.SetDefaultExpression("1");
  f.SetOrigin("otra");
  f.SetRequired(!f.Required());
  f.SetReadOnly(!f.ReadOnly());
  f.SetSize(f.Size() + 7);
  f.SetPrecision(f.Precision() + 3);
  // The field is given the address of the caller's dataset, which remains the caller's to keep
  // alive.
  f.SetLookupDataSet(&lookup);
  f.SetKeyFields("a");
  f.SetLookupKeyFields("b");
  f.SetLookupResultField("c");
  // Empty bodies are enough, as FieldLook only checks whether a handler is set.
  f.OnValidate = [](platform::Field&) {};
  f.OnChange = [](platform::Field&) {};
  f.OnGetText = [](platform::Field&, std::string& text, bool) { text = "oculto"; };
  f.OnSetText = [](platform::Field&, const std::string&) {};
}

}  // namespace testing_support
