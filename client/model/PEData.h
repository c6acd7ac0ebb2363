// The outside-plant module: the outside-plant datasets and specification lookups, the preparation
// of each locality's networks (process 0) and the dimensioning and costing of its outside plant
// (process 1).
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, PEData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

namespace client {

class TDefDataX;

class TPEData {
 public:
  explicit TPEData(TDefDataX& def);
  ~TPEData();
  TPEData(const TPEData&) = delete;
  TPEData& operator=(const TPEData&) = delete;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TPEData* PEData;

}  // namespace client
