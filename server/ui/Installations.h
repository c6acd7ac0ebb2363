// The installations the server can serve: the rows of entidades in the local database beside
// the executable (name, folder of Def, address and port), read as they stand each time, and the
// chooser the operator picks one with.
//
// The window reads them only through InstallationSource and InstallationChooser, so the shared
// local store and its chooser, or a test, can stand behind them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace engine {
class TQUENTOTable;
}

namespace server {

struct Installation {
  std::int16_t idEntidad = 0;
  std::string Nombre;
  std::string Directorio;
  std::string Address;
  std::int32_t Port = 0;
};

class InstallationSource {
 public:
  virtual ~InstallationSource() = default;
  // Every row, first row first, as the table holds them now. Raises the engine's error.
  virtual std::vector<Installation> Rows() = 0;
};

// The chosen idEntidad, or nothing when the operator cancelled.
using InstallationChooser = std::function<std::optional<std::int16_t>(InstallationSource&)>;

// entidades of the local database in `folder`, read through the default session.
class TableInstallations : public InstallationSource {
 public:
  explicit TableInstallations(std::string folder);
  ~TableInstallations() override;
  std::vector<Installation> Rows() override;

 private:
  std::string folder_;
};

// A modal list of the installations ("Entidades"): OK returns the row picked.
std::optional<std::int16_t> ChooseInstallation(InstallationSource& source, QWidget* parent);

}  // namespace server
