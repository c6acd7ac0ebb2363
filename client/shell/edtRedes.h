// The networks editor "Redes": the catalogue editor over the table Redes (an operator's network:
// operator, number, description, notes) with the localities that make up each network (RedesDet)
// in a grid below the network's boxes.
//
// The localities of the current network are read into QueryDet whenever the list moves to
// another network (and after a list, an add, a save or a cancel); kbmRedesDet keeps their keys, so
// that a locality is refused a second time ("Localidad ya registrada para esta red") before it
// is posted. Changing a locality puts the network row in edit state: the editor is editing until
// "Guardar" or "Cancelar".
//
// Writing: "Guardar" posts the locality being edited and the network row (the duplicate-key test
// runs before anything is written), then writes the localities and the network in one server
// transaction, so a refused write leaves the server as it was and the edits on screen, ready to
// be written again. "Borrar" deletes the network's localities and the network in one transaction
// too. The operator box checks the operator when it is left and offers to create a missing one
// in the operators editor.
#pragma once

#include "client/shell/CatalogoForm.h"

namespace client {

class TCajaLookup;

class TedtRedesForm : public TCatalogoForm {
  Q_OBJECT

 public:
  // `def` is borrowed for the form's life; while the form lives, edtRedesForm points to it.
  explicit TedtRedesForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TedtRedesForm() override;

  // Shows the editor modally (made when there is none; it is deleted when it closes).
  static void Mostrar(TDefDataX& def);

  void Guardar() override;
  void Cancelar() override;
  void Listar() override;
  void Refrescar() override;
  // Reads the localities of a network into QueryDet and their keys into kbmRedesDet.
  void CargarLocalidades(std::int32_t operador, std::int32_t red);
  // Offers the localities to pick one for the locality row being edited (a new one when none).
  void ElegirLocalidad();

  platform::ClientQuery QueryDet;
  platform::MemTable kbmRedesDet;
  platform::DataSource dsQueryDet;

  TCajaLookup* edtIdOperador = nullptr;
  platform::DBEdit* edtNombreOp = nullptr;
  platform::DBEdit* edtIdRed = nullptr;
  platform::DBEdit* edtDescripcion = nullptr;
  platform::DBEdit* edtObservaciones = nullptr;
  platform::DBGrid* wwDBGrid1 = nullptr;
  QToolButton* LocalidadesBtn = nullptr;

 protected:
  void ConstruirRegistro(QWidget* pagina, QGridLayout* grid) override;
  bool LlaveDada() const override;
  std::string CondicionLlave() const override;
  std::string CondicionTexto(const std::string& citado) const override;
  void BorrarFila() override;
  void LlavesAlEditar() override;
  void LlavesAlAgregar() override;
  void LlavesAlCancelar() override;
  QWidget* CajaInicial() const override;
  void TrasConsulta() override;
  bool TeclasActivas() const override;
  bool AlCerrar() override;
  void RefrescarCompartidos() override;
  bool CambiosPendientes() const override;
  // The locality being edited in the grid, then the network's boxes.
  void TomarEdicion() override;

 private:
  void ConectarDetalle();
  // The network row into edit state, unless it edits or inserts already.
  void EditarRed();
  // Writes the localities and the network in one transaction, then reads the localities of the
  // network the list stands on again.
  void EscribirRedYLocalidades();
  // The key of the current network row (0 for a field left empty).
  std::pair<std::int32_t, std::int32_t> LlaveRed() const;

  std::pair<std::int32_t, std::int32_t> cargada_{-1, -1};  // the network QueryDet holds
  bool escribiendo_ = false;  // a save or a delete runs: no reload, no edit of the network
};

extern TedtRedesForm* edtRedesForm;

}  // namespace client
