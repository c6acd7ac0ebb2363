// The interconnection module: the interconnection levels of a project and the interconnection
// cost per zone (process 9).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, IXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TIXData {
 public:
  explicit TIXData(TDefDataX& def);
  ~TIXData();
  TIXData(const TIXData&) = delete;
  TIXData& operator=(const TIXData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TIXData* IXData;

}  // namespace client
