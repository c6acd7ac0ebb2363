// The exception of the report layer: a report that cannot be laid out or printed (a field the
// data source lacks, a display format outside the grammar, a printer that will not start). The
// message is UTF-8.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class EReportError : public std::runtime_error {
 public:
  explicit EReportError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace platform
