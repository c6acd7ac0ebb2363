// The hourglass of a long step: set while the object lives (when the program has a window
// system), restored however the step ends.
#pragma once

namespace client {

class TCursorEspera {
 public:
  TCursorEspera();
  ~TCursorEspera();
  TCursorEspera(const TCursorEspera&) = delete;
  TCursorEspera& operator=(const TCursorEspera&) = delete;

 private:
  bool puesto_ = false;
};

}  // namespace client
