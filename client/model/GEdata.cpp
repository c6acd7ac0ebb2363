/*
 * Publishes the instance built last through GEdata until that instance is destroyed.
 */
#include "client/model/GEdata.h"

#include "client/shell/DefDataX.h"

namespace client {

TGEdata* GEdata = nullptr;

TGEdata::TGEdata(TDefDataX& def) : def_(def) {
  GEdata = this;
}

TGEdata::~TGEdata() {
  if (GEdata == this) GEdata = nullptr;
}

}  // namespace client
