// "Costos del Servicio por Zonas": the service cost report of the current project with each
// interconnection zone on its own page, one row per component (RepCostosServicio.h has the frame
// it shares with the report for the whole network).
#pragma once

#include <cstdint>

#include "client/reports/RepCostosServicio.h"
#include "platform/memtable/MemTable.h"

namespace client {

// "Costos del Servicio por Zonas".
class TRepCostosIXZonasCompForm : public TRepCostosServicioBase {
  Q_OBJECT

 public:
  TRepCostosIXZonasCompForm(TDefDataX& def, TCXData& cx, QWidget* parent = nullptr);
  ~TRepCostosIXZonasCompForm() override;

  // Fills the four columns of kbmZonas for the project.
  void AcumularMinutosZonas(std::int32_t idProyecto);
  void GenerarInforme() override;

  // One row per zone and component, index "idProyecto;idZona;idComponente".
  platform::MemTable kbmCostos;

 protected:
  void AbrirTablas() override;

 private:
  void DefinirInforme();
};

extern TRepCostosIXZonasCompForm* RepCostosIXZonasCompForm;

}  // namespace client
