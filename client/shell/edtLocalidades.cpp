// The localities editor: its member data, the department code and its shared list.
#include "client/shell/edtLocalidades.h"

#include <QGridLayout>
#include <QLabel>

#include "client/shell/DefDataX.h"
#include "client/shell/FormaModal.h"
#include "platform/ui/DBEdit.h"

namespace client {

// Supplies the catalogue editor with what is particular to localities: the SQL, the field
// definitions, the boxes and the search conditions, while the common behaviour stays in
// TCatalogoForm. The constructor passes the definition to the base, declares the fields and then
// calls Construir. The example values typed for a search reach the SQL through LlaveDada,
// CondicionLlave and CondicionTexto. AntesDeGuardar derives the department code from the
// locality's code, and RefrescarCompartidos reopens the list that the networks editor also reads.
TedtLocalidadesForm* edtLocalidadesForm = nullptr;

namespace {

// The alias loc declared in Sentencia is used again by both ORDER BY texts, CondicionLlave and
// CondicionTexto, so renaming it means changing all of them together.
TDefinicionCatalogo DefinicionLocalidades() {
  TDefinicionCatalogo d;
  d.Caption = "Localidades";
  d.SeccionAyuda = "localidades";
  d.Tabla = "Localidades";
  d.Llaves = "idLocalidad";
  d.Sentencia = {"SELECT loc.idLocalidad, loc.Nombre, loc.CodDep, loc.Z", "FROM Localidades loc"};
  d.OrdenLlave = "ORDER BY loc.idLocalidad";
  d.OrdenTexto = "ORDER by loc.Nombre";
  d.CampoTexto = "Nombre";
  d.Duplicado = "Select idLocalidad From Localidades where idLocalidad = :idLocalidad";
  d.AvisoDuplicado = "Existe este Código de Localización.";
  d.ColumnasLista = {{"IdLocalidad", ""}, {"Nombre", ""}, {"CodDep", ""}, {"z", ""}};
  d.TituloImpresion = "Catálogo de Localidades";
  d.ColumnasImpresion = {
      {"idLocalidad", "Código "}, {"Nombre", "Nombre"}, {"CodDep", "Cod. Dep."}, {"Z", "Factor Z"}};
  return d;
}

}  // namespace

TedtLocalidadesForm::TedtLocalidadesForm(TDefDataX& def, QWidget* parent)
    : TCatalogoForm(def, DefinicionLocalidades(), parent) {
  auto& defs = mTable.GetFieldDefs();
  defs.Add("IdLocalidad", platform::FieldType::String, 10, true);
  defs.Add("Nombre", platform::FieldType::String, 50, true);
  defs.Add("CodDep", platform::FieldType::String, 5);
  defs.Add("z", platform::FieldType::Float);
  Construir();
  edtLocalidadesForm = this;
}

TedtLocalidadesForm::~TedtLocalidadesForm() {
  // The global is cleared if it still points to this form, so destroying an older form leaves the
  // pointer to a newer one intact.
  if (edtLocalidadesForm == this) edtLocalidadesForm = nullptr;
}

void TedtLocalidadesForm::Mostrar(TDefDataX& def) {
  MostrarModal(edtLocalidadesForm, [&def] { return new TedtLocalidadesForm(def); });
}

void TedtLocalidadesForm::ConstruirRegistro(QWidget* pagina, QGridLayout* grid) {
  const auto fila = [&](int row, const char* label, platform::DBEdit* caja, int span) {
    grid->addWidget(Etiqueta(pagina, label, caja), row, 0);
    grid->addWidget(caja, row, 1, 1, span);
    return caja;
  };
  edtIdLocalidad = fila(0, "Identificación: ", Caja(pagina, "IdLocalidad"), 1);
  edtNombre = fila(1, "Nombre:", Caja(pagina, "Nombre"), 2);
  edtCodDep = fila(2, "Código Departamento:", Caja(pagina, "CodDep", true), 1);
  edtZ = fila(3, "Factor Z:", Caja(pagina, "z"), 1);
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(4, 1);
  CajasLlave = {edtIdLocalidad};
}

QWidget* TedtLocalidadesForm::CajaInicial() const {
  return edtIdLocalidad;
}

bool TedtLocalidadesForm::LlaveDada() const {
  return !TextoEjemplo("IdLocalidad").empty();
}

std::string TedtLocalidadesForm::CondicionLlave() const {
  // The code is text, so it goes through Citar before it enters the SQL.
  return " loc.idLocalidad =" + Citar(TextoEjemplo("IdLocalidad"));
}

std::string TedtLocalidadesForm::CondicionTexto(const std::string& citado) const {
  return " loc.Nombre LIKE " + citado;
}

void TedtLocalidadesForm::AntesDeGuardar() {
  platform::Field& id = Query.FieldByName("IdLocalidad");
  if (!Editando(Query) || id.IsNull()) return;
  // The first two characters of a code longer than two.
  const std::string codigo = id.AsString();
  // Byte offset at which the third character starts; 0 means the code has at most two characters
  // and CodDep stays as it is. "11001" gives 2, so the department becomes "11".
  std::size_t corte = 0;
  int caracteres = 0;
  for (std::size_t i = 0; i < codigo.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut cannot
    // split one: in "Ñ123" the third character starts at byte 3 and the result is "Ñ1".
    if ((static_cast<unsigned char>(codigo[i]) & 0xC0) == 0x80) continue;
    if (++caracteres == 3) corte = i;
  }
  if (corte > 0) Query.FieldByName("CodDep").SetAsString(codigo.substr(0, corte));
}

void TedtLocalidadesForm::RefrescarCompartidos() {
  Reabrir(Def().qryLocalidades);
}

}  // namespace client
