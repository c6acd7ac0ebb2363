// The navigator: a row of buttons that move and change a dataset through a data link.
// Buttons, in order: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
// Enabling follows the dataset (all off while the link is inactive):
// - first and prior: not at the beginning (Bof); next and last: not at the end (Eof);
// - insert: the dataset can be modified; delete: it can and is not empty;
// - edit: it can and is browsing; post and cancel: it is editing or inserting;
// - refresh: it is browsing.
// Delete asks AskConfirmation(kConfirmDelete) first while ConfirmDelete is on (the default). A
// button's action raises through HandleException. VisibleButtons chooses the buttons shown.
// The data source is borrowed: it must outlive the navigator or be detached first.
#pragma once

#include <QWidget>
#include <array>

#include "platform/dataset/DataSource.h"

class QToolButton;

namespace platform {

enum class NavigateBtn { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
constexpr int kNavigateButtons = 10;

class DBNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit DBNavigator(QWidget* parent = nullptr);
  ~DBNavigator() override;

  DataSource* GetDataSource() const { return link_.GetDataSource(); }
  void SetDataSource(DataSource* source);

  // The buttons shown, as a set of NavigateBtn bits (1 << button); all by default.
  int VisibleButtons() const { return visibleButtons_; }
  void SetVisibleButtons(int buttons);
  static int ButtonBit(NavigateBtn b) { return 1 << static_cast<int>(b); }
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool confirm) { confirmDelete_ = confirm; }

  // The button itself (its hint is its tool tip); owned by the navigator.
  QToolButton* Button(NavigateBtn b) const { return buttons_[static_cast<std::size_t>(b)]; }
  // Runs a button's action as a click does (whether or not it is enabled).
  void BtnClick(NavigateBtn b);

 signals:
  // After a button's action ran (also when it raised).
  void clicked(platform::NavigateBtn button);

 private:
  class Link;
  void UpdateButtons();

  std::unique_ptr<Link> linkOwner_;
  DataLink& link_;
  std::array<QToolButton*, kNavigateButtons> buttons_{};
  int visibleButtons_ = (1 << kNavigateButtons) - 1;
  bool confirmDelete_ = true;
};

}  // namespace platform
