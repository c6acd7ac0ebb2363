// The minutes module: the operator's minutes spread over exchange pairs and the minutes matrices
// with their totals queries.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, MINData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TMINData {
 public:
  explicit TMINData(TDefDataX& def);
  ~TMINData();
  TMINData(const TMINData&) = delete;
  TMINData& operator=(const TMINData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TMINData* MINData;

}  // namespace client
