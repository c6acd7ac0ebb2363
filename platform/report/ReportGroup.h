// A group of a report: consecutive rows with the same value of one field (and of the fields of
// the groups around it) print between the group's header and footer. The rows must come sorted
// so that each group's rows are together; a value seen again later starts a new group.
//
// KeepTogether: a group that does not fit in what is left of the page starts on the next one,
// unless it would not fit on a page of its own either (then it flows from where it is).
// NewPage: every group but the one that opens a page starts on a new page.
#pragma once

#include <string>

#include "platform/report/ReportBand.h"

namespace platform {

class ReportGroup {
 public:
  explicit ReportGroup(std::string field) : field_(std::move(field)) {}
  ReportGroup(const ReportGroup&) = delete;
  ReportGroup& operator=(const ReportGroup&) = delete;

  const std::string& FieldName() const { return field_; }
  bool KeepTogether() const { return keepTogether_; }
  void SetKeepTogether(bool keep) { keepTogether_ = keep; }
  bool NewPage() const { return newPage_; }
  void SetNewPage(bool newPage) { newPage_ = newPage; }

  // The header stands for the group's first row, the footer for its last; both sum over the
  // group's rows.
  ReportBand& Header() { return header_; }
  ReportBand& Footer() { return footer_; }
  const ReportBand& Header() const { return header_; }
  const ReportBand& Footer() const { return footer_; }

 private:
  std::string field_;
  bool keepTogether_ = false;
  bool newPage_ = false;
  ReportBand header_;
  ReportBand footer_;
};

}  // namespace platform
