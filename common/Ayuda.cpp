// The help window and the case-blind lookup of its pages.
#include "common/Ayuda.h"

#include <QApplication>
#include <QEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <system_error>

namespace common {

// Shows help pages in one browser window that can be used beside a running modal window. A request
// resolves the page's path without regard to case, ties the window to the modal one, shows it and
// then loads the page or an error text. An event filter on the followed window repeats the tie
// when that window hides.
TfrmAyuda* frmAyuda = nullptr;

std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& base,
                                           std::string_view relative) {
  std::filesystem::path result = base;
  // Once a part is missing this stays false, so the remaining parts are appended as written
  // without searching a directory that does not exist.
  bool found = true;  // whether `result` so far exists
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string part(relative.substr(start, end - start));
    start = end + 1;
    // Leading, doubled and trailing separators give empty parts: "\WebHelp\zorvel.htm" splits into
    // "", "WebHelp" and "zorvel.htm", and the first is skipped.
    if (part.empty()) continue;
    std::filesystem::path next = result / part;
    std::error_code error;
    if (found && !std::filesystem::exists(next, error)) {
      const QString wanted = QString::fromStdString(part);
      // With the error code, a directory that cannot be read yields no entries instead of
      // throwing. The first entry that matches wins, in the directory's own unspecified order.
      for (const auto& entry : std::filesystem::directory_iterator(result, error)) {
        if (QString::fromStdString(entry.path().filename().string())
                .compare(wanted, Qt::CaseInsensitive) == 0) {
          next = entry.path();
          break;
        }
      }
    }
    found = found && std::filesystem::exists(next, error);
    result = next;
  }
  return result;
}

TfrmAyuda::TfrmAyuda(QWidget* parent)
    : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("frmAyuda"));
  setWindowTitle(QStringLiteral("Ayuda"));
  resize(752, 530);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setOpenExternalLinks(true);
}

std::filesystem::path TfrmAyuda::MostrarPagina(std::string_view relative,
                                               std::string_view seccion) {
  std::error_code error;
  const std::filesystem::path page =
      FindPathIgnoringCase(std::filesystem::current_path(error), relative);
  // Must come before show(), so that the window already has its transient parent when it appears.
  SeguirVentanaModal();
  show();
  raise();
  activateWindow();
  Navegar(page, seccion);
  return page;
}

void TfrmAyuda::SeguirVentanaModal() {
  // The old window's filter goes first, so that a window no longer followed cannot trigger another
  // change. The QPointer is null if that window was deleted.
  if (ventana_ != nullptr) ventana_->removeEventFilter(this);
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == this) modal = nullptr;
  ventana_ = modal;
  if (modal != nullptr) modal->installEventFilter(this);
  // The native window exists before it is first shown, so that it is mapped as a transient.
  create();
  // windowHandle() is null until create() has run. A null parent here undoes an earlier tie.
  windowHandle()->setTransientParent(modal != nullptr ? modal->window()->windowHandle() : nullptr);
}

// The timer has this window as its context, so the deferred call is dropped if the help is
// destroyed first. The event is only observed and still reaches the followed window.
bool TfrmAyuda::eventFilter(QObject* watched, QEvent* event) {
  // The window followed has closed: once its modality has ended (and it may have been deleted),
  // the help follows the modal window running then, or none.
  if (watched == ventana_ && event->type() == QEvent::Hide)
    QTimer::singleShot(0, this, [this] { SeguirVentanaModal(); });
  return QWidget::eventFilter(watched, event);
}

void TfrmAyuda::Navegar(const std::filesystem::path& page, std::string_view seccion) {
  std::error_code error;
  if (std::filesystem::is_regular_file(page, error)) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
    if (!seccion.empty()) url.setFragment(QString::fromUtf8(seccion.data(), seccion.size()));
    browser_->setSource(url);
    return;
  }
  browser_->clear();
  // The path is escaped so that characters such as & or < in it appear as text, not as markup.
  browser_->setHtml(QStringLiteral("<h3>No se puede mostrar la página</h3><p>%1</p>")
                        .arg(QString::fromStdString(page.string()).toHtmlEscaped()));
}

// Walks the text fragments of every block, since anchor names are kept in their character formats.
// The name must match exactly, case included.
bool TfrmAyuda::TieneSeccion(std::string_view seccion) const {
  const QString nombre = QString::fromUtf8(seccion.data(), seccion.size());
  const QTextDocument* documento = browser_->document();
  for (QTextBlock bloque = documento->begin(); bloque.isValid(); bloque = bloque.next()) {
    for (auto it = bloque.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().anchorNames().contains(nombre)) return true;
    }
  }
  return false;
}

void MostrarAyuda(std::string_view pagina, std::string_view seccion) {
  if (frmAyuda != nullptr) frmAyuda->MostrarPagina(pagina, seccion);
}

}  // namespace common
