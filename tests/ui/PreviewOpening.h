// What a print preview shows as it opens, as a person sees it: the dialog's size, the zoom mode
// its toolbar shows, how much of the view's width the page takes and whether all of it is in
// view, and which of the toolbar's buttons are shown and which are put away in the toolbar's
// overflow.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QSize>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

namespace ui_test {

struct PreviewOpening {
  QSize Size;
  bool FitWidth = false;    // the widget fits the width, and the toolbar's "Fit width" is checked
  double PageShare = 0;     // the page's width over the width of the view showing it
  bool WholeWidth = false;  // the page's whole width is in view (nothing to scroll sideways)
  std::vector<std::string> Shown;   // the texts of the toolbar's actions shown as buttons
  std::vector<std::string> Hidden;  // and of those put away in the overflow
};

inline PreviewOpening LookAtOpening(QPrintPreviewDialog& dialog) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QApplication::processEvents();
  PreviewOpening seen;
  seen.Size = dialog.size();
  auto* preview = dialog.findChild<QPrintPreviewWidget*>();
  auto* view = preview != nullptr ? preview->findChild<QGraphicsView*>() : nullptr;
  auto* fitWidth = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction"));
  auto* toolbar = dialog.findChild<QToolBar*>();
  EXPECT_NE(view, nullptr);
  EXPECT_NE(fitWidth, nullptr);
  EXPECT_NE(toolbar, nullptr);
  if (view == nullptr || fitWidth == nullptr || toolbar == nullptr) return seen;
  seen.FitWidth = preview->zoomMode() == QPrintPreviewWidget::FitToWidth && fitWidth->isChecked();
  const QRect page = view->mapFromScene(view->scene()->itemsBoundingRect()).boundingRect();
  seen.PageShare = static_cast<double>(page.width()) / view->viewport()->width();
  const QScrollBar* sideways = view->horizontalScrollBar();
  seen.WholeWidth = sideways->minimum() == sideways->maximum();
  for (QAction* action : toolbar->actions()) {
    if (action->isSeparator() || action->text().isEmpty()) continue;
    QWidget* button = toolbar->widgetForAction(action);
    (button != nullptr && button->isVisible() ? seen.Shown : seen.Hidden)
        .push_back(action->text().toStdString());
  }
  return seen;
}

}  // namespace ui_test
