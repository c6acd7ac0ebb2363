#include "client/model/PEData.h"

#include "client/shell/DefDataX.h"

namespace client {

TPEData* PEData = nullptr;

TPEData::TPEData(TDefDataX& def) : def_(def) {
  PEData = this;
}

TPEData::~TPEData() {
  if (PEData == this) PEData = nullptr;
}

}  // namespace client
