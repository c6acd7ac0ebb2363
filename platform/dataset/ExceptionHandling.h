// The silent abort and the program's exception handler, as the dataset layer sees them.
//
// - `EAbort` ends the current action without a message: a confirmation answered No, a veto in
//   a before-event. Handlers that show errors must let it pass silently.
// - Errors that an event raises where nobody can catch them (a filter callback, a change event
//   after the change is made) go to the handler installed by the program (the window layer shows
//   them); by default they are written to standard error.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>

namespace platform {

class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operación cancelada.") {}
};

// Raises EAbort.
[[noreturn]] void Abort();

using ExceptionHandler = std::function<void(std::exception_ptr)>;
// Installs the handler (an empty one restores the default); returns the previous one.
ExceptionHandler SetExceptionHandler(ExceptionHandler handler);
// Passes the exception to the installed handler; EAbort is dropped silently. Never throws.
void HandleException(std::exception_ptr error);

}  // namespace platform
