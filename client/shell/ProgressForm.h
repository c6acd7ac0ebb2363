// The progress window of an export run: a bar when the number of rows is known, else a panel
// counting the rows and the seconds. It stays on top; Escape or the close button stop the run.
//
// A run stops only when the user closed the window: hiding it (the clipboard writer does, the
// desktop may) never stops anything.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;

namespace client {

class TProgressForm : public QWidget {
  Q_OBJECT
 public:
  // total < 0: counter mode. format: a pattern with the rows ("%d") and the seconds ("%.2f").
  TProgressForm(const std::string& caption, const std::string& panelText, const std::string& format,
                int total);

  // Advances the display for n rows done; false once the user has closed the window.
  bool Step(int n);

  int Interval() const { return interval_; }
  bool CounterMode() const { return counterMode_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Panel() const { return panel_; }
  bool ClosedByUser() const { return closedByUser_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* bar_;
  QLabel* panel_;
  QElapsedTimer timer_;
  std::string format_;
  int interval_;
  bool counterMode_;
  bool closedByUser_ = false;
};

// Creates the window (not shown; the writer shows it), without owner.
std::unique_ptr<TProgressForm> CreateProgressForm(const std::string& caption,
                                                  const std::string& panelText,
                                                  const std::string& format, int total);

}  // namespace client
