// The selected rows of a grid.
#include "platform/ui/BookmarkList.h"

#include <algorithm>

namespace platform {

// Following the dataset already held keeps the marks only while it is active. When that same
// dataset has closed, the call falls through and empties the list.
void BookmarkList::Follow(DataSet* dataSet) {
  if (dataSet == dataSet_ && (!dataSet || dataSet->Active())) return;
  dataSet_ = dataSet;
  Clear();
}

void BookmarkList::Select(const Bookmark& mark, bool selected) {
  if (mark.empty()) return;
  // The insert flag and the erase count tell whether the set really changed, so selecting a row
  // twice raises OnChange once.
  const bool changed = selected ? marks_.insert(mark).second : marks_.erase(mark) != 0;
  if (changed) Changed();
}

bool BookmarkList::CurrentRowSelected() const {
  if (!dataSet_ || !dataSet_->Active() || dataSet_->IsEmpty()) return false;
  return Contains(dataSet_->GetBookmark());
}

void BookmarkList::SetCurrentRowSelected(bool selected) {
  if (!dataSet_ || !dataSet_->Active() || dataSet_->IsEmpty()) return;
  Select(dataSet_->GetBookmark(), selected);
}

void BookmarkList::Clear() {
  if (marks_.empty()) return;
  marks_.clear();
  Changed();
}

bool BookmarkList::Refresh() {
  if (marks_.empty()) return false;
  const std::size_t before = marks_.size();
  // Without a dataset every mark counts as gone, so marks that survive Refresh imply that dataSet_
  // is not null.
  std::erase_if(
      marks_, [this](const Bookmark& mark) { return !dataSet_ || !dataSet_->BookmarkValid(mark); });
  if (marks_.size() == before) return false;
  Changed();
  return true;
}

std::vector<Bookmark> BookmarkList::Items() {
  // Must run before the sort, whose comparison dereferences dataSet_ unchecked and needs marks of
  // existing rows.
  Refresh();
  std::vector<Bookmark> items(marks_.begin(), marks_.end());
  std::sort(items.begin(), items.end(), [this](const Bookmark& a, const Bookmark& b) {
    return dataSet_->CompareBookmarks(a, b) < 0;
  });
  return items;
}

void BookmarkList::Changed() {
  if (OnChange) OnChange();
}

}  // namespace platform
