// The rows selected in a data grid with several rows selectable, kept as the bookmarks of their
// dataset's rows, so a selection survives scrolling, edits and re-reads of the rows.
//
// The list belongs to one dataset at a time: Follow with another dataset (or none, when it
// closes) empties it. Bookmarks of rows that have since gone stay in the list until Refresh or
// Items drops them; they never match a row shown. Membership compares bookmarks as they are
// (one row, one bookmark); the order of Items is the dataset's current order.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "platform/dataset/DataSet.h"

namespace platform {

class BookmarkList {
 public:
  BookmarkList() = default;
  BookmarkList(const BookmarkList&) = delete;
  BookmarkList& operator=(const BookmarkList&) = delete;

  // The dataset the bookmarks are of; borrowed, it must outlive the list or be replaced first.
  // Another dataset than the one held (nullptr included) empties the list.
  void Follow(DataSet* dataSet);

  // The bookmarks held, gone rows included.
  int Count() const { return static_cast<int>(marks_.size()); }
  bool Contains(const Bookmark& mark) const { return marks_.count(mark) != 0; }
  // Adds or removes one row (an empty bookmark is ignored).
  void Select(const Bookmark& mark, bool selected);
  void Toggle(const Bookmark& mark) { Select(mark, !Contains(mark)); }
  // Whether the dataset's current row is selected; selecting it needs a posted current row.
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool selected);
  void Clear();
  // Drops the bookmarks of rows that no longer exist; whether any went.
  bool Refresh();
  // The selected rows that still exist, in the dataset's order (gone ones are dropped first).
  std::vector<Bookmark> Items();

  // Raised after every change of the rows held (the grid repaints).
  std::function<void()> OnChange;

 private:
  void Changed();

  DataSet* dataSet_ = nullptr;
  std::set<Bookmark> marks_;
};

}  // namespace platform
