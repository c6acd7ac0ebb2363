// The help window "Ayuda": a sizable window (752 x 530) holding one browser that fills it.
// Created once at start-up and kept for the program's life; its callers show it (not modally)
// and send it to a page.
//
// Shown from a modal window (an editor's "Ayuda"), it stands in front of that window and takes
// the mouse and keys while the window stays open: it becomes that window's transient, which the
// window's modality leaves unblocked, and is raised and activated. It is not the window's child:
// closing the window leaves the help shown as it is. When that window closes, the help follows
// the modal window running then (the editor that opened the closed one), or none, so that it
// stays usable.
//
// Help pages are looked up under the current directory (which may differ from the
// executable's folder), each part of the page's path matched without regard to case, so
// "\WebHelp\zorvel.htm" finds WebHelp/ZORVEL.htm. A page that is not there shows an error page
// naming the path. A page may be shown at one of its sections: the anchor (<a name="...">) of
// that name; a section the page lacks leaves it at its top.
#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <string_view>

class QTextBrowser;

namespace common {

// The programs' help pages: the client's user guide and the server's.
inline constexpr const char* kAyudaCliente = "\\WebHelp\\zorvel.htm";
inline constexpr const char* kAyudaServidor = "\\WebHelp\\ZORVEL.htm";

// The path of `relative` ("\" or "/" between its parts) under `base`, each part matched
// without regard to case when it does not exist as written; the parts not found are kept as
// written, so the result then names a missing file.
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& base,
                                           std::string_view relative);

class TfrmAyuda : public QWidget {
 public:
  explicit TfrmAyuda(QWidget* parent = nullptr);

  QTextBrowser* Browser() const { return browser_; }

  // Shows the window (not modally, in front of the modal window running, if any) and sends it
  // to `relative` under the current directory, e.g. "\WebHelp\zorvel.htm", at `seccion` when
  // one is given. Returns the path shown.
  std::filesystem::path MostrarPagina(std::string_view relative, std::string_view seccion = {});
  // Sends the browser to a file (at `seccion`): the page, or the error page when it does not
  // exist.
  void Navegar(const std::filesystem::path& page, std::string_view seccion = {});
  // Whether the page shown has the section (an anchor of that name).
  bool TieneSeccion(std::string_view seccion) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes the help the transient of the modal window running (of none when none runs) and
  // follows that window until it closes.
  void SeguirVentanaModal();

  QTextBrowser* browser_;
  // The modal window the help stands in front of (null: none).
  QPointer<QWidget> ventana_;
};

// The program's help window: set by the start-up, which owns it for the program's life.
extern TfrmAyuda* frmAyuda;

// What a window's "Ayuda" button does: frmAyuda shows `pagina` at `seccion` (nothing when the
// program has no help window).
void MostrarAyuda(std::string_view pagina, std::string_view seccion = {});

}  // namespace common
