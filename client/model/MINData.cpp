/*
 * Points MINData to the newest instance; destroying an older one leaves it alone.
 */
#include "client/model/MINData.h"

#include "client/shell/DefDataX.h"

namespace client {

TMINData* MINData = nullptr;

TMINData::TMINData(TDefDataX& def) : def_(def) {
  MINData = this;
}

TMINData::~TMINData() {
  if (MINData == this) MINData = nullptr;
}

}  // namespace client
