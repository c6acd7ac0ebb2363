// A quiet walk over a dataset: how the widgets read rows other than the current one. The
// dataset offers one current row, so a grid that paints twenty rows, or a printout of every
// row, moves the dataset's cursor over them and back. While a walk lasts:
// - the dataset's controls are disabled (no data link hears the moves; when the walk ends every
//   link hears one whole-dataset change, as after any DisableControls/EnableControls pair);
// - its BeforeScroll and AfterScroll handlers are set aside, since the user's row does not
//   change;
// - at the end the cursor goes back to the row it stood on, with its Bof/Eof flags.
// A walk needs the dataset open and browsing (a move would post a pending edit); Possible says
// whether one may start now. Walks do not nest on one dataset.
#pragma once

#include "platform/dataset/DataSet.h"

namespace platform {

class DataSetWalk {
 public:
  // Starts the walk; the dataset must outlive it.
  explicit DataSetWalk(DataSet& dataSet);
  DataSetWalk(const DataSetWalk&) = delete;
  DataSetWalk& operator=(const DataSetWalk&) = delete;
  // Ends the walk (Finish) when the owner did not; an error then goes to HandleException.
  ~DataSetWalk();

  // The dataset is open, browsing, its controls not disabled by someone else and no walk runs.
  static bool Possible(const DataSet& dataSet);
  // Whether a walk over the dataset runs now (also while its closing notice goes out).
  static bool Running(const DataSet& dataSet);

  // Puts the cursor back where it was, restores the handlers and enables the controls. Raises
  // what repositioning raises (the restoring is done in any case).
  void Finish();

 private:
  DataSet& dataSet_;
  Bookmark home_;
  bool bof_, eof_;
  DataSet::Event beforeScroll_, afterScroll_;
  bool finished_ = false;
};

}  // namespace platform
