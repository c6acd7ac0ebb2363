// The dialog "Selección de Campos Visibles": chooses which fields of a dataset a grid shows and
// in which order. "Campos Disponibles" lists the hidden fields, "Campos Visibles" the visible
// ones in display order; names move between the lists with ">", ">>", "<", "<<", a double-click,
// or by dragging a selection onto either list (inserted at the item under the drop point, at the
// end below the last item). A list takes drops only from these two lists.
//
// After every move the list the names left takes the focus and one item of it is selected: the
// one now at the place of the first name moved, the last one when that place is past the end,
// the first one when nothing was selected. ">" and ">>" are enabled while "Campos Disponibles"
// has names, "<" and "<<" while "Campos Visibles" has.
//
// "&OK" applies the lists to the dataset, with its controls disabled meanwhile: the fields of
// "Campos Disponibles" become hidden, the field at position i of "Campos Visibles" takes index
// i of the field order and becomes visible. "C&ancelar" changes nothing.
//
// Created once at start-up and kept for the program's life; the caller sets the dataset
// (borrowed: it must outlive the dialog's showing) and shows the dialog modally.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <vector>

class QPushButton;

namespace platform {
class DataSet;
}

namespace client {

class TVisibleFieldsDlg : public QDialog {
 public:
  explicit TVisibleFieldsDlg(QWidget* parent = nullptr);
  ~TVisibleFieldsDlg() override;

  platform::DataSet* DataSet() const { return dataSet_; }
  void SetDataSet(platform::DataSet* dataSet) { dataSet_ = dataSet; }
  // Shows the dialog modally; true when it closed with "&OK".
  bool Execute();

  QListWidget* Disponibles() const { return disponibles_; }       // "Campos Disponibles"
  QListWidget* Visibles() const { return visibles_; }             // "Campos Visibles"
  QPushButton* IncluirBtn() const { return incluir_; }            // ">"
  QPushButton* IncluirTodosBtn() const { return incluirTodos_; }  // ">>"
  QPushButton* ExcluirBtn() const { return excluir_; }            // "<"
  QPushButton* ExcluirTodosBtn() const { return excluirTodos_; }  // "<<"
  QPushButton* OKBtn() const { return ok_; }
  QPushButton* CancelBtn() const { return cancel_; }

  // Moves the selected names of `source` (in their order) into `target` before its item at
  // `row` (at the end when `row` is past the last): the effect of a drop at that item.
  void Soltar(QListWidget& source, QListWidget& target, int row);
  // Whether `list` is one of the two lists (a drop from anywhere else is refused).
  bool EsLista(const QObject* list) const { return list == disponibles_ || list == visibles_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Moves the names at `rows` of `source` into `target` before `anchor` (nullptr: at the end).
  void Mover(QListWidget& source, QListWidget& target, const std::vector<int>& rows,
             QListWidgetItem* anchor);
  void MoverSeleccion(QListWidget& source, QListWidget& target);
  void MoverTodos(QListWidget& source, QListWidget& target);
  void ActualizarBotones();
  void Aplicar();

  platform::DataSet* dataSet_ = nullptr;
  QListWidget* disponibles_;
  QListWidget* visibles_;
  QPushButton* incluir_;
  QPushButton* incluirTodos_;
  QPushButton* excluir_;
  QPushButton* excluirTodos_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// The program's dialog: set while one exists (the start-up keeps it for the program's life).
extern TVisibleFieldsDlg* VisibleFieldsDlg;

}  // namespace client
