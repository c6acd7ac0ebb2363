// The traffic module: the traffic matrix of a project, its routing, the traffic chain (node
// matrices, interconnection shares, circuits by Erlang-B, variances, E1, signalling) and the stored
// node-pair matrices with their totals queries.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, TRData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TTRData {
 public:
  explicit TTRData(TDefDataX& def);
  ~TTRData();
  TTRData(const TTRData&) = delete;
  TTRData& operator=(const TTRData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TTRData* TRData;

}  // namespace client
