#include "client/model/IXData.h"

#include "client/shell/DefDataX.h"

namespace client {

TIXData* IXData = nullptr;

TIXData::TIXData(TDefDataX& def) : def_(def) {
  IXData = this;
}

TIXData::~TIXData() {
  if (IXData == this) IXData = nullptr;
}

}  // namespace client
