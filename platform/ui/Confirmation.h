// The one confirmation question every window asks through: a modal box offering Yes, No and
// Cancel, and the hook through which tests answer it in the box's place. The widgets of this
// layer (grid, navigator) and the programs' Confirmar ask here, so one hook answers them all.
// Both functions are called on the window thread; the hook is process-wide.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace platform {

// The buttons of a confirmation box.
enum class ConfirmAnswer { Yes, No, Cancel };

// Answers a confirmation in place of the box (tests install one).
using ConfirmHook = std::function<ConfirmAnswer(const std::string& message)>;

// Installs the hook that answers every later question, or restores the box when the hook is
// empty. Returns the hook installed before.
ConfirmHook SetConfirmHook(ConfirmHook hook);

// Installs a confirmation hook for its lifetime and restores the previous one when destroyed.
class ScopedConfirmHook {
 public:
  explicit ScopedConfirmHook(ConfirmHook hook) : previous_(SetConfirmHook(std::move(hook))) {}
  ~ScopedConfirmHook() { SetConfirmHook(std::move(previous_)); }
  ScopedConfirmHook(const ScopedConfirmHook&) = delete;
  ScopedConfirmHook& operator=(const ScopedConfirmHook&) = delete;

 private:
  ConfirmHook previous_;
};

// Asks the message (UTF-8) under the caption "Confirmación", Yes being the default button and
// Cancel the Escape one; true only for Yes (No, Cancel and closing the box give false). Needs a
// QApplication unless a hook answers.
bool AskConfirmation(const std::string& message);

// What the grid and the navigator ask before they delete a row.
inline constexpr const char* kConfirmDelete = "¿Borrar registro?";

}  // namespace platform
