// The three network cost reports of the current project: the investment of InfoCAPEX by
// component ("Costo de Red por Componentes", with a pie chart of it on the form), by component
// and subcomponent ("Costo de Red por Subcomponentes") or line by line ("Costos de Red por
// Elemento"), followed by the operating costs of InfoOPEX, with the annual payment, the cost per
// line and each row's share of the network's totals (InformesCosto.h computes the rows).
//
// The three read the same rows: every InfoCAPEX row of the project with an investment and every
// InfoOPEX row with an annual value, whether or not their catalogues name them (a missing name
// prints empty), so their totals agree.
#pragma once

#include <string>

#include "client/reports/InformesCosto.h"
#include "client/reports/RepCostosForm.h"
#include "platform/memtable/MemTable.h"
#include "platform/net/ClientQuery.h"

namespace platform {
class PieChart;
}

namespace client {

// The statements of the network reports (parameter idProyecto).
extern const char* const kSqlInversionRed;
extern const char* const kSqlOperacionRed;

class TRepCostosRedForm : public TRepCostosForm {
  Q_OBJECT

 public:
  ~TRepCostosRedForm() override;

  // Builds CostosRed (and, by component, CostosRedCapex) for the current project.
  void GenerarInforme() override;

  TDetalleRed Detalle() const { return detalle_; }
  // The subscriber count of the parameter block (by component).
  std::int64_t Abonados() const { return abonados_; }

  platform::ClientQuery qryInfoCA, qryInfoOpex;
  platform::MemTable CostosRed;

 protected:
  TRepCostosRedForm(TDefDataX& def, TDetalleRed detalle, const std::string& caption,
                    const std::string& confirmacion, const std::string& titulo,
                    const std::string& subtitulo, QWidget* parent);
  void AbrirTablas() override;
  // Stages the rows; by component also the investment rows and the chart.
  virtual void Volcar(const TInformeRed& informe);

  std::int64_t abonados_ = 0;

 private:
  void DefinirInforme(const std::string& titulo, const std::string& subtitulo);

  TDetalleRed detalle_;
};

// "Costo de Red por Componentes".
class TRepCostosRedCompForm : public TRepCostosRedForm {
  Q_OBJECT

 public:
  explicit TRepCostosRedCompForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TRepCostosRedCompForm() override;

  platform::MemTable CostosRedCapex;
  platform::PieChart* DBChart1 = nullptr;

 protected:
  void AbrirTablas() override;
  void Volcar(const TInformeRed& informe) override;
};

// "Costo de Red por Subcomponentes".
class TRepCostosRedSubcForm : public TRepCostosRedForm {
  Q_OBJECT

 public:
  explicit TRepCostosRedSubcForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TRepCostosRedSubcForm() override;
};

// "Costos de Red por Elemento".
class TRepCostosRedElemForm : public TRepCostosRedForm {
  Q_OBJECT

 public:
  explicit TRepCostosRedElemForm(TDefDataX& def, QWidget* parent = nullptr);
  ~TRepCostosRedElemForm() override;
};

// The forms while they live (nullptr otherwise).
extern TRepCostosRedCompForm* RepCostosRedCompForm;
extern TRepCostosRedSubcForm* RepCostosRedSubcForm;
extern TRepCostosRedElemForm* RepCostosRedElemForm;

}  // namespace client
