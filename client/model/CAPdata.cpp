/*
 * Keeps the CAPdata pointer on the latest module built, until that module is destroyed.
 */
#include "client/model/CAPdata.h"

#include "client/shell/DefDataX.h"

namespace client {

TCAPdata* CAPdata = nullptr;

TCAPdata::TCAPdata(TDefDataX& def) : def_(def) {
  CAPdata = this;
}

TCAPdata::~TCAPdata() {
  if (CAPdata == this) CAPdata = nullptr;
}

}  // namespace client
