// The management module: the management costs of a project (process 6).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, GEdata points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TGEdata {
 public:
  explicit TGEdata(TDefDataX& def);
  ~TGEdata();
  TGEdata(const TGEdata&) = delete;
  TGEdata& operator=(const TGEdata&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TGEdata* GEdata;

}  // namespace client
