// An Excel 97-2003 workbook (BIFF8) or an Excel 5.0/95 one (BIFF5) read whole from a file's
// bytes: its worksheets and their cells' values.
//
// The workbook stream (".xls" files are compound files holding a "Workbook" stream, or "Book"
// for Excel 5.0/95) starts with the globals: BOF (0809, version 0600 for BIFF8, 0500 for BIFF5,
// type 0005), then among others FILEPASS (002F: the workbook is encrypted), DATEMODE (0022: the
// 1904 date system), FORMAT (041E: a number format's string), XF (00E0: a cell format, its
// number format at byte 2), BOUNDSHEET (0085: a sheet's BOF offset, visibility, type and name),
// SST (00FC: the shared strings, continued by CONTINUE records) and EOF (000A). Each sheet is a
// substream from its BOF (type 0010) to the matching EOF; charts embedded in it are substreams
// of their own, skipped. Cells start with row, column and format (2 bytes each); the value
// records are NUMBER (0203: a double), RK (027E) and MULRK (00BD: several), LABELSST (00FD: a
// shared string), LABEL (0204) and RSTRING (00D6: an inline string), BOOLERR (0205: a boolean or
// an error), and FORMULA (0006: its cached result, a string result in the STRING record 0207
// that follows). BLANK and MULBLANK cells hold no value and are not kept.
//
// Only worksheets are kept (chart sheets, macro sheets and modules are not), in the workbook's
// order, hidden ones included. Sheets whose records overlap are refused as damaged, so a file
// cannot make the reader read the same records twice. Any fault throws EXlsError; nothing is kept
// of a workbook that could not be read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/xls/Sheet.h"

namespace platform {

class Workbook {
 public:
  // Reads the file's bytes, which it lets go as soon as the workbook stream is out of them.
  explicit Workbook(std::vector<std::uint8_t> file);
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  int SheetCount() const { return static_cast<int>(sheets_.size()); }
  // A worksheet by its position from 0.
  const Sheet& SheetAt(int index) const { return *sheets_.at(index); }

 private:
  class Parser;

  std::vector<std::string> strings_;  // shared strings, then the sheets' inline texts
  std::vector<std::unique_ptr<Sheet>> sheets_;
};

}  // namespace platform
