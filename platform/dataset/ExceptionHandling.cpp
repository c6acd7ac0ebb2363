// The process-wide exception handler of the dataset layer. The handler is set once at start-up
// by the window thread, which is also the only thread that raises events through it.
#include "platform/dataset/ExceptionHandling.h"

#include <iostream>

namespace platform {

namespace {

ExceptionHandler& Installed() {
  static ExceptionHandler handler;
  return handler;
}

}  // namespace

void Abort() {
  throw EAbort();
}

ExceptionHandler SetExceptionHandler(ExceptionHandler handler) {
  ExceptionHandler previous = std::move(Installed());
  Installed() = std::move(handler);
  return previous;
}

void HandleException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
    return;
  } catch (...) {
  }
  try {
    if (Installed()) {
      Installed()(error);
      return;
    }
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
  } catch (...) {
    std::cerr << "Error desconocido.\n";
  }
}

}  // namespace platform
