// TExportTable: the export component whose rows are those of one dataset, in its order.
#pragma once

#include "client/shell/ExportXComponent.h"

namespace client {

class TExportTable : public TExportDataSet {
 public:
  using TExportDataSet::TExportDataSet;

  // The dataset exported; borrowed: it must outlive the component's runs (or be unbound).
  platform::DataSet* DataSet() const { return dataSet_; }
  void SetDataSet(platform::DataSet* dataSet) { dataSet_ = dataSet; }

  int GetColumnWidth(int n) override;
  std::string GetColumnCaption(int i) override;
  // 1 with SelectedRowsOnly, else -1 (the total of the client's datasets is not known).
  int GetRowCount() override;
  bool IsRowSelected() override { return SelectionCount == 1; }
  bool CanExport() override;
  int GetFieldCount() override;
  platform::Field& GetField(int i) override;

 protected:
  platform::DataSet* SourceDataSet() override { return dataSet_; }

 private:
  platform::DataSet* dataSet_ = nullptr;
};

}  // namespace client
