// The installations the server can serve: the rows of entidades in the program's local store
// (common::TSecData: the database Sec beside the executable, session "Secsession"), read as the
// table holds them each time, and the chooser "Entidades" (common::TEmprDlgForm) the operator
// picks one with.
//
// The window reads them only through InstallationSource and InstallationChooser, so a test can
// stand behind them with rows of its own. Reading the rows leaves the store's current row where
// it was: the chooser decides which row is current.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace common {
class TSecData;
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

// entidades of the local store; the store is borrowed and must outlive this.
class SecDataInstallations : public InstallationSource {
 public:
  explicit SecDataInstallations(common::TSecData& data);
  std::vector<Installation> Rows() override;

 private:
  common::TSecData& data_;
};

// Runs the chooser "Entidades" over the store's entidades (made anew when none exists) and
// gives the idEntidad accepted, or nothing when it was cancelled (Escape, "Cancelar"). The
// chooser itself refuses id 0 with its message. On the window thread.
std::optional<std::int16_t> ChooseInstallation(common::TSecData& data);

}  // namespace server
