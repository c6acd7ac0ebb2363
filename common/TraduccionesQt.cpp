// Qt's own texts in Spanish (see TraduccionesQt.h).
#include "common/TraduccionesQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace common {

// Loads one translation catalogue and installs it application-wide. The unique_ptr deletes the
// translator if either step fails; it is released only afterwards, because installTranslator
// leaves ownership with the caller.
bool InstalarTraduccionesQt(QCoreApplication& application) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_es"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get())) {
    return false;
  }
  translator.release()->setParent(&application);
  return true;
}

}  // namespace common
