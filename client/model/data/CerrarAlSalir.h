// Closes the datasets a calculation step opened when the step ends, however it ends: an edit left
// pending is cancelled and unsent changes are dropped, so a failed step leaves nothing half-made
// in its datasets. The datasets are borrowed and must outlive the object.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/net/ClientQuery.h"

namespace client {

class CerrarAlSalir {
 public:
  CerrarAlSalir(std::initializer_list<platform::ClientQuery*> consultas) : consultas_(consultas) {}
  ~CerrarAlSalir() {
    for (platform::ClientQuery* q : consultas_) {
      if (!q->Active()) continue;
      if (q->State() != platform::DataSetState::Browse) q->Cancel();
      q->Close();
    }
  }
  CerrarAlSalir(const CerrarAlSalir&) = delete;
  CerrarAlSalir& operator=(const CerrarAlSalir&) = delete;
  // One more dataset to close.
  void Agregar(platform::ClientQuery* q) { consultas_.push_back(q); }

 private:
  std::vector<platform::ClientQuery*> consultas_;
};

}  // namespace client
