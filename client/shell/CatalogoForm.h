// The catalogue editor: the one way of working that the editors of operators, localities,
// networks and projects share (a member derives from it and tells what differs).
//
// Query by example. The record page edits an example row held in the memory table `mTable`; the
// list, search and refresh operations build a statement line by line from it (SentenciaSQL) and
// run it in `Query`, a client query on "DEF_QUERY" whose rows the list page shows. Three states,
// read from `Query`:
// - Example: `Query` closed, `mTable` open (at most one row); the boxes edit the example.
// - List: `Query` open and browsing; the boxes show its current row.
// - Editing: a row of `Query` is being edited or inserted.
// Every change of state sets the controls (ActualizarControles). `dsSource` feeds the boxes and
// the list: `mTable` while no list is open, `Query` while one is.
//
// Writing. "Guardar" first takes what was typed into the row (TomarEdicion): a value the row
// refuses is told once, before any question, and stays in its box for correcting; "Cancelar"
// drops the edit without taking it. A post is checked for a duplicate key first
// (VerificarLlaveDuplicada); every change is written to the server at once by an explicit
// resolve of `Query`'s change log. A refused write keeps the change in the log and on screen,
// and "Guardar" stays enabled to write it again. A delete is refused while the member's guard
// counts rows that use the record.
//
// Names: each label of the record page names its box's field (the label's buddy, Etiqueta): the
// field of the example and of every list takes the label's text, without its colon, as its
// display label, so that a refusal, a column's title or a message about the field names it as
// the page does.
//
// Status: the first pane says "Efectuando búsqueda..." while a list is fetched and is cleared
// when the fetch ends, whether it brought the list or failed.
//
// Closing refreshes the member's shared lookup, unless the server could not be reached at the
// form's last request: that failure has been told, and the lookup keeps its rows rather than
// failing again with a second message.
//
// Texts: the example text of a search needs MinCaracteres characters; it is quoted (quotes
// doubled) into the statement as a prefix match. Questions go through common::Confirmar (an
// answer other than Yes ends the action silently) and messages through common::ShowMessage;
// refusals are exceptions that the buttons and keys show through common::ShowException.
//
// The form is modal and lives until it is closed; the shared data module it reads outlives it.
// A member builds its record page in its constructor and then calls Construir.
#pragma once

#include <QDialog>
#include <QStyle>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/DataSource.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"
#include "platform/ui/ReportPreview.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace platform {
class DBEdit;
class DBGrid;
class DBNavigator;
class GridColumns;
}  // namespace platform

namespace common {
class TBarraCatalogo;
}

namespace client {

class TCajaLookup;
class TDefDataX;

// A column of a printout or of the list grid: the field and its title (empty: the field's).
struct TColumnaCatalogo {
  std::string Campo;
  std::string Titulo;
  bool Derecha = false;  // right aligned
};

// What a member tells of itself.
struct TDefinicionCatalogo {
  std::string Caption;
  // The section of the client's help page that the help button shows.
  std::string SeccionAyuda;
  // Where `Query` writes: the table and its key fields ("a;b").
  std::string Tabla;
  std::string Llaves;
  // The statement's fixed lines and its two order lines.
  std::vector<std::string> Sentencia;
  std::string OrdenLlave;
  std::string OrdenTexto;
  // The example's text field and whether a search must carry a condition.
  std::string CampoTexto;
  bool CondicionRequerida = true;
  // The duplicate-key statement (its parameters are named after the key fields) and warning.
  std::string Duplicado;
  std::string AvisoDuplicado;
  // The delete guard: its statement lines (parameters named after fields of the row; the first
  // column is the count) and its message; no lines, no guard.
  std::vector<std::string> Guarda;
  std::string MensajeGuarda;
  // Esc runs Cancelar.
  bool EscCancela = false;
  // Activation shows the record page (else it leaves the page shown).
  bool RegistroAlActivar = true;
  std::vector<TColumnaCatalogo> ColumnasLista;
  std::string TituloImpresion;
  std::vector<TColumnaCatalogo> ColumnasImpresion;
  std::string SegundaLineaImpresion;
};

class TCatalogoForm : public QDialog {
  Q_OBJECT

 public:
  ~TCatalogoForm() override;

