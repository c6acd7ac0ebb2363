// Qt's own texts in Spanish: the buttons, menus and messages that Qt itself shows (the standard
// buttons of message boxes and dialogs, the file dialog, the context menus of edits) come from
// Qt's translation catalogue qtbase_es (Debian's qt6-translations-l10n), loaded from Qt's
// translations folder. Both programs install it right after making the application, whatever
// the system's language: their own texts are Spanish everywhere.
#pragma once

class QCoreApplication;

namespace common {

// Installs Qt's Spanish catalogue into `application` (the translator is the application's
// child). False when the catalogue is not installed: Qt's texts then stay English.
bool InstalarTraduccionesQt(QCoreApplication& application);

}  // namespace common
