// The format choice dialog shown before every interactive export: a list of the allowed
// types, "view" or "file", and the type's icon. The caller sets the number of items to
// announce, the preselected type and the names; after OK it reads the view choice and the type.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "client/shell/ExportTypes.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace client {

class TExportChoiceForm : public QDialog {
  Q_OBJECT
 public:
  explicit TExportChoiceForm(QWidget* parent = nullptr);

  void SetItemCount(int count) { itemCount_ = count; }
  void SetPreselected(TExportType type) { preselected_ = type; }
  void SetTypeNames(const std::vector<std::string>& names);
  bool ViewChoice() const { return viewChoice_; }
  TExportType ChosenType() const { return chosen_; }

  QComboBox* ExportTypeComboBox() const { return combo_; }
  QRadioButton* ViewRadioButton() const { return view_; }
  QRadioButton* FileRadioButton() const { return file_; }
  QLabel* Image() const { return image_; }
  QPushButton* OKBtn() const { return ok_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ExportTypeComboBoxChange();
  void OKBtnClick();

  QGroupBox* group_;
  QLabel* image_;
  QComboBox* combo_;
  QRadioButton* view_;
  QRadioButton* file_;
  QPushButton* ok_;
  QPushButton* cancel_;
  int itemCount_ = -1;
  TExportType preselected_ = TExportType::xMicrosoft_Excel;
  TExportType chosen_ = TExportType::xMicrosoft_Excel;
  bool viewChoice_ = true;
};

}  // namespace client
