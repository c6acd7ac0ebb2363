/*
 * Keeps the global pointer to the traffic module in step with its lifetime.
 */
#include "client/model/TRData.h"

#include "client/shell/DefDataX.h"

namespace client {

TTRData* TRData = nullptr;

TTRData::TTRData(TDefDataX& def) : def_(def) {
  TRData = this;
}

TTRData::~TTRData() {
  if (TRData == this) TRData = nullptr;
}

}  // namespace client
