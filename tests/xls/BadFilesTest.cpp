// Files that are not readable workbooks: each gives its own fault and message, naming the file,
// and never a crash. The damaged ones are committed workbooks with a few bytes changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "XlsTestSupport.h"
#include "platform/xls/WorkbookReader.h"
#include "platform/xls/XlsError.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::XlsFault;

// Makes unreadable workbooks as bytes, by breaking a committed one in memory or by writing a few
// bytes by hand, and saves them in a temporary folder, so the fixtures stay as they are. Each case
// carries the function that makes its bytes along with the fault and sentence expected; one test
// opens them all, compares both and checks that the reader stayed closed. The helpers work at
// fixed offsets of the OLE container and of the BIFF records inside it. Paths that cannot be
// opened have no bytes to make and are tested apart.
Bytes Fixture(const char* name) {
  return xlstest::ReadBytes(xlstest::Fixture(name));
}

// Gives the offset of the first match, so a pattern must be long enough that nothing earlier in
// the file equals it. A pattern that is absent is recorded as a failure of the test.
std::size_t Find(const Bytes& bytes, const Bytes& pattern) {
  const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  EXPECT_NE(at, bytes.end());
  return static_cast<std::size_t>(at - bytes.begin());
}

// Low byte first, the order of the container and its records: 4000, or 0x0FA0, is stored as A0 0F
// 00 00. Four bytes must exist from the offset on.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The last byte is widened before its shift because as an int a value of 0x80 or more would reach
// the sign bit; the other three fit in an int.
std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// Puts a zero after each character, which is little-endian UTF-16 only for ASCII.
Bytes Utf16(const std::string& ascii) {
  Bytes out;
  for (const char c : ascii) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
  return out;
}

// The directory entry named From renamed To (both ASCII).
Bytes Renamed(Bytes bytes, const std::string& from, const std::string& to) {
  const std::size_t entry = Find(bytes, Utf16(from));
  // The name field fills the first 64 bytes of the entry. It is cleared whole, so a shorter new
  // name leaves no tail of the old one.
  std::fill(bytes.begin() + entry, bytes.begin() + entry + 64, 0);
  const Bytes name = Utf16(to);
  std::copy(name.begin(), name.end(), bytes.begin() + entry);
  // Offset 0x40 holds the length of the name in bytes, counting its two-byte terminator:
  // EncryptedPackage has 16 letters, so 32 + 2 = 34.
  bytes[entry + 0x40] = static_cast<std::uint8_t>(name.size() + 2);
  return bytes;
}

// The size to keep must be below that of the file, as resize would otherwise append zeros. The
// header takes 512 bytes: keeping 300 ends inside it, and keeping 512 leaves no sector after it.
Bytes Cut(const char* name, std::size_t keep) {
  Bytes bytes = Fixture(name);
  bytes.resize(keep);
  return bytes;
}

struct BadFile {
  const char* label;
  // A function and not the bytes themselves, so a fixture is read when its case runs and not while
  // the list of cases is built.
  std::function<Bytes()> make;
  XlsFault fault;
  const char* sentence;  // the message after the file's name, before the stop
};

class BadFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadFiles, GiveTheirOwnError) {
  const BadFile& c = GetParam();
  const xlstest::TempFolder folder;
  const std::string path = folder / "libro.xls";
  xlstest::WriteBytes(path, c.make());
  platform::WorkbookReader reader;
  try {
    reader.OpenFile(path);
    // Leaves the test at once, so the check of IsOpen is reached only after an EXlsError. An
    // exception of another type also fails the case.
    FAIL() << "opened";
  } catch (const platform::EXlsError& error) {
    EXPECT_EQ(error.Fault(), c.fault);
    EXPECT_EQ(std::string(error.what()), "El libro \"" + path + "\" " + c.sentence + ".");
  }
  EXPECT_FALSE(reader.IsOpen());
}

const char kNotWorkbook[] = "no es un libro de Excel 97-2003 (.xls)";
const char kTruncated[] = "está incompleto: el archivo termina antes que sus datos";

