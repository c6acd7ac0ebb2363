// The parser walks the globals once, keeping the formats, the date system, the sheet list and
// the shared strings, then reads each worksheet's substream from its BOF. A formula whose result
// is a string leaves its cell pending until the STRING record after it.
#include "platform/xls/Workbook.h"

#include <bit>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <span>

#include "platform/xls/ByteView.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/DateFormats.h"
#include "platform/xls/RecordReader.h"
#include "platform/xls/RecordStream.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXf = 0x00E0;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;

constexpr std::uint16_t kGlobalsType = 0x0005;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint8_t kWorksheet = 0;
constexpr std::uint8_t kNumError = 0x24;

constexpr char kDamagedRecord[] = "registro más corto que sus campos";

// The first bytes of a zip archive, which Excel 2007 and later workbooks are.
bool IsZip(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && file[0] == 'P' && file[1] == 'K' && file[2] == 3 && file[3] == 4;
}

// The BOF record types of Excel 2.1, 3.0 and 4.0, which are bare record streams.
bool IsOldBof(std::uint16_t type) {
  return type == 0x0009 || type == 0x0209 || type == 0x0409;
}

// An RK number: bit 1 set, a 30-bit signed integer in the upper bits; clear, the upper 30 bits
// of a double; bit 0 set, divided by 100.
double RkValue(std::uint32_t rk) {
  const double value = (rk & 2) != 0 ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                                     : std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
  return (rk & 1) != 0 ? value / 100 : value;
}

struct SheetEntry {
  std::uint32_t offset;
  std::string name;
};

}  // namespace

class Workbook::Parser {
 public:
  Parser(Workbook& book, std::span<const std::uint8_t> stream) : book_(book), records_(stream) {}

  void Read() {
    ReadGlobals();
    for (const SheetEntry& entry : entries_) ReadSheet(entry);
  }

 private:
  void ReadGlobals();
  void ReadSheet(const SheetEntry& entry);
  void ReadCell(Sheet& sheet, const BiffRecord& record);
  // Calls Visit with each record of the sheet from the one after its BOF to its EOF, skipping
  // the substreams (embedded charts) inside it.
  template <typename Visit>
  void ForEachSheetRecord(Visit visit) {
    BiffRecord record;
    int depth = 1;
    while (depth > 0 && records_.Next(record)) {
      if (record.type == kBof) {
        ++depth;
      } else if (record.type == kEof) {
        --depth;
      } else if (depth == 1) {
        visit(record);
      }
    }
  }
  // The cells of the sheet from the record after its BOF, counted by their records' headers,
  // so the sheet's cells take one allocation; the stream stays where it was.
  std::size_t CountCells();
  std::uint32_t AddString(std::string text) {
    book_.strings_.push_back(std::move(text));
    return static_cast<std::uint32_t>(book_.strings_.size() - 1);
  }
  // The string at At in a record's body: in BIFF8 a string with a 16-bit count; in BIFF5 a
  // 16-bit count of Windows-1252 bytes.
  std::string InlineString(std::span<const std::uint8_t> body, std::size_t at) const;
  bool IsDateXf(std::uint16_t xf) const { return xf < dateXf_.size() && dateXf_[xf]; }

  Workbook& book_;
  RecordStream records_;
  bool biff5_ = false;
  bool date1904_ = false;
  std::map<std::uint16_t, std::string> formats_;
  std::vector<std::uint16_t> xfFormats_;
  std::vector<bool> dateXf_;
  std::vector<SheetEntry> entries_;
  // The stream ranges of the sheets read, [start, end) by start: sheets may not overlap, so
  // no part of the stream is read twice, whatever offsets a file gives.
  std::map<std::size_t, std::size_t> sheetRanges_;
  // A formula cell whose string result comes in the next STRING record.
  std::optional<std::pair<std::uint16_t, std::uint8_t>> pendingString_;
};

std::string Workbook::Parser::InlineString(std::span<const std::uint8_t> body,
                                           std::size_t at) const {
  const ByteView view(body, kDamagedRecord);
  RecordReader reader(view.Bytes(at, body.size() - std::min(at, body.size())));
  std::string text;
  if (biff5_) {
    reader.ByteString(text, reader.U16());
  } else {
    reader.UnicodeString(text, false);
  }
  return text;
}

