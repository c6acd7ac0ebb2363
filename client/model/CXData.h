// The switching module: the exchanges of the current operator and network, their zones and
// locality hierarchy, the exchange relation table, exchange dimensioning and switching costs.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, CXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TCXData {
 public:
  explicit TCXData(TDefDataX& def);
  ~TCXData();
  TCXData(const TCXData&) = delete;
  TCXData& operator=(const TCXData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TCXData* CXData;

}  // namespace client
