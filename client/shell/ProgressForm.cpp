// Progress window of the export runs.
#include "client/shell/ProgressForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <cstdio>

#include "client/shell/ExportLocale.h"

namespace client {

// Shows how far an export has come and lets the user stop it. The constructor picks the bar or the
// counter from the sign of total and works out how many rows pass between updates. The writer
// calls Step with its row count; at each multiple of the interval Step handles pending window
// events and returns whether to go on. Escape and the close button both end in closeEvent, which
// sets the flag Step returns.
TProgressForm::TProgressForm(const std::string& caption, const std::string& panelText,
                             const std::string& format, int total)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint),
      bar_(new QProgressBar(this)),
      panel_(new QLabel(this)),
      format_(format),
      interval_(total / 25 + 1),
      counterMode_(total < 0) {
  timer_.start();
  setWindowTitle(QString::fromStdString(caption));
  setFixedSize(263, 32);
  bar_->setGeometry(8, 8, 249, 16);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  panel_->setGeometry(8, 4, 249, 21);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel_->setText(QString::fromStdString(panelText));
  panel_->hide();
  if (counterMode_) {
    bar_->hide();
    setFixedSize(263, 57);
    panel_->show();
  } else {
    // A total of 1000 gives an interval of 1000 / 25 + 1 = 41 and a maximum of 24; the + 1 keeps
    // the divisor above zero for totals under 25.
    bar_->setMaximum(total / interval_);
    bar_->setValue(0);
  }
}

bool TProgressForm::Step(int n) {
  // Rows between multiples return at once, without handling events or looking at the flag.
  if (n % interval_ != 0) return true;
  if (counterMode_) {
    // "%d ... %.2f ...": the rows and the seconds, in the locale's decimal notation.
    double seconds = static_cast<double>(timer_.elapsed()) / 1000.0;
    char secs[64];
    std::snprintf(secs, sizeof secs, "%.2f", seconds);
    std::string s = secs;
    std::size_t dot = s.find('.');
    if (dot != std::string::npos) s.replace(dot, 1, CurrentExportLocale().DecimalSeparator);
    // Works on a copy, so format_ keeps its placeholders for the next call.
    std::string text = format_;
    std::size_t p = text.find("%d");
    if (p != std::string::npos) text.replace(p, 2, std::to_string(n));
    p = text.find("%.2f");
    if (p != std::string::npos) text.replace(p, 4, s);
    panel_->setText(QString::fromStdString(text));
    // A waiting Escape or close is handled here, so the flag is up to date when it is returned.
    QCoreApplication::processEvents();
    return !closedByUser_;
  }
  QCoreApplication::processEvents();
  // Counting from row 0, a total of 100 gives 21 updates for a maximum of 20, so the last must not
  // pass the end.
  if (bar_->value() + 1 > bar_->maximum())
    bar_->setValue(bar_->maximum());
  else
    bar_->setValue(bar_->value() + 1);
  return !closedByUser_;
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  closedByUser_ = true;
  QWidget::closeEvent(event);
}

std::unique_ptr<TProgressForm> CreateProgressForm(const std::string& caption,
                                                  const std::string& panelText,
                                                  const std::string& format, int total) {
  return std::make_unique<TProgressForm>(caption, panelText, format, total);
}

}  // namespace client
