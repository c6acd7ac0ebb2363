#include "client/model/CXData.h"

#include "client/shell/DefDataX.h"

namespace client {

TCXData* CXData = nullptr;

TCXData::TCXData(TDefDataX& def) : def_(def) {
  CXData = this;
}

TCXData::~TCXData() {
  if (CXData == this) CXData = nullptr;
}

}  // namespace client