  // ---- operations (they raise their refusals) ----
  void ArmarConsulta();
  void EjecutarConsulta();
  virtual void Listar();
  virtual void Buscar();
  virtual void Refrescar();
  virtual void Agregar();
  virtual void Guardar();
  virtual void Borrar();
  virtual void Cancelar();
  void Imprimir();
  void Exportar();
  void SQL1Click();
  void HelpBtnClick();
  // Whether the key of the row being inserted exists already (the warning shown then).
  bool VerificarLlaveDuplicada();

  // ---- state ----
  const std::vector<std::string>& SentenciaSQL() const { return sentenciaSQL_; }
  std::uint8_t ModoConsulta() const { return modoConsulta_; }
  bool Agregando() const { return agregando_; }
  static constexpr std::int16_t MinCaracteres = 3;

  // ---- components (owned by the form) ----
  platform::ClientQuery Query;
  platform::MemTable mTable;
  platform::ClientQuery TestQuery;
  platform::ClientQuery Guarda;
  platform::DataSource dsSource;
  platform::DataSource ActiveSource;
  platform::DataSource dsQuery;

  // The print preview of the list (platform::PreviewTable unless set; tests look at the report).
  std::function<void(platform::DataSet&, const platform::GridColumns&,
                     const platform::TableReport&)>
      Previsualizar;

  // ---- controls (owned by the form) ----
  QTabWidget* Paginas = nullptr;  // tsInfo "&Registro", tsLista "&Lista"
  QWidget* tsInfo = nullptr;
  platform::DBGrid* ListdbGrid = nullptr;
  QToolButton* ListBtn = nullptr;
  QToolButton* SearchBtn = nullptr;
  QToolButton* RefreshBtn = nullptr;
  QToolButton* AddBtn = nullptr;
  QToolButton* DelBtn = nullptr;
  QToolButton* PostBtn = nullptr;
  QToolButton* CancelBtn = nullptr;
  platform::DBNavigator* dbNavBtns = nullptr;
  QToolButton* PrintBtn = nullptr;
  QToolButton* ExportBtn = nullptr;
  QToolButton* HelpBtn = nullptr;
  QPushButton* CloseBtn = nullptr;
  QLabel* RzStatusMsg = nullptr;
  QLabel* RzStatusRec = nullptr;
  QLabel* RzDBStateStatus1 = nullptr;

 protected:
  // `def` is borrowed for the form's life.
  TCatalogoForm(TDefDataX& def, TDefinicionCatalogo definicion, QWidget* parent);

  // Builds the controls, the record page (ConstruirRegistro) and the list, and opens the
  // example. Called once by the member's constructor, after its own members exist.
  void Construir();

  // ---- what a member tells ----
  // Builds the boxes of the record page into its layout.
  virtual void ConstruirRegistro(QWidget* pagina, QGridLayout* grid) = 0;
  // Whether the example's key is given, and its condition (without "WHERE ").
  virtual bool LlaveDada() const = 0;
  virtual std::string CondicionLlave() const = 0;
  // The condition of the example's text, already quoted with its "%" (without "WHERE ").
  virtual std::string CondicionTexto(const std::string& citado) const = 0;
  // A new row's values (Query's OnNewRecord).
  virtual void ValoresNuevos(platform::DataSet&) {}
  // Runs in Guardar between the question and the post.
  virtual void AntesDeGuardar() {}
  // Deletes the current row and writes the deletion (Borrar's last step, after the guard).
  virtual void BorrarFila();
  // The record page's key boxes: made read-only when an existing row is edited, writable again
  // by Agregar and (unless a member says otherwise) Cancelar.
  virtual void LlavesAlEditar();
  virtual void LlavesAlAgregar();
  virtual void LlavesAlCancelar();
  // The box that takes the focus on activation and after Agregar.
  virtual QWidget* CajaInicial() const = 0;
  // Called after every change of state (the member's own controls).
  virtual void ControlesMiembro(bool lista) { (void)lista; }
  // Runs after a list statement returned rows (the networks load their localities).
  virtual void TrasConsulta() {}
  // Whether the form's keys act now (off while a control that takes its own keys has the focus).
  virtual bool TeclasActivas() const { return true; }
  // Runs when the form is closing, before the template's close steps; false keeps it open.
  virtual bool AlCerrar() { return true; }
  // Refreshes the member's shared lookup after the form closed.
  virtual void RefrescarCompartidos() {}

