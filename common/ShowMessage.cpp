// The message box: a QMessageBox with the kind's icon, titled with the application's name,
// unless a hook takes the message.
#include "common/ShowMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/dataset/ExceptionHandling.h"

namespace common {

namespace {

// Sends messages either to one process-wide hook or to a modal box. The hook lives in a
// function-local static, so it exists from its first use, even during static initialisation.
// ShowMessage and ShowException both end in ShowMessageBox, where that choice is made.
MessageHook& CurrentMessageHook() {
  static MessageHook hook;
  return hook;
}

}  // namespace

MessageHook SetMessageHook(MessageHook hook) {
  // The old hook is moved out before the new one goes in, so callers can restore it and nest
  // hooks.
  MessageHook previous = std::move(CurrentMessageHook());
  CurrentMessageHook() = std::move(hook);
  return previous;
}

void ShowMessage(const std::string& message) {
  ShowMessageBox(message, MessageKind::Plain);
}

void ShowMessageBox(const std::string& message, MessageKind kind) {
  if (const MessageHook& hook = CurrentMessageHook()) {
    // The hook gets the text alone; the kind only matters for the box.
    hook(message);
    return;
  }
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (kind) {
    case MessageKind::Information:
      icon = QMessageBox::Information;
      break;
    case MessageKind::Warning:
      icon = QMessageBox::Warning;
      break;
    case MessageKind::Error:
      icon = QMessageBox::Critical;
      break;
    case MessageKind::Plain:
      break;
  }
  QMessageBox box(icon, QApplication::applicationName(), QString::fromStdString(message),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowException(std::exception_ptr error) {
  try {
    // The pointer must not be null. The abort is caught ahead of the general handlers, so that
    // neither of them can show it.
    std::rethrow_exception(error);
  } catch (const platform::EAbort&) {
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), MessageKind::Error);
  } catch (...) {
    ShowMessageBox("Error desconocido.", MessageKind::Error);
  }
}

}  // namespace common
