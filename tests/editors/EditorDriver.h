// Driving a catalogue editor the way a person does: typing into its boxes, reading its list.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "common/ShowMessage.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/Confirmation.h"
#include "platform/ui/DBEdit.h"

namespace editors_test {

// Replaces the box's text by typing (an empty text: the box is cleared with Delete).
inline void Type(platform::DBEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  if (text.empty()) {
    QTest::keyClick(edit, Qt::Key_Delete);
  } else {
    QTest::keyClicks(edit, QString::fromStdString(text));
  }
}

// Pastes the text into the box with the paste key, as a person does (the box's text selected
// first, so that the paste replaces it).
inline void Paste(QWidget* edit, const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// The real boxes, answered as a person answers them: while it lives the test's hooks are set
// aside, so questions and messages come up as the modal boxes a person sees, with the focus
// moving to each box and back. Each box is answered as soon as it is active: a question with
// Yes, a message with OK. The texts are kept in the order the boxes were answered; a box that
// came up while another was still open counts as stacked. When it ends, the window that was
// active gets the focus back, as it does once the last box is closed.
class RealBoxes {
 public:
  RealBoxes() : active_(QApplication::activeWindow()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
  }
  ~RealBoxes() {
    if (active_.isNull()) return;
    active_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(active_.data()));
  }
  RealBoxes(const RealBoxes&) = delete;
  RealBoxes& operator=(const RealBoxes&) = delete;

  std::vector<std::string> Questions;
  std::vector<std::string> Messages;
  int Stacked = 0;

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    // A person clicks a box that is not active (one left under another that came and went).
    if (!box->isActiveWindow()) {
      box->activateWindow();
      return;
    }
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) ++open;
    if (open > 1) ++Stacked;
    const bool question = box->button(QMessageBox::Yes) != nullptr;
    (question ? Questions : Messages).push_back(box->text().toStdString());
    box->done(question ? QMessageBox::Yes : QMessageBox::Ok);
  }

  QPointer<QWidget> active_;
  platform::ScopedConfirmHook confirm_{nullptr};
  common::ScopedMessageHook message_{nullptr};
  QTimer timer_;
};

// Moves the focus to another control, so that the box left runs its checks.
inline void Leave(QWidget* to) {
  to->setFocus();
  QApplication::processEvents();
}

// The rows of an open dataset as the given fields' texts joined by "|", in its order.
inline std::vector<std::string> Rows(platform::DataSet& ds,
                                     const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  if (!ds.Active()) return rows;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i)
      row += (i ? "|" : "") + ds.FieldByName(fields[i]).AsString();
    rows.push_back(row);
  }
  return rows;
}

// The text of a PDF file as pdftotext reads it (an independent reader of what was printed).
inline std::string PdfText(const std::string& pdf) {
  std::string text;
  FILE* out = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r");
  if (out == nullptr) return text;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
  pclose(out);
  return text;
}

}  // namespace editors_test
