// Path-name routines of the engine. The path delimiter is "/"; "\" is accepted as one on input
// everywhere (a name written on Windows reads the same), and NormalizePathDelimiters turns it
// into "/". Extensions include their dot and are compared without regard to case.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Every "\" replaced by "/".
std::string NormalizePathDelimiters(std::string_view s);
// S without blanks and control characters at both ends, with "/" appended unless it is empty or
// already ends with a delimiter.
std::string AddPathDelimiter(std::string_view s);
// Trim, then drop one delimiter at the end / at the start.
std::string RemoveTrailingPathDelimiter(std::string_view s);
std::string RemoveLeadingPathDelimiter(std::string_view s);
// The single forms repeated until no delimiter is left at the end / at the start.
std::string RemoveTrailingPathDelimiters(std::string_view s);
std::string RemoveLeadingPathDelimiters(std::string_view s);
// Leading delimiters, then trailing ones, removed.
std::string StripPathDelimiters(std::string_view s);
// True when S is empty or holds ":" or a delimiter.
bool ContainsPath(std::string_view s);
// Name without its extension (its last "." after its last delimiter) when Ext is empty or equals
// that extension; otherwise Name unchanged.
std::string RemoveFileExt(std::string_view name, std::string_view ext);
// Name trimmed, its extension replaced by NewExt when it equals OldExt, else NewExt appended.
std::string ForceFileExt(std::string_view name, std::string_view oldExt, std::string_view newExt);
// RemoveFileExt of the file part of Path.
std::string ExtractFileBaseName(std::string_view path, std::string_view ext);
// The folder part of Path, with its last delimiter ("" for a bare name).
std::string ExtractFileFolder(std::string_view path);

// Whether a file of that name exists (on disk, or among the in-memory files).
using FileExistsFunction = std::function<bool(const std::string& name, bool inMemory)>;

// A file name in Directory that does not exist yet: the first five digits of the calling
// thread's id, then the first counter 0, 1, 2 ... for which `exists` is false, then Extension.
// Empty when all 65536 counters are taken.
std::string GetUniqueFileName(std::string_view directory, std::string_view extension, bool inMemory,
                              const FileExistsFunction& exists);

}  // namespace engine
