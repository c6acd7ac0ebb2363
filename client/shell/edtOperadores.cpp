// The operators editor: its member data and its shared list.
#include "client/shell/edtOperadores.h"

#include <QGridLayout>
#include <QLabel>

#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "platform/ui/DBEdit.h"

namespace client {

// Adapts the catalogue editor to operators, which have a numeric key and a name. The definition
// and field list go to the base in the constructor, and the two Condicion methods turn the example
// values into SQL conditions on the alias op. New rows get their state from ValoresNuevos, and
// RefrescarCompartidos reopens the shared list behind the operator boxes of the projects and
// networks editors.
TedtOperadoresForm* edtOperadoresForm = nullptr;

namespace {

TDefinicionCatalogo DefinicionOperadores() {
  TDefinicionCatalogo d;
  d.Caption = "Operadores";
  d.SeccionAyuda = "operadores";
  d.Tabla = "Operadores";
  d.Llaves = "idOperador";
  d.Sentencia = {"SELECT op.idOperador, op.Nombre, op.Estado", "FROM Operadores op"};
  d.OrdenLlave = "ORDER BY op.idOperador";
  d.OrdenTexto = "ORDER by op.Nombre";
  d.CampoTexto = "Nombre";
  d.Duplicado = "Select idOperador From Operadores where idOperador = :idOperador";
  d.AvisoDuplicado = "Existe este Código de Operador.";
  // The guard counts the rows of Bucles that carry the operator's number; its parameter has the
  // same name as the key field in Llaves.
  d.Guarda = {"select count(*) as Cant", "from Bucles", "where idOperador=:idOperador"};
  d.MensajeGuarda = "Este Operador tiene datos en proyectos actuales. No puede ser eliminado.";
  d.ColumnasLista = {{"idOperador", "ID Operador"}, {"Nombre", ""}};
  d.TituloImpresion = "Catálogo de Operadores";
  d.ColumnasImpresion = {{"idOperador", "Código ", true}, {"Nombre", "Nombre"}};
  return d;
}

}  // namespace

TedtOperadoresForm::TedtOperadoresForm(TDefDataX& def, QWidget* parent)
    : TCatalogoForm(def, DefinicionOperadores(), parent) {
  auto& defs = mTable.GetFieldDefs();
  defs.Add("idOperador", platform::FieldType::Smallint);
  defs.Add("Nombre", platform::FieldType::String, 100);
  defs.Add("Estado", platform::FieldType::Smallint);
  Construir();
  edtOperadoresForm = this;
}

TedtOperadoresForm::~TedtOperadoresForm() {
  if (edtOperadoresForm == this) edtOperadoresForm = nullptr;
}

void TedtOperadoresForm::Mostrar(TDefDataX& def) {
  MostrarModal(edtOperadoresForm, [&def] { return new TedtOperadoresForm(def); });
}

void TedtOperadoresForm::ConstruirRegistro(QWidget* pagina, QGridLayout* grid) {
  edtIdOperador = Caja(pagina, "idOperador");
  grid->addWidget(Etiqueta(pagina, "Identificación: ", edtIdOperador), 0, 0);
  grid->addWidget(edtIdOperador, 0, 1);
  edtNombre = Caja(pagina, "Nombre");
  grid->addWidget(Etiqueta(pagina, "Nombre:", edtNombre), 1, 0);
  grid->addWidget(edtNombre, 1, 1, 1, 2);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(2, 1);
  CajasLlave = {edtIdOperador};
}

QWidget* TedtOperadoresForm::CajaInicial() const {
  return edtIdOperador;
}

bool TedtOperadoresForm::LlaveDada() const {
  // Zero stands for no number given, so an operator numbered 0 cannot be searched for by key.
  return EnteroEjemplo("idOperador") != 0;
}

std::string TedtOperadoresForm::CondicionLlave() const {
  // The key is a number and goes into the SQL unquoted: 7 gives " op.idOperador =7".
  return " op.idOperador =" + std::to_string(EnteroEjemplo("idOperador"));
}

std::string TedtOperadoresForm::CondicionTexto(const std::string& citado) const {
  // citado is placed straight after LIKE, so it must arrive as a quoted SQL literal.
  return " op.Nombre LIKE " + citado;
}

void TedtOperadoresForm::ValoresNuevos(platform::DataSet& fila) {
  // Estado has no box on the record page and no column in the list, so a new row gets its value
  // here and not from the user.
  fila.FieldByName("Estado").SetAsInteger(0);
}

void TedtOperadoresForm::RefrescarCompartidos() {
  Reabrir(Def().qryOperadores, "@Operadores");
}

}  // namespace client
