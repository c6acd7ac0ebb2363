// Quiet walks: the set of datasets being walked is kept so that a widget asked to paint during
// a walk does not start another one, and so that grids can tell the change notice that ends a
// walk from a real one.
#include "platform/ui/DataSetWalk.h"

#include <algorithm>
#include <vector>

#include "platform/dataset/ExceptionHandling.h"

namespace platform {

namespace {

std::vector<const DataSet*>& Walking() {
  static std::vector<const DataSet*> walking;
  return walking;
}

}  // namespace

DataSetWalk::DataSetWalk(DataSet& dataSet)
    : dataSet_(dataSet),
      home_(dataSet.GetBookmark()),
      bof_(dataSet.Bof()),
      eof_(dataSet.Eof()),
      beforeScroll_(std::move(dataSet.BeforeScroll)),
      afterScroll_(std::move(dataSet.AfterScroll)) {
  dataSet_.BeforeScroll = nullptr;
  dataSet_.AfterScroll = nullptr;
  Walking().push_back(&dataSet_);
  dataSet_.DisableControls();
}

DataSetWalk::~DataSetWalk() {
  if (finished_) return;
  try {
    Finish();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

bool DataSetWalk::Possible(const DataSet& dataSet) {
  return dataSet.State() == DataSetState::Browse && !dataSet.ControlsDisabled() &&
         !Running(dataSet);
}

bool DataSetWalk::Running(const DataSet& dataSet) {
  const auto& w = Walking();
  return std::find(w.begin(), w.end(), &dataSet) != w.end();
}

void DataSetWalk::Finish() {
  if (finished_) return;
  finished_ = true;
  std::exception_ptr failure;
  try {
    if (!home_.empty()) {
      dataSet_.GotoBookmark(home_);
      if (eof_) dataSet_.MoveBy(1);
      if (bof_) dataSet_.MoveBy(-1);
    } else if (dataSet_.Active()) {
      dataSet_.First();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  dataSet_.BeforeScroll = std::move(beforeScroll_);
  dataSet_.AfterScroll = std::move(afterScroll_);
  // The links hear the closing whole-dataset change while the walk still counts as running, so
  // that grids ignore it rather than read their rows again (two grids on one dataset would
  // otherwise set each other off).
  dataSet_.EnableControls();
  auto& w = Walking();
  w.erase(std::find(w.begin(), w.end(), &dataSet_));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
