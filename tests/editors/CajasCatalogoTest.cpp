// The boxes of the four catalogue editors as a user meets them: a refused paste names the box's
// field by the label beside it (in the example and in a row being added, and the list's column
// takes the same name), and a box where the user can change nothing looks read-only and is
// passed by the Tab key.
#include <gtest/gtest.h>

#include <QPalette>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "EditorDriver.h"
#include "EditorFixture.h"
#include "client/shell/CajaLookup.h"
#include "client/shell/edtLocalidades.h"
#include "client/shell/edtOperadores.h"
#include "client/shell/edtProyectos.h"
#include "client/shell/edtRedes.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/GridColumns.h"

namespace {

using client::TCatalogoForm;
using editors_test::Paste;
using editors_test::Type;

class CajasCatalogoTest : public editors_test::EditorTest {
 protected:
  // Shows the form as the main window's action does, and waits until it is active.
  template <class Forma>
  std::unique_ptr<Forma> Mostrar() {
    auto form = std::make_unique<Forma>(*def_);
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
  }

  // The title of the list's column over the field.
  static std::string Titulo(const TCatalogoForm& form, const char* campo) {
    for (platform::GridColumn* c : form.ListdbGrid->Columns().VisibleColumns())
      if (c->FieldName() == campo) return c->TitleCaption();
    return "(no column)";
  }

  // Whether the box shows and acts as one the user cannot change.
  static void EsperarSoloLectura(const platform::DBEdit* caja, const char* nombre) {
    SCOPED_TRACE(nombre);
    EXPECT_TRUE(caja->isReadOnly());
    EXPECT_EQ(caja->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(caja->palette().brush(QPalette::Base), caja->palette().brush(QPalette::Window));
  }
  static void EsperarEditable(const platform::DBEdit* caja, const char* nombre) {
    SCOPED_TRACE(nombre);
    EXPECT_FALSE(caja->isReadOnly());
    EXPECT_EQ(caja->focusPolicy(), Qt::StrongFocus);
    EXPECT_NE(caja->palette().brush(QPalette::Base), caja->palette().brush(QPalette::Window));
  }
};

std::string Rechazo(const char* nombre, int caracteres, int admite) {
  return "Con el texto pegado, «" + std::string(nombre) + "» tendría " +
         std::to_string(caracteres) + " caracteres; el campo admite " + std::to_string(admite) +
         ".";
}

TEST_F(CajasCatalogoTest, ARefusedPasteNamesTheFieldByItsLabel) {
  struct Caso {
    const char* Editor;
    std::function<std::unique_ptr<TCatalogoForm>()> Crear;
    std::function<platform::DBEdit*(TCatalogoForm&)> Caja;
    const char* Campo;
    const char* Nombre;  // the label without its colon
    int AdmiteEjemplo;   // the characters the example's field holds
    int AdmiteFila;      // those the server's field holds
    // Fills what the box "Agregar" gives the focus to must hold when it is left.
    std::function<void(TCatalogoForm&)> AlAgregar = nullptr;
  };
  const Caso casos[] = {
      {"localidades", [this] { return Mostrar<client::TedtLocalidadesForm>(); },
       [](TCatalogoForm& f) { return static_cast<client::TedtLocalidadesForm&>(f).edtIdLocalidad; },
       "IdLocalidad", "Identificación", 10, 5},
      {"localidades", [this] { return Mostrar<client::TedtLocalidadesForm>(); },
       [](TCatalogoForm& f) { return static_cast<client::TedtLocalidadesForm&>(f).edtNombre; },
       "Nombre", "Nombre", 50, 50},
      {"operadores", [this] { return Mostrar<client::TedtOperadoresForm>(); },
       [](TCatalogoForm& f) { return static_cast<client::TedtOperadoresForm&>(f).edtNombre; },
       "Nombre", "Nombre", 100, 100},
      {"redes", [this] { return Mostrar<client::TedtRedesForm>(); },
       [](TCatalogoForm& f) { return static_cast<client::TedtRedesForm&>(f).edtDescripcion; },
       "Descripcion", "Descripción", 100, 100,
       [](TCatalogoForm& f) { f.Query.FieldByName("idOperador").SetAsInteger(90); }},
      {"proyectos", [this] { return Mostrar<client::TedtProyectosForm>(); },
       [](TCatalogoForm& f) { return static_cast<client::TedtProyectosForm&>(f).edtNombre; },
       "Nombre", "Nombre del proyecto", 50, 50},
  };
  const std::string largo(120, 'X');
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.Editor) + " " + c.Campo);
    std::unique_ptr<TCatalogoForm> form = c.Crear();
    platform::DBEdit* box = c.Caja(*form);
    Messages.clear();
    Paste(box, largo);
    EXPECT_EQ(Messages, std::vector<std::string>{Rechazo(c.Nombre, 120, c.AdmiteEjemplo)});
    form->AddBtn->click();
    ASSERT_EQ(form->Query.State(), platform::DataSetState::Insert);
    if (c.AlAgregar) c.AlAgregar(*form);
    Messages.clear();
    Paste(box, largo);
    EXPECT_EQ(Messages, std::vector<std::string>{Rechazo(c.Nombre, 120, c.AdmiteFila)});
    EXPECT_EQ(Titulo(*form, c.Campo), c.Nombre);
    form->Query.Cancel();
  }
}

// The boxes a member shows but never lets the user change, and the key boxes while an existing
// row is edited: read-only, in the window's colour, left out of the Tab order; the boxes beside
// them stay inputs.
TEST_F(CajasCatalogoTest, ReadOnlyBoxesLookItAndTabPassesThemBy) {
  {
    auto form = Mostrar<client::TedtLocalidadesForm>();
    EsperarSoloLectura(form->edtCodDep, "Código Departamento");
    for (const platform::DBEdit* e : {form->edtIdLocalidad, form->edtNombre, form->edtZ})
      EsperarEditable(e, e->DataField().c_str());
    // Tab goes from the name to the factor Z, past the department code.
    form->edtNombre->setFocus();
    QTest::keyClick(form->edtNombre, Qt::Key_Tab);
    EXPECT_TRUE(form->edtZ->hasFocus());
    // An existing row edited: its code cannot change, and looks it until "Agregar".
    Type(form->edtIdLocalidad, "76002");
    form->SearchBtn->click();
    ASSERT_TRUE(form->Query.Active());
    Type(form->edtNombre, "PUERTO NORTE II");
    EsperarSoloLectura(form->edtIdLocalidad, "Identificación al editar");
    EsperarSoloLectura(form->edtCodDep, "Código Departamento al editar");
    form->Query.Cancel();
    form->AddBtn->click();
    EsperarEditable(form->edtIdLocalidad, "Identificación al agregar");
    form->Query.Cancel();
  }
  {
    auto form = Mostrar<client::TedtRedesForm>();
    EsperarSoloLectura(form->edtNombreOp, "nombre del operador");
    EsperarEditable(form->edtIdOperador->Edit(), "Operador No.");
    EsperarEditable(form->edtIdRed, "Red No");
  }
  {
    auto form = Mostrar<client::TedtProyectosForm>();
    EsperarSoloLectura(form->edtNombreOp, "nombre del operador");
    EsperarSoloLectura(form->edtDescripcionRed, "descripción de la red");
    EsperarEditable(form->edtIdOperador->Edit(), "Operador No");
    EsperarEditable(form->edtIdRed->Edit(), "Red No");
  }
}

}  // namespace
