// The names a cabinet stores for its files, and which of them may be extracted.
//
// A cabinet keeps each file's name as one text of up to 255 bytes: a relative path whose folders
// are separated by "\". The text is Windows-1252, unless the file's attribute 0x80 marks it as
// UTF-8. The extractor places every file below its target folder, so a stored name must stay
// there: it may not be empty, start at a root ("\x", "/x", "\\server\share"), carry a drive or
// a stream (any ":"), climb with a ".." part, hold a control character or end with a separator.
// Both "\" and "/" separate parts; empty parts inside the name and "." parts are dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The UTF-8 text of a stored name: a UTF-8 name as it stands (nothing when it is not valid
// UTF-8), any other converted from Windows-1252.
std::optional<std::string> StoredNameText(std::string_view stored, bool isUtf8);

// The parts of a stored name (UTF-8) from the first folder to the file name; nothing when the
// name may not be extracted (see above).
std::optional<std::vector<std::string>> SplitStoredName(std::string_view name);

}  // namespace server
