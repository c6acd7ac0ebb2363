// The visible-fields dialog; see VisibleFieldsDlg.h.
//
// A drop is carried out by the list dropped on, which moves the names itself and then answers
// the drag as a copy, so that the list the drag came from removes nothing more.
#include "client/shell/VisibleFieldsDlg.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace client {

// Lets the user choose which fields of a data set are visible and in what order, by moving names
// between two lists. Showing the dialog fills the lists from the data set; buttons, double-clicks
// and drops all end in Mover, which changes only the lists. The data set is touched in Aplicar,
// which accept runs before closing, so cancelling leaves it unchanged. The lists hold field names,
// not fields, and Aplicar looks each one up again.
TVisibleFieldsDlg* VisibleFieldsDlg = nullptr;

namespace {

// One of the two lists: several names selectable, dragged from and dropped on.
class ListaCampos : public QListWidget {
 public:
  ListaCampos(TVisibleFieldsDlg& dialog, const QString& name)
      : QListWidget(&dialog), dialog_(dialog) {
    setObjectName(name);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (dialog_.EsLista(event->source())) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    // Answered here as well as on entering, because Qt asks again while the drag moves and the
    // last answer decides whether a drop is possible.
    if (dialog_.EsLista(event->source())) {
      event->acceptProposedAction();
    } else {
      event->ignore();
    }
  }
  void dropEvent(QDropEvent* event) override {
    auto* source = qobject_cast<QListWidget*>(event->source());
    if (source == nullptr || !dialog_.EsLista(source)) {
      event->ignore();
      return;
    }
    int row = indexAt(event->position().toPoint()).row();
    // Below the last name there is no index and row is -1; count() makes Soltar find no item
    // there, which means append.
    if (row < 0) row = count();
    dialog_.Soltar(*source, *this, row);
    // Answered as a move, the source view would delete its selected rows after the drop, and Mover
    // has just selected a name there that must stay.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

 private:
  TVisibleFieldsDlg& dialog_;
};

// The rows come in ascending order, which Mover relies on for removing them and for choosing the
// next selection.
std::vector<int> FilasSeleccionadas(const QListWidget& list) {
  std::vector<int> rows;
  for (int i = 0; i < list.count(); ++i) {
    if (list.item(i)->isSelected()) rows.push_back(i);
  }
  return rows;
}

}  // namespace

TVisibleFieldsDlg::TVisibleFieldsDlg(QWidget* parent)
    : QDialog(parent),
      disponibles_(new ListaCampos(*this, QStringLiteral("Disponibles"))),
      visibles_(new ListaCampos(*this, QStringLiteral("Visibles"))),
      incluir_(new QPushButton(QStringLiteral(">"), this)),
      incluirTodos_(new QPushButton(QStringLiteral(">>"), this)),
      excluir_(new QPushButton(QStringLiteral("<"), this)),
      excluirTodos_(new QPushButton(QStringLiteral("<<"), this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)),
      cancel_(new QPushButton(QStringLiteral("C&ancelar"), this)) {
  setObjectName(QStringLiteral("VisibleFieldsDlg"));
  setWindowTitle(QStringLiteral("Selección de Campos Visibles"));
  ok_->setDefault(true);
  for (QPushButton* b : {incluir_, incluirTodos_, excluir_, excluirTodos_}) {
    // Otherwise an arrow button with the focus would become the default and take Enter away from
    // OK.
    b->setAutoDefault(false);
    b->setFixedWidth(32);
  }
  connect(incluir_, &QPushButton::clicked, this,
          [this] { MoverSeleccion(*disponibles_, *visibles_); });
  connect(incluirTodos_, &QPushButton::clicked, this,
          [this] { MoverTodos(*disponibles_, *visibles_); });
  connect(excluir_, &QPushButton::clicked, this,
          [this] { MoverSeleccion(*visibles_, *disponibles_); });
  connect(excluirTodos_, &QPushButton::clicked, this,
          [this] { MoverTodos(*visibles_, *disponibles_); });
  connect(disponibles_, &QListWidget::itemDoubleClicked, this,
          [this] { MoverSeleccion(*disponibles_, *visibles_); });
  connect(visibles_, &QListWidget::itemDoubleClicked, this,
          [this] { MoverSeleccion(*visibles_, *disponibles_); });
  connect(ok_, &QPushButton::clicked, this, &TVisibleFieldsDlg::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* flechas = new QVBoxLayout;
  flechas->addStretch();
  for (QPushButton* b : {incluir_, incluirTodos_, excluir_, excluirTodos_}) flechas->addWidget(b);
  flechas->addStretch();
  auto* listas = new QGridLayout;
  listas->addWidget(new QLabel(QStringLiteral("Campos Disponibles"), this), 0, 0);
  listas->addWidget(new QLabel(QStringLiteral("Campos Visibles"), this), 0, 2);
  listas->addWidget(disponibles_, 1, 0);
  listas->addLayout(flechas, 1, 1);
  listas->addWidget(visibles_, 1, 2);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(ok_);
  botones->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(listas);
  layout->addLayout(botones);
  resize(420, 320);
  VisibleFieldsDlg = this;
}

TVisibleFieldsDlg::~TVisibleFieldsDlg() {
  // A newer dialog may have replaced the pointer; only the one it names clears it.
  if (VisibleFieldsDlg == this) VisibleFieldsDlg = nullptr;
}

bool TVisibleFieldsDlg::Execute() {
  return exec() == QDialog::Accepted;
}

void TVisibleFieldsDlg::showEvent(QShowEvent* event) {
  // Refilled on showing, so moves from a cancelled session do not linger. Without a data set both
  // lists stay empty and the four arrow buttons are disabled.
  disponibles_->clear();
  visibles_->clear();
  if (dataSet_ != nullptr) {
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
      const platform::Field& field = dataSet_->Fields(i);
      (field.Visible() ? visibles_ : disponibles_)
          ->addItem(QString::fromStdString(field.FieldName()));
    }
  }
  disponibles_->setFocus();
  ActualizarBotones();
  QDialog::showEvent(event);
}

void TVisibleFieldsDlg::Soltar(QListWidget& source, QListWidget& target, int row) {
  // The target is passed as an item, not as a row, because row numbers shift once names are taken
  // out of the same list.
  Mover(source, target, FilasSeleccionadas(source), target.item(row));
}

void TVisibleFieldsDlg::MoverSeleccion(QListWidget& source, QListWidget& target) {
  Mover(source, target, FilasSeleccionadas(source), nullptr);
}

void TVisibleFieldsDlg::MoverTodos(QListWidget& source, QListWidget& target) {
  std::vector<int> rows(static_cast<std::size_t>(source.count()));
  for (int i = 0; i < source.count(); ++i) rows[static_cast<std::size_t>(i)] = i;
  Mover(source, target, rows, nullptr);
}

void TVisibleFieldsDlg::Mover(QListWidget& source, QListWidget& target,
                              const std::vector<int>& rows, QListWidgetItem* anchor) {
  // Dropped on one of its own names: the names go before the first one that stays after it.
  if (&source == &target && anchor != nullptr) {
    // The anchor must survive the removal below. With B and C selected in A B C D and dropped on
    // B, it moves on to D and the order stays the same; running off the end gives null, which
    // means append.
    for (int r = target.row(anchor); anchor != nullptr && anchor->isSelected();) {
      anchor = target.item(++r);
    }
  }
  QStringList names;
  for (const int r : rows) names << source.item(r)->text();
  // Removed from the bottom up so that the remaining row numbers stay valid; takeItem gives up
  // ownership, hence the delete.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) delete source.takeItem(*r);
  // Looked up only after the removal: A and B dropped on D in A B C D find D at row 1 by now,
  // giving C A B D.
  int at = anchor != nullptr ? target.row(anchor) : target.count();
  for (const QString& name : names) target.insertItem(at++, name);

  source.clearSelection();
  if (source.count() > 0) {
    // Selects the name that moved up into the first freed row, so that pressing the button again
    // carries on from there. Taking rows 3 and 4 out of five leaves three, and the choice is held
    // to row 2. With nothing selected no name moves and row 0 is selected.
    const int first = rows.empty() ? 0 : std::min(rows.front(), source.count() - 1);
    source.setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
  }
  source.setFocus();
  ActualizarBotones();
}

void TVisibleFieldsDlg::ActualizarBotones() {
  const bool hayDisponibles = disponibles_->count() > 0;
  const bool hayVisibles = visibles_->count() > 0;
  // The buttons depend on the list having names, not on a selection.
  incluir_->setEnabled(hayDisponibles);
  incluirTodos_->setEnabled(hayDisponibles);
  excluir_->setEnabled(hayVisibles);
  excluirTodos_->setEnabled(hayVisibles);
}

void TVisibleFieldsDlg::accept() {
  // The lists are filled on showing, so a dialog that is not on screen has no choice to apply.
  // This must precede QDialog::accept, which hides the dialog; if it throws, the dialog stays
  // open.
  if (isVisible()) Aplicar();
  QDialog::accept();
}

void TVisibleFieldsDlg::Aplicar() {
  if (dataSet_ == nullptr) return;
  // Has to be matched by EnableControls on both ways out, or the controls attached to the data set
  // would stay disabled.
  dataSet_->DisableControls();
  try {
    for (int i = 0; i < disponibles_->count(); ++i) {
      if (platform::Field* f = dataSet_->FindField(disponibles_->item(i)->text().toStdString()))
        f->SetVisible(false);
    }
    for (int i = 0; i < visibles_->count(); ++i) {
      // A name the data set no longer has is skipped.
      if (platform::Field* f = dataSet_->FindField(visibles_->item(i)->text().toStdString())) {
        // The list order becomes the field order, assigned from 0 upwards: with C above A in the
        // list, C gets index 0 and A index 1.
        f->SetIndex(i);
        f->SetVisible(true);
      }
    }
  } catch (...) {
    dataSet_->EnableControls();
    throw;
  }
  dataSet_->EnableControls();
}

}  // namespace client
