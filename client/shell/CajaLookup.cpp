// The lookup box: a DBEdit that reports its focus, and a button whose menu lists the rows.
#include "client/shell/CajaLookup.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/ExceptionHandling.h"
#include "platform/dataset/FieldDefs.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataSetWalk.h"
#include "platform/ui/FieldEditing.h"

namespace client {

// Nested in TCajaLookup so that it reaches the private button and the drop-down flag when the
// focus comes and goes.
class TCajaLookup::Caja : public platform::DBEdit {
 public:
  // Only stores the reference: the owner is still being constructed here and its button does not
  // exist yet.
  explicit Caja(TCajaLookup& owner) : DBEdit(&owner), owner_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    DBEdit::focusInEvent(event);
    owner_.boton_->setVisible(!ReadOnly());
    if (owner_.AlEntrar) owner_.AlEntrar();
  }
  void focusOutEvent(QFocusEvent* event) override {
    // The base goes first, so that AlSalir finds the typed text already in the field.
    DBEdit::focusOutEvent(event);
    // Neither the box's own drop-down nor a window over the form takes the focus away for good.
    if (owner_.desplegando_ || platform::FocusLeftForAnotherWindow(*event)) return;
    owner_.boton_->setVisible(false);
    if (owner_.AlSalir) owner_.AlSalir();
  }

 private:
  TCajaLookup& owner_;
};

TCajaLookup::TCajaLookup(QWidget* parent)
    : QWidget(parent), edit_(new Caja(*this)), boton_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(edit_, 1);
  boton_->setArrowType(Qt::DownArrow);
  // Were the button to take the focus on a click, the box would lose it and hide the button being
  // pressed.
  boton_->setFocusPolicy(Qt::NoFocus);
  boton_->setVisible(false);
  layout->addWidget(boton_);
  setFocusProxy(edit_);
  connect(boton_, &QToolButton::clicked, this, &TCajaLookup::Desplegar);
}

TCajaLookup::~TCajaLookup() = default;

void TCajaLookup::SetDataSource(platform::DataSource* source) {
  edit_->SetDataSource(source);
}

void TCajaLookup::SetDataField(const std::string& name) {
  edit_->SetDataField(name);
}

// Only remembers the list; nothing is read from it until Desplegar, which also copes with a null
// or closed list.
void TCajaLookup::SetLista(platform::DataSet* lista, std::string llave, std::string mostrados) {
  lista_ = lista;
  llave_ = std::move(llave);
  mostrados_ = std::move(mostrados);
}

// Lifting the lock does not bring the button back by itself; it shows at the next entry of the
// focus.
void TCajaLookup::SetReadOnly(bool readOnly) {
  edit_->SetReadOnly(readOnly);
  if (readOnly) boton_->setVisible(false);
}

bool TCajaLookup::ReadOnly() const {
  return edit_->ReadOnly();
}

// Errors raised while editing or setting the field go to the exception handler and come back as
// false, so none escapes into the menu's signal.
bool TCajaLookup::Elegir(const platform::Value& llave) {
  platform::Field* campo = edit_->GetField();
  if (campo == nullptr || edit_->ReadOnly()) return false;
  try {
    platform::DataSet& ds = *campo->GetDataSet();
    // A dataset already being edited or inserted into keeps its state, and with it the other
    // values typed in the row.
    if (ds.State() != platform::DataSetState::Edit && ds.State() != platform::DataSetState::Insert)
      ds.Edit();
    campo->SetValue(llave);
    return true;
  } catch (...) {
    platform::HandleException(std::current_exception());
    return false;
  }
}

void TCajaLookup::Desplegar() {
  if (lista_ == nullptr || !lista_->Active() || edit_->ReadOnly()) return;
  QMenu menu(this);
  const std::vector<std::string> campos = platform::SplitFieldNames(mostrados_);
  {
    platform::DataSetWalk walk(*lista_);
    for (lista_->First(); !lista_->Eof(); lista_->Next()) {
      std::string texto;
      // Fields "a;b" holding 12 and Norte read "12 - Norte"; while the text is still empty no
      // separator is put in.
      for (const std::string& c : campos)
        texto += (texto.empty() ? "" : " - ") + lista_->FieldByName(c).DisplayText();
      QAction* a = menu.addAction(QString::fromStdString(texto));
      // The key is captured by value for each entry, because the list has moved on by the time the
      // user picks one.
      const platform::Value llave = lista_->FieldValue(llave_);
      connect(a, &QAction::triggered, this, [this, llave] { Elegir(llave); });
    }
    walk.Finish();
  }
  // The menu takes the focus from the box while it is open; the flag keeps focusOutEvent from
  // hiding the button and running AlSalir.
  desplegando_ = true;
  menu.exec(edit_->mapToGlobal(QPoint(0, edit_->height())));
  desplegando_ = false;
  edit_->setFocus();
}

}  // namespace client
