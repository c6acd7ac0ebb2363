// The lookup box of the operator and network boxes: its drop-down lists the rows and a pick
// writes the row's key into the field (the dataset put in edit state); a read-only box takes no
// pick; the button shows only while the box has the focus, and leaving the box runs its check.
#include "client/shell/CajaLookup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/memtable/MemTable.h"
#include "platform/ui/DBEdit.h"

namespace {

using platform::FieldType;
using platform::Value;

TEST(CajaLookupTest, APickWritesTheRowsKeyAndLeavingRunsTheCheck) {
  platform::MemTable operadores;
  operadores.GetFieldDefs().Add("IdOperador", FieldType::Smallint);
  operadores.GetFieldDefs().Add("Nombre", FieldType::String, 40);
  operadores.Open();
  operadores.AppendRecord({90, "VALLE"});
  operadores.AppendRecord({91, "NACIONAL"});
  platform::MemTable redes;
  redes.GetFieldDefs().Add("IdOperador", FieldType::Smallint);
  redes.Open();
  redes.AppendRecord({90});
  platform::DataSource fuente(&redes);

  QWidget ventana;
  auto* caja = new client::TCajaLookup(&ventana);
  auto* otra = new QLineEdit(&ventana);
  otra->move(0, 40);
  caja->SetDataSource(&fuente);
  caja->SetDataField("IdOperador");
  caja->SetLista(&operadores, "IdOperador", "IdOperador;Nombre");
  int salidas = 0;
  caja->AlSalir = [&] { ++salidas; };
  ventana.show();
  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));

  caja->Edit()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(caja->Boton()->isVisible());
  // The drop-down lists "id - name" and the pick writes the key.
  QStringList ofrecidas;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) ofrecidas << a->text();
    menu->actions().at(1)->trigger();
    menu->close();
  });
  caja->Desplegar();
  EXPECT_EQ(ofrecidas, (QStringList{"90 - VALLE", "91 - NACIONAL"}));
  EXPECT_EQ(redes.State(), platform::DataSetState::Edit);
  EXPECT_EQ(redes.FieldByName("IdOperador").AsInteger(), 91);
  EXPECT_EQ(salidas, 0);

  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  caja->Edit()->setFocus();
  otra->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(salidas, 1);
  EXPECT_FALSE(caja->Boton()->isVisible());

  caja->SetReadOnly(true);
  EXPECT_FALSE(caja->Elegir(Value(90)));
  EXPECT_EQ(redes.FieldByName("IdOperador").AsInteger(), 91);
}

}  // namespace
