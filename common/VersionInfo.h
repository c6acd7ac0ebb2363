// The version information a program carries: named text values ("CompanyName",
// "FileVersion" ...) compiled into the program, which its start-up registers before the about
// box is created. A program that registers none has no version information.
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

}  // namespace common
