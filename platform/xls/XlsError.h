// The workbook reader's exception: what stopped the reading of a workbook, or the conversion of
// a cell's value, and a Spanish sentence for the user. The import wizards show the message as
// it is, so it names the file when there is one and says what to do where the user can do
// something (save the workbook again in the Excel 97-2003 format, or without a password).
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

enum class XlsFault {
  CannotOpen,   // the file cannot be opened or read
  NotWorkbook,  // neither a compound file holding a workbook nor a known spreadsheet format
  NewerFormat,  // an Excel 2007 or later workbook (a zip archive), whatever its extension
  OlderFormat,  // an Excel 2.1 to 4.0 workbook (a bare BIFF2 to BIFF4 stream)
  Truncated,    // the file ends before the data its headers point to
  Encrypted,    // the workbook is protected with a password to open it
  Damaged,      // the structure is inconsistent (the detail says where)
  Conversion,   // a cell's value asked for as a type it cannot be read as
};

class EXlsError : public std::runtime_error {
 public:
  // A fault of a workbook's bytes; Detail completes the sentence of Damaged and CannotOpen.
  EXlsError(XlsFault fault, const std::string& detail = {}, const std::string& fileName = {});
  // A conversion fault, with its whole message.
  static EXlsError Conversion(const std::string& message);

  XlsFault Fault() const { return fault_; }
  // The same fault with the file's name in the message.
  EXlsError WithFileName(const std::string& fileName) const;

 private:
  EXlsError(const std::string& message, XlsFault fault, const std::string& detail);

  XlsFault fault_;
  std::string detail_;
};

}  // namespace platform
