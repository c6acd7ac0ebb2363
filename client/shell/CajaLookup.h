// A data-aware box where a code is typed (an operator's, a network's), with a drop-down button
// that lists the rows of a lookup dataset to pick one from. The button shows only while the box
// has the focus and never takes it, so a pick leaves the focus in the box. A pick writes the
// row's key into the box's field (the dataset is put in edit state first, when its source's
// AutoEdit allows it).
//
// AlEntrar runs when the focus enters the box; AlSalir when it leaves for another control of its
// window, after the typed text went into the field (a box or another window coming up over the
// form, and the box's own drop-down, do not leave it). The data source and the lookup dataset are
// borrowed and must outlive the box.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/Value.h"

class QToolButton;

namespace platform {
class DataSet;
class DataSource;
class DBEdit;
}  // namespace platform

namespace client {

class TCajaLookup : public QWidget {
  Q_OBJECT

 public:
  explicit TCajaLookup(QWidget* parent = nullptr);
  ~TCajaLookup() override;

  void SetDataSource(platform::DataSource* source);
  void SetDataField(const std::string& name);
  // The rows offered: `llave` is written into the field, `mostrados` ("a;b") are shown.
  void SetLista(platform::DataSet* lista, std::string llave, std::string mostrados);
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const;

  // The typed box itself (owned by the widget).
  platform::DBEdit* Edit() const { return edit_; }
  QToolButton* Boton() const { return boton_; }

  // Takes the row of that key as the user's pick would; false when the pick was refused.
  bool Elegir(const platform::Value& llave);
  // Drops the list down under the box.
  void Desplegar();

  std::function<void()> AlEntrar;
  std::function<void()> AlSalir;

 private:
  class Caja;

  platform::DBEdit* edit_;
  QToolButton* boton_;
  platform::DataSet* lista_ = nullptr;
  std::string llave_;
  std::string mostrados_;
  bool desplegando_ = false;  // the drop-down is open
};

}  // namespace client