void Workbook::Parser::ReadGlobals() {
  BiffRecord record;
  if (!records_.Next(record)) throw EXlsError(XlsFault::Damaged, "libro vacío");
  if (IsOldBof(record.type)) throw EXlsError(XlsFault::OlderFormat);
  if (record.type != kBof) throw EXlsError(XlsFault::Damaged, "libro sin registro de inicio");
  const ByteView bof(record.body, kDamagedRecord);
  const std::uint16_t version = bof.U16(0);
  if (version != 0 && version < kBiff5) throw EXlsError(XlsFault::OlderFormat);
  biff5_ = version == kBiff5;
  if (bof.U16(2) != kGlobalsType) throw EXlsError(XlsFault::Damaged, "libro sin datos globales");
  while (records_.Next(record) && record.type != kEof) {
    const ByteView body(record.body, kDamagedRecord);
    switch (record.type) {
      case kFilePass:
        throw EXlsError(XlsFault::Encrypted);
      case kDateMode:
        date1904_ = body.U16(0) == 1;
        break;
      case kFormat: {
        std::string format;
        RecordReader reader(body.Bytes(2, body.Size() - std::min<std::size_t>(2, body.Size())));
        if (biff5_) {
          reader.ByteString(format, reader.U8());
        } else {
          reader.UnicodeString(format, false);
        }
        formats_[body.U16(0)] = std::move(format);
        break;
      }
      case kXf:
        xfFormats_.push_back(body.U16(2));
        break;
      case kBoundSheet: {
        const std::uint32_t offset = body.U32(0);
        if (body.U8(5) != kWorksheet) break;
        RecordReader reader(body.Bytes(6, body.Size() - std::min<std::size_t>(6, body.Size())));
        std::string name;
        if (biff5_) {
          reader.ByteString(name, reader.U8());
        } else {
          reader.UnicodeString(name, true);
        }
        entries_.push_back({offset, std::move(name)});
        break;
      }
      case kSst: {
        RecordReader reader(records_, record.body);
        reader.U32();  // references to the strings in the whole workbook
        const std::uint32_t unique = reader.U32();
        // Some writers count more strings than they write: the list ends with its records.
        for (std::uint32_t i = 0; i < unique && !reader.AtEnd(); ++i) {
          book_.strings_.emplace_back();
          reader.UnicodeString(book_.strings_.back(), false);
        }
        break;
      }
      default:
        break;
    }
  }
  for (const std::uint16_t format : xfFormats_) {
    const auto found = formats_.find(format);
    dateXf_.push_back(IsDateFormat(format, found == formats_.end() ? "" : found->second));
  }
}

void Workbook::Parser::ReadSheet(const SheetEntry& entry) {
  auto sheet = std::make_unique<Sheet>(entry.name, book_.strings_, date1904_);
  records_.Seek(entry.offset);
  BiffRecord record;
  if (!records_.Next(record) || record.type != kBof)
    throw EXlsError(XlsFault::Damaged, "hoja sin registro de inicio");
  pendingString_.reset();
  sheet->Reserve(CountCells());
  ForEachSheetRecord([&](const BiffRecord& cell) { ReadCell(*sheet, cell); });
  const std::size_t end = records_.Offset();
  const auto next = sheetRanges_.lower_bound(entry.offset);
  if ((next != sheetRanges_.end() && next->first < end) ||
      (next != sheetRanges_.begin() && std::prev(next)->second > entry.offset))
    throw EXlsError(XlsFault::Damaged, "hojas superpuestas");
  sheetRanges_.emplace(entry.offset, end);
  sheet->Finish();
  book_.sheets_.push_back(std::move(sheet));
}

std::size_t Workbook::Parser::CountCells() {
  const std::size_t start = records_.Offset();
  std::size_t cells = 0;
  ForEachSheetRecord([&](const BiffRecord& record) {
    switch (record.type) {
      case kMulRk:  // row, first column, 6 bytes a cell, last column
        cells += record.body.size() >= 6 ? (record.body.size() - 6) / 6 : 0;
        break;
      case kNumber:
      case kRk:
      case kLabelSst:
      case kLabel:
      case kRString:
      case kBoolErr:
      case kFormula:
        ++cells;
        break;
      default:
        break;
    }
  });
  records_.Seek(start);
  return cells;
}

