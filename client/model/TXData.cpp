#include "client/model/TXData.h"

#include "client/shell/DefDataX.h"

namespace client {

TTXData* TXData = nullptr;

TTXData::TTXData(TDefDataX& def) : def_(def) {
  TXData = this;
}

TTXData::~TTXData() {
  if (TXData == this) TXData = nullptr;
}

}  // namespace client
