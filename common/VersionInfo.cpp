// The program's version information.
#include "common/VersionInfo.h"

#include <utility>

namespace common {

namespace {

// Keeps one process-wide list of named texts in a function-local static, which is created on first
// use and so is ready however early a caller registers. Setting replaces the whole list, and the
// readers hand out references into it rather than copies.
std::vector<VersionValue>& Values() {
  static std::vector<VersionValue> values;
  return values;
}

}  // namespace

void SetVersionInfo(std::vector<VersionValue> values) {
  Values() = std::move(values);
}

const std::vector<VersionValue>& GetVersionInfo() {
  return Values();
}

std::size_t GetVersionInfoSize() {
  std::size_t size = 0;
  // The 2 stands for the two closing zeros: "FileVersion" with "1.05" adds 11 + 4 + 2 = 17.
  for (const VersionValue& value : Values()) size += value.Key.size() + value.Value.size() + 2;
  return size;
}

const std::string* QueryVersionValue(const std::string& key) {
  for (const VersionValue& value : Values()) {
    // Keys are compared with regard to case, and the first of any duplicates wins.
    if (value.Key == key) return &value.Value;
  }
  return nullptr;
}

std::vector<VersionValue> InformacionDelPrograma(const std::string& programa,
                                                 const std::string& descripcion,
                                                 const std::string& version,
                                                 const std::string& fecha) {
  return {{"CompanyName", "Ondrel"},      {"FileDescription", descripcion},
          {"FileVersion", version},       {"InternalName", programa},
          {"OriginalFileName", programa}, {"ProductName", "ZORVEL"},
          {"ProductVersion", version},    {"Comments", "Compilado el " + fecha}};
}

}  // namespace common