void Workbook::Parser::ReadCell(Sheet& sheet, const BiffRecord& record) {
  const ByteView body(record.body, kDamagedRecord);
  switch (record.type) {
    case kNumber:
    case kRk:
    case kMulRk:
    case kLabelSst:
    case kLabel:
    case kRString:
    case kBoolErr:
    case kFormula:
    case kString:
      break;
    default:
      return;
  }
  if (record.type == kString) {
    if (!pendingString_) return;
    RecordReader reader(records_, record.body);
    std::string text;
    if (biff5_) {
      reader.ByteString(text, reader.U16());
    } else {
      reader.UnicodeString(text, false);
    }
    sheet.AddText(pendingString_->first, pendingString_->second, AddString(std::move(text)));
    pendingString_.reset();
    return;
  }
  pendingString_.reset();
  const std::uint16_t row = body.U16(0);
  const std::uint16_t firstCol = body.U16(2);
  if (firstCol >= Sheet::kMaxColumns)
    throw EXlsError(XlsFault::Damaged, "columna fuera de la hoja");
  const auto col = static_cast<std::uint8_t>(firstCol);
  const auto addNumber = [&](std::uint8_t c, double value, std::uint16_t xf) {
    if (std::isfinite(value)) {
      sheet.AddNumber(row, c, value, IsDateXf(xf));
    } else {
      sheet.AddError(row, c, kNumError);
    }
  };
  switch (record.type) {
    case kNumber:
      addNumber(col, body.F64(6), body.U16(4));
      break;
    case kRk:
      addNumber(col, RkValue(body.U32(6)), body.U16(4));
      break;
    case kMulRk: {
      // Row, first column, (format, RK) pairs of 6 bytes, last column.
      const std::size_t count = (body.Size() - std::min<std::size_t>(6, body.Size())) / 6;
      if (body.Size() < 6 || (body.Size() - 6) % 6 != 0 ||
          body.U16(body.Size() - 2) != firstCol + count - 1 ||
          firstCol + count > Sheet::kMaxColumns)
        throw EXlsError(XlsFault::Damaged, "registro MULRK incoherente");
      for (std::size_t i = 0; i < count; ++i)
        addNumber(static_cast<std::uint8_t>(col + i), RkValue(body.U32(6 + 6 * i)),
                  body.U16(4 + 6 * i));
      break;
    }
    case kLabelSst: {
      const std::uint32_t index = body.U32(6);
      if (index >= book_.strings_.size())
        throw EXlsError(XlsFault::Damaged, "celda con una cadena compartida que no existe");
      sheet.AddText(row, col, index);
      break;
    }
    case kLabel:
    case kRString:
      sheet.AddText(row, col, AddString(InlineString(record.body, 6)));
      break;
    case kBoolErr:
      if (body.U8(7) != 0) {
        sheet.AddError(row, col, body.U8(6));
      } else {
        sheet.AddBoolean(row, col, body.U8(6) != 0);
      }
      break;
    case kFormula:
      // The result: a double, unless its last two bytes are FFFF; then byte 0 says what it
      // is (0 a string in the next STRING record, 1 a boolean, 2 an error, both in byte 2,
      // 3 the empty string).
      if (body.U16(12) != 0xFFFF) {
        addNumber(col, body.F64(6), body.U16(4));
      } else if (body.U8(6) == 0) {
        pendingString_.emplace(row, col);
      } else if (body.U8(6) == 1) {
        sheet.AddBoolean(row, col, body.U8(8) != 0);
      } else if (body.U8(6) == 2) {
        sheet.AddError(row, col, body.U8(8));
      } else if (body.U8(6) == 3) {
        sheet.AddText(row, col, AddString({}));
      }
      break;
    default:
      break;
  }
}

namespace {

// The workbook stream of the file's bytes.
std::vector<std::uint8_t> WorkbookStream(std::span<const std::uint8_t> file) {
  if (IsZip(file)) throw EXlsError(XlsFault::NewerFormat);
  if (!CompoundFile::HasSignature(file)) {
    if (file.size() >= 4 && IsOldBof(static_cast<std::uint16_t>(file[0] | file[1] << 8)))
      throw EXlsError(XlsFault::OlderFormat);
    throw EXlsError(XlsFault::NotWorkbook);
  }
  const CompoundFile container(file);
  std::optional<std::vector<std::uint8_t>> stream = container.Stream("Workbook");
  if (!stream) stream = container.Stream("Book");
  if (!stream) {
    // Office encrypts a whole Excel 2007 workbook into a compound file of this stream.
    if (container.Stream("EncryptedPackage")) throw EXlsError(XlsFault::Encrypted);
    throw EXlsError(XlsFault::NotWorkbook);
  }
  return std::move(*stream);
}

}  // namespace

Workbook::Workbook(std::vector<std::uint8_t> file) {
  const std::vector<std::uint8_t> stream = WorkbookStream(file);
  std::vector<std::uint8_t>().swap(file);
  Parser(*this, stream).Read();
}

}  // namespace platform
