// The investment module: the network totals per component, support, CAPEX annuities and OPEX.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, CAPdata points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TCAPdata {
 public:
  explicit TCAPdata(TDefDataX& def);
  ~TCAPdata();
  TCAPdata(const TCAPdata&) = delete;
  TCAPdata& operator=(const TCAPdata&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TCAPdata* CAPdata;

}  // namespace client
