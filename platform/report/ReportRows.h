// The rows a report prints, read once from its data set when the report is prepared: every
// field's value of every row, in the data set's order. Laying out and painting the pages then
// reads this copy, never the data set, so a preview can repaint while the data set moves or
// closes, and the data set's user sees no move at all (the rows are read through a quiet walk,
// DataSetWalk.h, which puts the cursor back where it stood).
//
// Values are kept row after row in one vector (Count() x ColumnCount()).
#pragma once

#include <string>
#include <vector>

#include "platform/dataset/DataSet.h"

namespace platform {

class ReportRows {
 public:
  // Reads every row of the data set, which must be open and browsing (raises EDatabaseError
  // otherwise). Replaces what was read before.
  void Load(DataSet& dataSet);

  int Count() const { return count_; }
  int ColumnCount() const { return static_cast<int>(names_.size()); }
  // The column of a field, found without regard to case; -1 when the data set has none.
  int Column(const std::string& name) const;
  // Column(name); raises EReportError naming the field when the data has none.
  int ColumnOf(const std::string& name) const;
  const Value& At(int row, int column) const {
    return values_[static_cast<std::size_t>(row) * names_.size() +
                   static_cast<std::size_t>(column)];
  }
  // The sum of a column over the rows first to last (inclusive; none when last < first), NULLs
  // left out: an Integer while every value is one, a Currency while they are Integers and
  // Currencies (exact), a Float (summed in long double) once a float is among them; 0 for none.
  Value Sum(int column, int first, int last) const;

 private:
  std::vector<std::string> names_;
  std::vector<Value> values_;
  int count_ = 0;
};

}  // namespace platform
