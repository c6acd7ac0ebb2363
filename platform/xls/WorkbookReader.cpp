// The file is read into memory in one piece and handed to Workbook; only a complete workbook
// replaces the one open before.
#include "platform/xls/WorkbookReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/xls/Sheet.h"
#include "platform/xls/Workbook.h"
#include "platform/xls/XlsError.h"

namespace platform {

namespace {

// The whole file; EXlsError (CannotOpen, with the system's reason) when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
  // Closes the descriptor on every way out, including the throws below and a failed allocation of
  // the buffer.
  struct Descriptor {
    int fd;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } file{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)};
  const auto fail = [&](int error) {
    return EXlsError(XlsFault::CannotOpen, std::strerror(error), fileName);
  };
  struct stat st {};
  // The test stops at the first call that fails, so errno still belongs to open or to fstat.
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) throw fail(errno);
  // Anything but a regular file is refused with the same reason, since st_size gives a length to
  // read only for regular files.
  if (!S_ISREG(st.st_mode)) throw fail(EISDIR);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(errno);
    // The file has shrunk since fstat; the resize below then drops the unread tail of zeros.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

// Defined here, where Workbook is a complete type, because the unique_ptr member must be able to
// delete it.
WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

void WorkbookReader::OpenFile(const std::string& fileName) {
  try {
    Open(ReadWholeFile(fileName));
  } catch (const EXlsError& error) {
    // Faults thrown while parsing carry no file name, so it is added here; one from ReadWholeFile
    // already has it and comes out the same.
    throw error.WithFileName(fileName);
  }
}

void WorkbookReader::OpenBytes(std::span<const std::uint8_t> bytes) {
  Open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void WorkbookReader::Open(std::vector<std::uint8_t> file) {
  // Parsing finishes before any member changes, so a throw here leaves the previous workbook and
  // its active sheet as they were.
  auto workbook = std::make_unique<Workbook>(std::move(file));
  workbook_ = std::move(workbook);
  activeSheet_ = workbook_->SheetCount() > 0 ? 1 : 0;
}

int WorkbookReader::SheetCount() const {
  return workbook_ ? workbook_->SheetCount() : 0;
}

void WorkbookReader::SetActiveSheet(int sheet) {
  // With no workbook open SheetCount() is 0, so every number is refused.
  if (sheet < 1 || sheet > SheetCount())
    throw std::out_of_range("La hoja " + std::to_string(sheet) + " no existe en el libro.");
  activeSheet_ = sheet;
}

const Sheet* WorkbookReader::Active() const {
  // A number above 0 is set only once a workbook is held, so workbook_ needs no null check. Sheet
  // 1 is position 0 in the workbook. The pointer lasts until another workbook is opened.
  return activeSheet_ > 0 ? &workbook_->SheetAt(activeSheet_ - 1) : nullptr;
}

std::string WorkbookReader::ActiveSheetName() const {
  const Sheet* sheet = Active();
  return sheet ? sheet->Name() : std::string();
}

CellValue WorkbookReader::GetCellValue(int row, int col) const {
  const Sheet* sheet = Active();
  return sheet ? sheet->Cell(row, col) : CellValue();
}

std::string WorkbookReader::CellText(int row, int col, std::string_view decimalSeparator) const {
  return GetCellValue(row, col).AsText(decimalSeparator);
}

int WorkbookReader::MaxRow() const {
  const Sheet* sheet = Active();
  return sheet ? sheet->MaxRow() : 0;
}

int WorkbookReader::MaxCol() const {
  const Sheet* sheet = Active();
  return sheet ? sheet->MaxCol() : 0;
}

}  // namespace platform
