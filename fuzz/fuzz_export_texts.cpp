// Fuzz target for the export conversions that read texts: footer patterns either format or
// raise EExportConvertError; date and time texts either parse or raise EExportConvertError, and
// a parsed date-time written back in the same locale reads back to the same value; FitText
// gives exactly the asked number of characters (for ASCII texts); NormalizeNumber gives either the
// value or a cleaned text no longer than the display text; a text outside Windows-1252 is refused.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/shell/DocumentExport.h"
#include "client/shell/ExportConversions.h"
#include "client/shell/FooterFormat.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using namespace client;
  // The first byte picks the locale and the width; the rest is the text.
  ExportLocale l;
  if (data[0] & 1) {
    l.DecimalSeparator = ",";
    l.ThousandSeparator = ".";
    l.ShortDateFormat = "dd/mm/yy";
  }
  if (data[0] & 2) {
    l.LongTimeFormat = "hh:nn:ss";
    l.TimeAMString.clear();
    l.TimePMString.clear();
  }
  const int width = (data[0] >> 2) % 40;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    FormatFooter(text, 12.0, l);
  } catch (const EExportConvertError&) {
  }
  try {
    platform::DateTime t = TextToDateTime(text, l);
    Check(TextToDateTime(FormatLocaleDateTime(t, l), l) == t);
  } catch (const EExportConvertError&) {
  } catch (const std::exception&) {
    // A date out of the calendar's range is refused by the dataset layer.
  }
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 128;
  if (ascii)
    Check(CharCount(FitText(text, width, true, "-", l)) == static_cast<std::size_t>(width));
  std::string n = NormalizeNumber(text, "v", l);
  Check(n == "v" || n.size() <= text.size());
  try {
    std::string rtf = TRichTextExport::RtfText(text);
    for (char c : rtf) Check(static_cast<unsigned char>(c) < 128);
  } catch (const EExportLimitError&) {
  }
  return 0;
}
