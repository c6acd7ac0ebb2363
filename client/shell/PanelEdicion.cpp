// The bottom panel: its navigator and its two buttons.
#include "client/shell/PanelEdicion.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "common/Ayuda.h"
#include "platform/ui/DBNavigator.h"

namespace client {

TPanelEdicion::TPanelEdicion(platform::DataSource* source, QWidget* ventana,
                             std::string seccionAyuda)
    : QWidget(ventana) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  dbNavBtns = new platform::DBNavigator(this);
  using platform::NavigateBtn;
  // The navigator takes its buttons as a bit mask, so the four are combined with OR; a button left
  // out of the list stays hidden.
  int visibles = 0;
  for (NavigateBtn b :
       {NavigateBtn::Edit, NavigateBtn::Post, NavigateBtn::Cancel, NavigateBtn::Refresh})
    visibles |= platform::DBNavigator::ButtonBit(b);
  dbNavBtns->SetVisibleButtons(visibles);
  dbNavBtns->SetDataSource(source);
  layout->addWidget(dbNavBtns);
  layout->addStretch();
  AyudaBtn = new QPushButton(QStringLiteral("Ay&uda"), this);
  CerrarBtn = new QPushButton(QStringLiteral("&Cerrar"), this);
  // Push buttons inside a dialog are auto-default in Qt, so Enter could press one of them. Turning
  // that off keeps Enter for the editing of the rows.
  AyudaBtn->setAutoDefault(false);
  CerrarBtn->setAutoDefault(false);
  layout->addWidget(AyudaBtn);
  layout->addWidget(CerrarBtn);
  // The section is moved into the handler because the click comes long after the constructor's
  // parameter is gone.
  connect(AyudaBtn, &QPushButton::clicked, this, [seccion = std::move(seccionAyuda)] {
    common::MostrarAyuda(common::kAyudaCliente, seccion);
  });
  // Goes through the window's own close event, so a parameter sheet can still refuse to close when
  // its save fails.
  connect(CerrarBtn, &QPushButton::clicked, ventana, &QWidget::close);
}

// Only the navigator holds the source, so passing null here detaches the whole panel.
void TPanelEdicion::SetDataSource(platform::DataSource* source) {
  dbNavBtns->SetDataSource(source);
}

}  // namespace client
