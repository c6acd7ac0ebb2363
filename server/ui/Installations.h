// The installations the server can serve: the rows of entidades in the program's local store
// (common::TSecData: the database Sec beside the executable, session "Secsession"), read as the
// table holds them each time, and the chooser "Entidades" (common::TEmprDlgForm) the operator
// picks one with.
//
// The window reads them only through InstallationSource and InstallationChooser, so a test can
// stand behind them with rows of its own. Reading the rows leaves the store's current row where
// it was: the chooser decides which row is current.
//
// An installation's database settings are the row's DatabaseConnnect: "Name=Value" pairs
// separated by ";", names and values without regard to case. "ForceBufferFlush=False" (or 0 or
// No) makes the installation's commits not durable: whole across a kill of the server, but not
// synced to the disk. Every other setting is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
  // Commits synced to the disk before a client is answered (see above).
  bool DurableCommits = true;
};

// Whether the database settings Connect (a DatabaseConnnect) leave commits durable.
bool DurableCommitsOf(std::string_view connect);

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
