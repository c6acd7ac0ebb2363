// Answering the modal windows a test brings up: WhenModal polls the event loop until the
// active modal window, once activated, is one `act` handles (act returns true), so a test can
// call a function that runs a dialog or message box and have it answered from inside that
// loop. A modal window left unanswered for ten seconds fails the test and is closed, so that
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace common_test {

inline void WhenModal(std::function<bool(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QElapsedTimer clock;
  clock.start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    // The window must also be active: the focus of its widgets follows the activation.
    bool done = modal->isActiveWindow() && act(modal);
    if (!done && clock.elapsed() > 10000) {
      ADD_FAILURE() << "modal " << modal->metaObject()->className() << " left unanswered";
      modal->close();
      done = true;
    }
    if (done) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

// Closes the next message box that comes up and keeps its text in `*text`.
inline void CloseNextMessageBox(QString* text) {
  WhenModal([text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return false;
    *text = box->text();
    box->done(QMessageBox::Ok);
    return true;
  });
}

}  // namespace common_test
