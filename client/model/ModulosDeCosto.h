// The cost data modules of the client, made once at start-up and destroyed in the reverse order;
// and what the main window takes from them: the loading step of the connection and the forms of
// the model's menu actions. The owner hands each module to whoever uses it (the runner, the
// views, the imports, the reports); no module is reached any other way. Each module is made
// after the modules it is given at construction: switching, investment, interconnection,
// traffic, minutes, outside plant, transmission, management (traffic reads the exchanges and the
// interconnection levels, minutes the exchanges and the traffic, the outside plant the
// exchanges, transmission the exchanges and the investment's size classes).
#pragma once

#include <memory>

#include "client/model/data/CAPdata.h"
#include "client/model/data/CXData.h"
#include "client/model/data/GEdata.h"
#include "client/model/data/IXData.h"
#include "client/model/data/MINData.h"
#include "client/model/data/PEData.h"
#include "client/model/data/TRData.h"
#include "client/model/data/TXData.h"
#include "client/shell/MainLEClient.h"

namespace client {

class TDefDataX;

class TModulosDeCosto {
 public:
  // `def` must outlive the modules.
  explicit TModulosDeCosto(TDefDataX& def);
  ~TModulosDeCosto();
  TModulosDeCosto(const TModulosDeCosto&) = delete;
  TModulosDeCosto& operator=(const TModulosDeCosto&) = delete;

  // The connect step's loading of the modules for the current operator and network of the shared
  // data module. Server errors pass on.
  void CargarModulos();

  // The modules, alive as long as the owner.
  TCXData& CXData() { return *cx_; }
  TCAPdata& CAPdata() { return *cap_; }
  TIXData& IXData() { return *ix_; }
  TTRData& TRData() { return *tr_; }
  TMINData& MINData() { return *min_; }
  TPEData& PEData() { return *pe_; }
  TTXData& TXData() { return *tx_; }
  TGEdata& GEdata() { return *ge_; }

 private:
  TDefDataX& def_;
  std::unique_ptr<TCXData> cx_;
  std::unique_ptr<TCAPdata> cap_;
  std::unique_ptr<TIXData> ix_;
  std::unique_ptr<TTRData> tr_;
  std::unique_ptr<TMINData> min_;
  std::unique_ptr<TPEData> pe_;
  std::unique_ptr<TTXData> tx_;
  std::unique_ptr<TGEdata> ge_;
};

// Gives the main window the model's part: the forms of its menu actions, by SecurityId, and the
// loading of the modules at the end of the connect step. `modulos` must outlive the window.
void RegistrarFormasModelo(TMainForm::Settings& settings, TModulosDeCosto& modulos);

}  // namespace client
