// The two service cost reports of the current project, over the interconnection costs of
// infoCOSTOSZONAS: "Costos del Servicio por Zonas" (RepCostosZonas.h, each zone on its own page,
// one row per component) and "Costos del Servicio por Componentes" (here, one row per component
// for the whole network). Each cost is split into its extended-local part (LE) and its
// interconnection part (IX); the minutes of the project's minutes matrix and the trunk E1 of the
// exclusive interconnection rows give the IX cost per minute and per E1 (InformesCosto.h computes
// them). This header holds the frame of the two and their statements.
//
// The zones are those of the switching module's kbmZonas when the form is made; the network of
// the service report is the project's own operator and network.
#pragma once

#include <string>

#include "client/reports/InformesCosto.h"
#include "client/reports/RepCostosForm.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace client {

class TCXData;

// The statements of the service reports (parameter idProyecto; TipoCosto for the first).
extern const char* const kSqlCostosZonasTipo;
extern const char* const kSqlCostosPorZona;
extern const char* const kSqlCostosPorSubcomponente;

class TRepCostosServicioBase : public TRepCostosForm {
  Q_OBJECT

 public:
  ~TRepCostosServicioBase() override;

  // The form's copy of the zones, with CantMinutos, CantMinutosIX, Capacidad and CapacidadIX.
  platform::MemTable kbmZonas;
  platform::MemTable kbmTotaLesZona;
  platform::ClientQuery infoCOSTOSZONAS, qryCostos;
  // The project's minutes matrix (infoMIN), in the order of its node pairs.
  platform::ClientQuery qryInfoMIN;

 protected:
  TRepCostosServicioBase(TDefDataX& def, TCXData& cx, const std::string& caption,
                         const std::string& confirmacion, const char* sqlCostos, QWidget* parent);
  void closeEvent(QCloseEvent* event) override;
  // The network's costs, the minutes of process 2 and the interconnection costs of process 9.
  std::vector<int> ProcesosRequeridos() const override { return {1, 2, 3, 4, 5, 6, 8, 9}; }

  // The minutes of the project's matrix and its exclusive rows' E1.
  std::vector<TMinutosPar> LeerMinutos(std::int32_t proyecto);
  std::vector<TCapacidadIX> LeerCapacidades(std::int32_t proyecto);
  // The zone of an exchange of Centrales (nothing for an exchange it lacks).
  TZonaDeCentral ZonaDeCentral();
  // The cost rows of qryCostos for the project.
  std::vector<TCostoZona> LeerCostos(std::int32_t proyecto);

  TCXData& cx_;
};

// "Costos del Servicio por Componentes".
class TRepCostosServicioCompForm : public TRepCostosServicioBase {
  Q_OBJECT

 public:
  TRepCostosServicioCompForm(TDefDataX& def, TCXData& cx, QWidget* parent = nullptr);
  ~TRepCostosServicioCompForm() override;

  // Fills the four columns of the network's kbmZonas row for the project.
  void AcumularMinutosRed(std::int32_t idProyecto);
  void GenerarInforme() override;

  // One row per component, index "idProyecto;idComponente".
  platform::MemTable Datos;

 protected:
  void AbrirTablas() override;

 private:
  void DefinirInforme();
  // The project's operator and network (from its row of the shared projects query).
  std::pair<std::int32_t, std::int32_t> RedDelProyecto(std::int32_t idProyecto);
};

extern TRepCostosServicioCompForm* RepCostosServicioCompForm;

}  // namespace client
