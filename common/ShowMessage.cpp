// The message box: a QMessageBox without icon, titled with the application's name, unless a hook
// takes the message.
#include "common/ShowMessage.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/dataset/ExceptionHandling.h"

namespace common {

namespace {

MessageHook& CurrentMessageHook() {
  static MessageHook hook;
  return hook;
}

}  // namespace

MessageHook SetMessageHook(MessageHook hook) {
  MessageHook previous = std::move(CurrentMessageHook());
  CurrentMessageHook() = std::move(hook);
  return previous;
}

void ShowMessage(const std::string& message) {
  if (const MessageHook& hook = CurrentMessageHook()) {
    hook(message);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                  QString::fromStdString(message), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void ShowException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::EAbort&) {
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  } catch (...) {
    ShowMessage("Error desconocido.");
  }
}

}  // namespace common
