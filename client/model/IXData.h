// The interconnection module: the interconnection levels of a project and the interconnection
// cost per zone (process 9).
//
// NivelesIX relates each exchange of a project to the interconnection exchanges it is attached
// to; the interconnection-levels editor writes it (its clearing statement qryBlanqNivelesIX and
// the new rows in one write-back) and the routing generation reads it.
//
// Created once at start-up (TModulosDeCosto) and kept for the program's life, on the window
// thread; while it exists, IXData points to it. Its queries reach the server through the shared
// data module, which must outlive it.
#pragma once

#include "platform/net/ClientQuery.h"

namespace client {

class TDefDataX;

class TIXData {
 public:
  explicit TIXData(TDefDataX& def);
  ~TIXData();
  TIXData(const TIXData&) = delete;
  TIXData& operator=(const TIXData&) = delete;

  // "select * from NivelesIX where idProyecto=:idProyecto"; keys and index
  // "idProyecto;idCentralIX;idCentral", table "NivelesIX", written back on request only.
  platform::ClientQuery NivelesIX;
  // "delete from NivelesIX where idProyecto=:idProyecto".
  platform::ClientQuery qryBlanqNivelesIX;

 private:
  TDefDataX& def_;
};

// The module of the running program (nullptr before it is made and after it is gone).
extern TIXData* IXData;

}  // namespace client
