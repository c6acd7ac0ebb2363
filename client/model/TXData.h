// The transmission module: local rings and their costs (process 4), the regional main paths,
// routes, nodes and link costs, signalling and synchronisation (process 5).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, TXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TTXData {
 public:
  explicit TTXData(TDefDataX& def);
  ~TTXData();
  TTXData(const TTXData&) = delete;
  TTXData& operator=(const TTXData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TTXData* TXData;

}  // namespace client
