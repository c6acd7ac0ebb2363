// What an element reads when its band prints: the row the band stands for, the rows it covers,
// the page and the print date.
//
// | band           | its row                          | its rows                 |
// |----------------|----------------------------------|--------------------------|
// | page header    | the first row printed on the page | that row                |
// | group header   | the group's first row            | the group's rows         |
// | detail         | the row                          | the row                  |
// | group footer   | the group's last row             | the group's rows         |
// | summary        | the last row                     | every row                |
//
// A report without rows has no row: fields read NULL and sums are 0.
#pragma once

#include <string>

#include "platform/dataset/Value.h"

namespace platform {

class ReportRows;

class BandScope {
 public:
  // The rows are borrowed for the scope's life; row is -1 for none, last < first for no rows.
  BandScope(const ReportRows& rows, int row, int first, int last, int page, DateTime printDate)
      : rows_(rows), row_(row), first_(first), last_(last), page_(page), printDate_(printDate) {}

  // The field's value in the band's row. Raises EReportError for a field the rows lack.
  Value Field(const std::string& name) const;
  // The sum of the field over the band's rows (ReportRows::Sum).
  Value Sum(const std::string& name) const;
  // 100 x Sum(part) / Sum(whole), and 0 when the whole is 0: a share that never fails.
  double Percent(const std::string& part, const std::string& whole) const;
  int Page() const { return page_; }  // from 1
  DateTime PrintDate() const { return printDate_; }

 private:
  const ReportRows& rows_;
  int row_, first_, last_, page_;
  DateTime printDate_;
};

}  // namespace platform
