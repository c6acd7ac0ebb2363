// The help window "Ayuda": a sizable window (752 x 530) holding one browser that fills it.
// Created once at start-up and kept for the program's life; its callers show it (not modally)
// and send it to a page.
//
// Help pages are looked up under the current directory (which may differ from the
// executable's folder), each part of the page's path matched without regard to case, so
// "\WebHelp\zorvel.htm" finds WebHelp/ZORVEL.htm. A page that is not there shows an error page
// naming the path.
#pragma once

#include <QWidget>
#include <filesystem>
#include <string_view>

class QTextBrowser;

namespace common {

// The path of `relative` ("\" or "/" between its parts) under `base`, each part matched
// without regard to case when it does not exist as written; the parts not found are kept as
// written, so the result then names a missing file.
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& base,
                                           std::string_view relative);

class TfrmAyuda : public QWidget {
 public:
  explicit TfrmAyuda(QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return browser_; }

  // Shows the window (not modally) and sends it to `relative` under the current directory,
  // e.g. "\WebHelp\zorvel.htm". Returns the path shown.
  std::filesystem::path MostrarPagina(std::string_view relative);
  // Sends the browser to a file: the page, or the error page when it does not exist.
  void Navegar(const std::filesystem::path& page);

 private:
  QTextBrowser* browser_;
};

// The program's help window: set by the start-up, which owns it for the program's life.
extern TfrmAyuda* frmAyuda;

}  // namespace common
