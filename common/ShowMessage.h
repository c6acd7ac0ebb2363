// The plain message box of both programs: a text under the program's name with one OK button,
// shown modally over the active window. The local store's vetoes, the installation chooser, the
// client's editors and sheets tell the user through it, and so does the programs' exception
// handler (ShowException), so one hook (SetMessageHook) sees every message a test brings up.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace common {

// Takes a message in the box's place (tests install one). Process-wide; window thread only.
using MessageHook = std::function<void(const std::string& message)>;

// Installs the hook that takes every later message, or restores the box when the hook is empty.
// Returns the hook installed before.
MessageHook SetMessageHook(MessageHook hook);

// Installs a message hook for its lifetime and restores the previous one when destroyed.
class ScopedMessageHook {
 public:
  explicit ScopedMessageHook(MessageHook hook) : previous_(SetMessageHook(std::move(hook))) {}
  ~ScopedMessageHook() { SetMessageHook(std::move(previous_)); }
  ScopedMessageHook(const ScopedMessageHook&) = delete;
  ScopedMessageHook& operator=(const ScopedMessageHook&) = delete;

 private:
  MessageHook previous_;
};

// The kind of a box: its icon.
enum class MessageKind { Plain, Information, Warning, Error };

// Shows the message (UTF-8) in a box of that kind and returns when the user has closed it.
// Called on the window thread; needs a QApplication unless a hook takes the message.
void ShowMessageBox(const std::string& message, MessageKind kind);
// ShowMessageBox of a plain box.
void ShowMessage(const std::string& message);

// The programs' exception handler (platform::SetExceptionHandler): shows the exception's text
// in an error box through ShowMessageBox; the silent abort (platform::EAbort) shows nothing. Never
// throws.
void ShowException(std::exception_ptr error);

}  // namespace common