  // ---- for members ----
  TDefDataX& Def() const { return def_; }
  const TDefinicionCatalogo& Definicion() const { return definicion_; }
  // A box on the record page, bound to a field of dsSource.
  platform::DBEdit* Caja(QWidget* pagina, const char* campo, bool soloLectura = false);
  // A label of the record page for the box (a DBEdit, or a widget holding one): the label's text
  // names the box's field (see Names above).
  QLabel* Etiqueta(QWidget* pagina, const char* texto, QWidget* caja);
  // The boxes made read-only on an edit; a member adds its key boxes.
  std::vector<platform::DBEdit*> CajasLlave;
  // A button on the main toolbar, before close.
  QToolButton* BotonPrincipal(QStyle::StandardPixmap icon, const char* caption, const char* hint);
  // Runs an action of a button or key: refusals shown, the controls set again.
  void Run(const std::function<void()>& action);
  // Writes Query's change log to the server; a refused row raises the resolve-error text.
  static void Resolver(platform::ClientQuery& query);
  // Closes Query (also one that failed to open); the status panes are cleared and the example
  // opens again, empty.
  void CerrarConsulta();
  // The example's value of a field as a whole number (0 when empty).
  std::int32_t EnteroEjemplo(const char* campo) const;
  std::string TextoEjemplo(const char* campo) const;
  // A text quoted for the statement: quotes doubled, in single quotes.
  static std::string Citar(const std::string& text);
  // Whether the dataset edits or inserts.
  static bool Editando(const platform::DataSet& ds);
  // The check of an operator box when it is left, while the row edits: its IdOperador must be
  // given ("Indique un código válido de Operador.") and among the operators (then NombreOp takes
  // the name); a missing one may be created in the operators editor ("Operador no existente,
  // ¿Crear?"; declined: "Código de Operador no hallado.").
  void ValidarOperador(TCajaLookup& caja);
  // Makes `validar` run whenever the box is left, and on "Guardar" while the box still has the
  // focus (TomarEdicion); a refusal on leaving is shown and the box takes the focus back.
  void ValidarAlSalir(TCajaLookup& caja, std::function<void()> validar);
  // Takes what was typed into the row being edited, raising a refusal, before "Guardar" asks
  // about it: the boxes' pending text, then the check of the box that still has the focus (it
  // has not been left, so ValidarAlSalir has not run). A member with another dataset edited on
  // the form takes that one too.
  virtual void TomarEdicion();
  // Gives the focus to the box once the focus change under way is over (a check of a box being
  // left must not move the focus inside that move).
  static void Enfocar(QWidget* caja);
  // Whether Query (or a member's other dataset) holds changes the server has not taken.
  virtual bool CambiosPendientes() const { return Query.ChangeCount() > 0; }
  // Sets the controls for the state of Query.
  void ActualizarControles();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void ConstruirBarras();
  void ConectarDatos();
  // The memo fields of a dataset show their text.
  static void MostrarMemos(platform::DataSet& ds);
  // The fields of a dataset named by the record page's labels take them as display labels,
  // unless they have one.
  void Etiquetar(platform::DataSet& ds) const;
  // The example's pending edit taken into its row (no post).
  void TomarEjemplo();
  // A key of the form's (pressed or released): true when it acted.
  bool Tecla(QKeyEvent* event);

  TDefDataX& def_;
  TDefinicionCatalogo definicion_;
  std::vector<std::string> sentenciaSQL_;
  std::uint8_t modoConsulta_ = 0;
  bool agregando_ = false;
  bool listaAbierta_ = false;  // a list was opened at least once
  // The server could not be reached at the form's last request (told then); cleared by the next
  // list or write the server takes.
  bool servidorAusente_ = false;
  common::TBarraCatalogo* barraEdicion_ = nullptr;
  QHBoxLayout* barraPrincipal_ = nullptr;
  // The checks of ValidarAlSalir, by box (the boxes are the form's children).
  std::vector<std::pair<TCajaLookup*, std::function<void()>>> validaciones_;
  // The record page's labels: field name and the name the label gives it.
  std::vector<std::pair<std::string, std::string>> etiquetas_;
};

}  // namespace client
