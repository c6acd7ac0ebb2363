// The transmission module: local rings and their costs (process 4), the regional main paths,
// routes, nodes and link costs, signalling and synchronisation (process 5).
//
// Repetidoras and Enlaces hold the project's imported repeater sites and links; the imports
// write them through these datasets (append, then write back on request), the transmission
// steps only read them.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, TXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

#include <cstdint>

#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

class TTXData {
 public:
  explicit TTXData(TDefDataX& def);
  ~TTXData();
  TTXData(const TTXData&) = delete;
  TTXData& operator=(const TTXData&) = delete;

  // ---- datasets ----
  // "select * from repetidoras where idProyecto=:idProyecto"; keys "idProyecto;idRepetidora",
  // table "Repetidoras", index on the keys, written back on request only.
  platform::ClientQuery Repetidoras;
  // "select * from enlaces where idProyecto=:idProyecto"; keys "idProyecto;idEnlace", table
  // "Enlaces"; indexes on the keys (current), "idNodoOrigen", "idNodoCorresponsal" and
  // "idLocalidadDestino"; written back on request only.
  platform::ClientQuery Enlaces;

  // (Re)opens Repetidoras or Enlaces for the project; closes them.
  void AbrirRepetidoras(std::int32_t idProyecto);
  void AbrirEnlaces(std::int32_t idProyecto);
  void CerrarRepetidoras();
  void CerrarEnlaces();

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TTXData* TXData;

}  // namespace client
