// Qt's own texts come in Spanish once the programs install Qt's catalogue: the standard buttons
// of dialogs and message boxes, and the messages Qt writes itself.
#include "common/TraduccionesQt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

namespace {

TEST(TraduccionesQt, QtsOwnButtonsAndTextsAreSpanish) {
  ASSERT_TRUE(common::InstalarTraduccionesQt(*qApp));
  const struct {
    QDialogButtonBox::StandardButton Button;
    const char* Text;
  } cases[] = {
      {QDialogButtonBox::Ok, "&Aceptar"},
      {QDialogButtonBox::Cancel, "&Cancelar"},
      {QDialogButtonBox::Yes, "&Sí"},
      {QDialogButtonBox::No, "&No"},
  };
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No);
  for (const auto& c : cases) {
    // Whether Qt shows the mnemonic depends on the platform: the text without it is compared.
    EXPECT_EQ(box.button(c.Button)->text().remove(QLatin1Char('&')),
              QString::fromUtf8(c.Text).remove(QLatin1Char('&')));
  }
  // The rest of the run keeps Qt's texts as they were.
  for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

}  // namespace
