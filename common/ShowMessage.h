// The plain message box of both programs: a text under the program's name with one OK button,
// shown modally over the active window. The local store's vetoes and the installation chooser
// tell the user through it.
#pragma once

#include <string>

namespace common {

// Shows the message (UTF-8) and returns when the user has closed the box. Called on the window
// thread; needs a QApplication.
void ShowMessage(const std::string& message);

}  // namespace common
