// What the export components ask of the desktop: message boxes, the save dialog, whether and
// how an exported file is shown in its viewer, the clipboard, and the temporary files of view
// mode. Each service is a hook that tests replace; the defaults use Qt (QMessageBox,
// QFileDialog, QDesktopServices, QClipboard) and need a QApplication.
//
// Temporary files live in one private folder made with mkdtemp on first use; each is created
// with O_EXCL under the name "exp" + six random characters + "." + extension. Only the files
// recorded here are deleted at program end (DeleteExportTempFiles), and the folder with them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "client/shell/ExportTypes.h"

namespace client {

enum class ExportMessageKind { Warning, Error, Information };

struct ExportServices {
  // Shows a message box with an OK button.
  std::function<void(ExportMessageKind, const std::string& text)> Message;
  // The save dialog: title, filter, default extension; nothing when cancelled.
  std::function<std::optional<std::string>(const std::string& title, const std::string& filter,
                                           const std::string& extension)>
      SaveFileName;
  // Whether a viewer is registered for the type (the clipboard always has one).
  std::function<bool(TExportType)> CanView;
  // Opens the file in its viewer; false when no viewer could be started.
  std::function<bool(const std::string& path)> OpenViewer;
  // Puts the text on the clipboard.
  std::function<void(const std::string& text)> SetClipboard;
};

// The services in effect (the Qt defaults unless replaced).
ExportServices& GetExportServices();

// Replaces the services for its lifetime; members left empty keep the ones in effect.
class ScopedExportServices {
 public:
  explicit ScopedExportServices(ExportServices services);
  ~ScopedExportServices();
  ScopedExportServices(const ScopedExportServices&) = delete;
  ScopedExportServices& operator=(const ScopedExportServices&) = delete;

 private:
  ExportServices previous_;
};

// Creates a new empty temporary file "exp??????.<extension>" in the private folder, records it
// and returns its path. Raises EExportError when the folder or the file cannot be made.
std::string TempFileName(const std::string& extension);
// The private folder ("" until the first temporary file).
std::string ExportTempFolder();
// Deletes every recorded temporary file and the folder; also runs at program end.
void DeleteExportTempFiles();

}  // namespace client
