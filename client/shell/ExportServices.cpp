// Desktop services of the export components and their temporary files.
#include "client/shell/ExportServices.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace client {

namespace {

// Connects the export components to the desktop and keeps track of their temporary files. Defaults
// fills one process-wide set of hooks on first use; ScopedExportServices overwrites single hooks
// in that same object and later puts the earlier set back. Separately, TempFileName creates files
// in a folder made on demand and records each, so that DeleteAll can remove them on request or
// when the static record is destroyed. The mutex guards that record only, not the hooks.
ExportServices Defaults() {
  ExportServices s;
  s.Message = [](ExportMessageKind kind, const std::string& text) {
    QString t = QString::fromStdString(text);
    QWidget* parent = QApplication::activeWindow();
    if (kind == ExportMessageKind::Warning)
      QMessageBox::warning(parent, QApplication::applicationName(), t);
    else if (kind == ExportMessageKind::Error)
      QMessageBox::critical(parent, QApplication::applicationName(), t);
    else
      QMessageBox::information(parent, QApplication::applicationName(), t);
  };
  s.SaveFileName = [](const std::string& title, const std::string& filter,
                      const std::string& extension) -> std::optional<std::string> {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(extension));
    // "Name (*.ext)|*.ext|All (*.*)|*.*" in Qt's notation: one filter per line.
    QStringList filters;
    QString f = QString::fromStdString(filter);
    QStringList parts = f.split('|');
    // Parts alternate between label and pattern, and Qt reads the pattern from the label's
    // parentheses, so only even parts are kept. "A (*.a)|*.a|All (*.*)|*.*" gives parts 0 and 2; a
    // last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first().toStdString();
  };
  s.CanView = [](TExportType) { return true; };
  s.OpenViewer = [](const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
  };
  s.SetClipboard = [](const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
  };
  return s;
}

struct TempFiles {
  std::mutex Lock;
  std::string Folder;
  std::vector<std::string> Files;
  ~TempFiles() { DeleteAll(); }
  // Takes the lock itself, so a caller must not already hold it: std::mutex is not recursive.
  // Files go first because rmdir removes only an empty folder. Clearing Folder makes the next
  // TempFileName create a new one.
  void DeleteAll() {
    std::lock_guard<std::mutex> g(Lock);
    for (const std::string& f : Files) ::unlink(f.c_str());
    Files.clear();
    if (!Folder.empty()) ::rmdir(Folder.c_str());
    Folder.clear();
  }
};

TempFiles& Temps() {
  static TempFiles temps;
  return temps;
}

}  // namespace

ExportServices& GetExportServices() {
  static ExportServices services = Defaults();
  return services;
}

// The whole current set is copied before any hook is replaced. Because the destructor restores
// that whole set, nested scopes must end in reverse order of creation.
ScopedExportServices::ScopedExportServices(ExportServices services)
    : previous_(GetExportServices()) {
  ExportServices& s = GetExportServices();
  if (services.Message) s.Message = std::move(services.Message);
  if (services.SaveFileName) s.SaveFileName = std::move(services.SaveFileName);
  if (services.CanView) s.CanView = std::move(services.CanView);
  if (services.OpenViewer) s.OpenViewer = std::move(services.OpenViewer);
  if (services.SetClipboard) s.SetClipboard = std::move(services.SetClipboard);
}

ScopedExportServices::~ScopedExportServices() {
  GetExportServices() = std::move(previous_);
}

std::string TempFileName(const std::string& extension) {
  TempFiles& t = Temps();
  std::lock_guard<std::mutex> g(t.Lock);
  if (t.Folder.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zorvel-export-XXXXXX";
    // mkdtemp writes the chosen characters over the X's, so it needs a writable buffer ending in
    // NUL.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      throw EExportError("No se puede crear la carpeta temporal: " +
                         std::string(std::strerror(errno)));
    t.Folder = buf.data();
  }
  std::string name = t.Folder + "/expXXXXXX." + extension;
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  // The suffix length includes the dot: for "csv" it is 4, which leaves the six X's just before
  // ".csv" to be replaced.
  int fd = ::mkostemps(buf.data(), static_cast<int>(extension.size() + 1), O_CLOEXEC);
  if (fd < 0)
    throw EExportError("No se puede crear el archivo temporal: " +
                       std::string(std::strerror(errno)));
  ::close(fd);
  // Recorded only once the file exists, so DeleteAll never unlinks a name that was not created
  // here.
  t.Files.push_back(buf.data());
  return buf.data();
}

std::string ExportTempFolder() {
  std::lock_guard<std::mutex> g(Temps().Lock);
  return Temps().Folder;
}

void DeleteExportTempFiles() {
  Temps().DeleteAll();
}

}  // namespace client
