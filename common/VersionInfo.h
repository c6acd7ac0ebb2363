// The version information a program carries: named text values ("CompanyName",
// "FileVersion" ...) compiled into the program, which its start-up registers before the about
// box is created. A program that registers none has no version information.
//
// The two programs register InformacionDelPrograma with the build stamp: the system's version
// and the day the program was built, which the build writes into a library of its own
// (scripts/BuildDate.cmake) that only the programs link.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace common {

struct VersionValue {
  std::string Key;
  std::string Value;
};

// Registers the program's values (replacing any earlier ones); called at start-up.
void SetVersionInfo(std::vector<VersionValue> values);

// The registered values, in the order registered.
const std::vector<VersionValue>& GetVersionInfo();

// The size in bytes of the version information: each key and each value with a terminating
// 0 byte; 0 when there is none.
std::size_t GetVersionInfoSize();

// The value of a key; nullptr when the information has no such key. Valid until the next
// SetVersionInfo.
const std::string* QueryVersionValue(const std::string& key);

// The version information of one of the system's programs: its name (InternalName,
// OriginalFileName), what it is (FileDescription), the system's version (FileVersion,
// ProductVersion) and the day it was built (Comments: "Compilado el " and the day).
std::vector<VersionValue> InformacionDelPrograma(const std::string& programa,
                                                 const std::string& descripcion,
                                                 const std::string& version,
                                                 const std::string& fecha);

// The build stamp (defined by the build, linked into the programs only): the system's version
// ("1.05") and the day of the build ("dd/mm/yyyy").
const char* VersionSistema();
const char* FechaCompilacion();

}  // namespace common
