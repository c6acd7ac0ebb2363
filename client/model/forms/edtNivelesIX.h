// The interconnection-levels editor "Niveles de Interconexión": for the current project, one row
// per exchange of the current network hanging directly below the network's top exchange (not of
// class "IX" or "RSU"), and one check-box column "IX" + id per IX exchange of the network; the
// user ticks the IX exchanges each exchange is attached to. The fixed columns are titled
// "Localidad", "Nombre", "Central", "Clase", "Abonados" and "E1". "&Cerrar" asks whether to apply
// them, and writes them to NivelesIX.
//
// Only the ticks change: the fixed columns are read-only and look it (a paste there is refused
// naming the column), and the grid adds and deletes no row, so the levels written name only the
// exchanges listed.
//
// The grid works on a scratch table of the local engine, "cen" + CodigoHora in the program's
// folder (TSecData::DirPrograma), made afresh at each opening (a leftover of that name is
// deleted first) and deleted when the editor closes. A NivelesIX row whose IX exchange is no
// longer an IX exchange of the network is skipped. The write deletes the project's levels and
// inserts the ticks in one server transaction, so a failed write loses nothing.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "platform/dataset/DataSource.h"
#include "platform/net/ClientQuery.h"

class QPushButton;

namespace engine {
class TQUENTOTable;
}
namespace platform {
class DBGrid;
class DBNavigator;
}  // namespace platform

namespace client {

class TDefDataX;
class TCXData;
class TIXData;

class TedtNivelesIXForm : public QDialog {
  Q_OBJECT

 public:
  // The modules, the shared data module and the local store's session (`sesion`, the folder
  // `carpeta`) are borrowed for the form's life. Builds the scratch table; raises the server's
  // or the engine's error when it cannot. While the form lives, edtNivelesIXForm points to it.
  TedtNivelesIXForm(TDefDataX& def, TCXData& cx, TIXData& ix, std::string sesion,
                    std::string carpeta, QWidget* parent = nullptr);
  ~TedtNivelesIXForm() override;

  // The name of the scratch table ("cen" + CodigoHora).
  const std::string& NombreTabla() const { return nombre_; }
  // The scratch table (open until the form closes, then deleted).
  engine::TQUENTOTable& Tabla() const { return *tabla_; }
  // Deletes the project's levels and writes the ticked ones, in one transaction.
  void AplicarNiveles();

  platform::ClientQuery qryE1;
  platform::DataSource TmpSource;
  platform::DBGrid* wwDBGrid1 = nullptr;
  platform::DBNavigator* dbNavBtns = nullptr;
  QPushButton* CloseBtn = nullptr;
  QPushButton* HelpBtn = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConstruirTabla();
  void BorrarTabla();

  TDefDataX& def_;
  TCXData& cx_;
  TIXData& ix_;
  platform::ClientQuery* niveles_ = nullptr;  // ix_'s NivelesIX, open while the form lives
  std::string sesion_;
  std::string carpeta_;
  std::string nombre_;
  std::unique_ptr<engine::TQUENTOTable> tabla_;
  bool aplicar_ = false;  // "&Cerrar" asked to apply the ticks
};

extern TedtNivelesIXForm* edtNivelesIXForm;

}  // namespace client
