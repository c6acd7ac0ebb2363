// Small helpers of the console and its dialogs: the folder browser, line-break removal, and
// enabling or disabling at once every control a window holds.
#pragma once

#include <string>

class QWidget;

namespace client {

// The folder dialog titled "Select the directory", over the active window, folders only,
// starting at `path`; the program's other windows take no input while it is open. True, with
// `path` := the folder chosen, when the user picks one; false leaves `path` as it was.
bool BrowseForFolder(std::string& path);

// The text without any carriage return or line feed.
std::string StripLineBreaks(const std::string& text);

// Disable or enable every control that `owner` holds, at any depth (not `owner` itself).
void DisableOwnedControls(QWidget& owner);
void EnableOwnedControls(QWidget& owner);

}  // namespace client