// The label becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"Empty", [] { return Bytes(); }, XlsFault::NotWorkbook, kNotWorkbook},
        BadFile{"Text",
                [] {
                  // The file is still called libro.xls, so the refusal has to come from its
                  // content.
                  const std::string text = "Código;Valor\nCX001;5\n";
                  return Bytes(text.begin(), text.end());
                },
                XlsFault::NotWorkbook, kNotWorkbook},
        BadFile{"NoWorkbookStream",
                [] { return Renamed(Fixture("crafted_mini.xls"), "Workbook", "WordDocument"); },
                XlsFault::NotWorkbook, kNotWorkbook},
        BadFile{"Xlsx", [] { return Fixture("xlsx_renombrado.xls"); }, XlsFault::NewerFormat,
                "es de Excel 2007 o posterior (.xlsx); guárdelo como Libro de Excel 97-2003 "
                "(.xls)"},
        BadFile{"Excel4",
                [] { return Bytes{0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0}; },
                XlsFault::OlderFormat,
                "es de una versión de Excel anterior a la 5.0; guárdelo como Libro de Excel "
                "97-2003 (.xls)"},
        BadFile{"Password", [] { return Fixture("crafted_filepass.xls"); }, XlsFault::Encrypted,
                "está protegido con contraseña; guárdelo sin contraseña para leerlo"},
        BadFile{"EncryptedXlsx",
                [] { return Renamed(Fixture("crafted_mini.xls"), "Workbook", "EncryptedPackage"); },
                XlsFault::Encrypted,
                "está protegido con contraseña; guárdelo sin contraseña para leerlo"},
        BadFile{"CutInHeader", [] { return Cut("lo_formulas.xls", 300); }, XlsFault::Truncated,
                kTruncated},
        BadFile{"CutAfterHeader", [] { return Cut("lo_formulas.xls", 512); }, XlsFault::Truncated,
                kTruncated},
        BadFile{"CutInHalf", [] { return Cut("lo_formulas.xls", 154112); }, XlsFault::Truncated,
                kTruncated},
        BadFile{"MiniStreamCut", [] { return Cut("crafted_mini.xls", 1600); }, XlsFault::Truncated,
                kTruncated},
        BadFile{"ByteOrder",
                [] {
                  Bytes bytes = Fixture("crafted_mini.xls");
                  // Offset 0x1C is the container's byte-order mark, stored as FE FF; this makes it
                  // FF FF.
                  bytes[0x1C] = 0xFF;
                  return bytes;
                },
                XlsFault::Damaged, "está dañado (cabecera del contenedor)"},
        BadFile{"DirectoryLoop",
                [] {
                  // The directory's sector made its own successor in the FAT.
                  Bytes bytes = Fixture("crafted_mini.xls");
                  // The header keeps the directory's first sector at 0x30 and the first FAT sector
                  // at 0x4C.
                  const std::uint32_t directory = Get32(bytes, 0x30);
                  const std::uint32_t fat = Get32(bytes, 0x4C);
                  // Sector n starts at (n + 1) * 512, as the header fills the first 512 bytes, and
                  // each FAT entry takes 4. With the FAT in sector 0 and the directory in sector
                  // 1, the entry would be at 512 + 4 = 516.
                  Put32(bytes, (fat + 1) * 512 + 4 * directory, directory);
                  return bytes;
                },
                XlsFault::Damaged, "está dañado (cadena del directorio en bucle)"},
        BadFile{"SharedStringMissing",
                [] {
                  // The first LABELSST cell (row 0, column 0, format 15) points past the list.
                  Bytes bytes = Fixture("crafted_mini.xls");
                  // The pattern is the record's type 0x00FD, its length 10, then row, column and
                  // format, two bytes each. The index of the string follows, at offset 10.
                  const std::size_t cell = Find(bytes, {0xFD, 0, 10, 0, 0, 0, 0, 0, 15, 0});
                  Put32(bytes, cell + 10, 4000);
                  return bytes;
                },
                XlsFault::Damaged, "está dañado (celda con una cadena compartida que no existe)"},
        BadFile{
            "SheetOutsideTheStream",
            [] {
              // The first BOUNDSHEET (a worksheet named Hoja1) points past the stream.
              Bytes bytes = Fixture("crafted_mini.xls");
              // The name starts 12 bytes into the record: 4 of type and length, 4 of the sheet's
              // position, 2 of state and kind, 1 of name length and 1 of character flags. The
              // position is therefore at offset 4.
              const std::size_t record = Find(bytes, {'H', 0, 'o', 0, 'j', 0, 'a', 0, '1', 0}) - 12;
              Put32(bytes, record + 4, 0x00FFFFFF);
              return bytes;
            },
            XlsFault::Damaged, "está dañado (hoja fuera del libro)"},
    BadFile{"SheetsOverlap",
            [] {
              // The sheet Vacía made to start where Hoja1 does.
              Bytes bytes = Fixture("crafted_mini.xls");
              const std::size_t hoja1 = Find(bytes, Utf16("Hoja1")) - 12;
              // Searches for Vac alone because the next letter, í, is outside the ASCII that Utf16
              // handles.
              const std::size_t vacia = Find(bytes, Utf16("Vac")) - 12;
              Put32(bytes, vacia + 4, Get32(bytes, hoja1 + 4));
              return bytes;
            },
            XlsFault::Damaged, "está dañado (hojas superpuestas)"}),
    [](const auto& info) { return std::string(info.param.label); });

// The reasons are the system's own messages, as Linux words them in English. The second path joins
// an empty name to get the folder itself. One reader serves both, so a failed opening must not
// keep it from trying the next.
TEST(BadFiles, ThatCannotBeOpenedSayWhy) {
  const xlstest::TempFolder folder;
  platform::WorkbookReader reader;
  for (const auto& [path, reason] :
       {std::pair{folder / "no-existe.xls", "No such file or directory"},
        std::pair{folder / "", "Is a directory"}}) {
    try {
      reader.OpenFile(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const platform::EXlsError& error) {
      EXPECT_EQ(error.Fault(), XlsFault::CannotOpen);
      EXPECT_EQ(std::string(error.what()),
                "El libro \"" + path + "\" no se puede abrir (" + reason + ").");
    }
  }
}

}  // namespace
