// Drives the installations catalogue as the operator opens it: "&Entidades" of the server's
// window, "&Lista", the rows read, the catalogue closed.
#pragma once

#include <QAction>
#include <QToolButton>
#include <string>
#include <vector>

#include "server/ui/CapEntidades.h"
#include "server/ui/MainQUENTOServerForm.h"
#include "tests/common/ModalHelper.h"

namespace server::test {

// The rows the catalogue lists ("idEntidad|Nombre") when opened from `window`; `caption`, when
// given, gets the catalogue's caption.
inline std::vector<std::string> ListThroughEntidades(TMainQUENTOServerForm& window,
                                                     std::string* caption = nullptr) {
  std::vector<std::string> listed;
  common_test::WhenModal([&](QWidget* modal) {
    auto* catalogo = dynamic_cast<TCapEntidadesForm*>(modal);
    if (catalogo == nullptr) return false;
    if (caption != nullptr) *caption = catalogo->windowTitle().toStdString();
    catalogo->ListarBtn->click();
    platform::DataSet& q = catalogo->Query();
    for (q.First(); !q.Eof(); q.Next()) {
      listed.push_back(q.FieldByName("idEntidad").AsString() + "|" +
                       q.FieldByName("Nombre").AsString());
    }
    catalogo->close();
    return true;
  });
  window.EntidadesItem()->trigger();
  return listed;
}

}  // namespace server::test
