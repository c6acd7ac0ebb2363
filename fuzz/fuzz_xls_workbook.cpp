// Feeds arbitrary bytes to the workbook reader as an .xls file.
//
// Input: a file. It must either be refused with EXlsError or open into sheets within the BIFF8
// limits (65,536 rows, 256 columns) whose cells all give their import text; no other exception
// may come out. Only the first rows of each sheet and its last row are walked, so a sheet that
// reaches row 65,536 does not make a run slow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/xls/WorkbookReader.h"
#include "platform/xls/XlsError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::WorkbookReader reader;
  try {
    reader.OpenBytes(std::span(data, size));
  } catch (const platform::EXlsError&) {
    return 0;
  }
  for (int s = 1; s <= reader.SheetCount(); ++s) {
    reader.SetActiveSheet(s);
    const int rows = reader.MaxRow();
    const int cols = reader.MaxCol();
    if (rows > 65536 || cols > 256 || (rows == 0) != (cols == 0)) std::abort();
    for (int r = 1; r <= rows; r = r < 64 ? r + 1 : (r < rows ? rows : rows + 1))
      for (int c = 0; c <= cols + 1; ++c) reader.CellText(r, c, ",");
    if (!reader.GetCellValue(rows + 1, 1).IsEmpty()) std::abort();
  }
  return 0;
}
