// The bottom panel of the grids and sheets that edit rows in place (parameter sheets, gamma
// factors, interconnection levels): a navigator of edit, post, cancel and refresh on the form's
// data source, then "Ay&uda" (the client's help page at the window's section) and "&Cerrar"
// (which closes the window). The data source is borrowed and must outlive the panel, or be
// detached (SetDataSource(nullptr)).
#pragma once

#include <QWidget>
#include <string>

class QPushButton;

namespace platform {
class DataSource;
class DBNavigator;
}  // namespace platform

namespace client {

class TPanelEdicion : public QWidget {
  Q_OBJECT

 public:
  // `ventana` is the window "&Cerrar" closes (the panel's parent); `seccionAyuda` the section of
  // the help page that "Ay&uda" shows.
  TPanelEdicion(platform::DataSource* source, QWidget* ventana, std::string seccionAyuda);

  void SetDataSource(platform::DataSource* source);

  platform::DBNavigator* dbNavBtns = nullptr;
  QPushButton* AyudaBtn = nullptr;
  QPushButton* CerrarBtn = nullptr;
};

}  // namespace client
