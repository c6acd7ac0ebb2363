// zorvel-builder: the command line of the installation builder (InstallationBuilder.h).
//
//   zorvel-builder --installation DIR [--server DIR] [--client DIR] [--cabinet FILE]
//                  [--admin-password TEXT] [--sample] [--name TEXT] [--id N]
//                  [--address HOST] [--port N] [--sources DIR]
//
// Without --admin-password the password is taken from the environment variable
// ZORVEL_ADMIN_PASSWORD, so that it need not show in the process list. --sources defaults to
// the db folder of the source tree the program was built from. Exit status: 0 built, 1 the
// build failed, 2 the command line is wrong; every failure prints one line on stderr.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "db/builder/BuildError.h"
#include "db/builder/InstallationBuilder.h"
#include "engine/storage/Engine.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zorvel-builder --installation DIR [--server DIR] [--client DIR] [--cabinet FILE]\n"
    "                      [--admin-password TEXT] [--sample] [--name TEXT] [--id N]\n"
    "                      [--address HOST] [--port N] [--sources DIR]\n";

struct UsageError {
  std::string Message;
};

long Number(const std::string& option, const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0')
    throw UsageError{option + " needs a number, not \"" + text + "\""};
  return value;
}

db::BuildOptions ParseArguments(int argc, char** argv) {
  db::BuildOptions options;
  options.Sources = ZORVEL_DB_DIR;
  bool passwordGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--sample") {
      options.Sample = true;
      continue;
    }
    if (option == "--help" || option == "-h") throw UsageError{};
    if (i + 1 >= argc) throw UsageError{option + " needs a value"};
    const std::string value = argv[++i];
    if (option == "--installation") {
      options.Installation = value;
    } else if (option == "--server") {
      options.Server = value;
    } else if (option == "--client") {
      options.Client = value;
    } else if (option == "--cabinet") {
      options.Cabinet = value;
    } else if (option == "--admin-password") {
      options.AdminPassword = value;
      passwordGiven = true;
    } else if (option == "--name") {
      options.Name = value;
    } else if (option == "--id") {
      const long id = Number(option, value);
      if (id < 1 || id > 32767) throw UsageError{"--id must be between 1 and 32767"};
      options.IdEntidad = static_cast<std::int16_t>(id);
    } else if (option == "--address") {
      options.Address = value;
    } else if (option == "--port") {
      const long port = Number(option, value);
      if (port < 1 || port > 65535) throw UsageError{"--port must be between 1 and 65535"};
      options.Port = static_cast<std::int32_t>(port);
    } else if (option == "--sources") {
      options.Sources = value;
    } else {
      throw UsageError{"unknown option " + option};
    }
  }
  if (options.Installation.empty()) throw UsageError{"--installation is required"};
  if (!passwordGiven) {
    if (const char* fromEnvironment = std::getenv("ZORVEL_ADMIN_PASSWORD")) {
      options.AdminPassword = fromEnvironment;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  db::BuildOptions options;
  try {
    options = ParseArguments(argc, argv);
  } catch (const UsageError& e) {
    if (!e.Message.empty()) std::cerr << "zorvel-builder: " << e.Message << "\n";
    std::cerr << kUsage;
    return e.Message.empty() ? 0 : 2;
  }
  int status = 0;
  try {
    db::BuildInstallation(options);
  } catch (const std::exception& e) {
    std::cerr << "zorvel-builder: " << e.what() << "\n";
    status = 1;
  }
  engine::FinalizeEngine();
  return status;
}
