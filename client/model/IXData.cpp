// The interconnection module: the datasets of the interconnection levels.
#include "client/model/IXData.h"

#include "client/model/ConsultasModelo.h"
#include "client/shell/DefDataX.h"

namespace client {

TIXData* IXData = nullptr;

TIXData::TIXData(TDefDataX& def) : def_(def) {
  DefinirConsultaModelo(def, NivelesIX, "NivelesIX",
                        "select * from NivelesIX where idProyecto=:idProyecto", "NivelesIX",
                        "idProyecto;idCentralIX;idCentral");
  NivelesIX.AddIndex("PorNivel", "idProyecto;idCentralIX;idCentral");
  NivelesIX.SetIndexName("PorNivel");
  DefinirConsultaModelo(def, qryBlanqNivelesIX, "qryBlanqNivelesIX",
                        "delete from NivelesIX where idProyecto=:idProyecto");
  // Must follow both definitions, whose SQL text introduces the idProyecto parameter.
  NivelesIX.ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  qryBlanqNivelesIX.ParamByName("idProyecto").SetDataType(platform::FieldType::Integer);
  IXData = this;
}

TIXData::~TIXData() {
  // An instance that is no longer the published one must not clear the pointer of its successor.
  if (IXData == this) IXData = nullptr;
  // Both queries are released while they still exist: members are destroyed only after this body
  // ends. The shared data module must therefore still be alive here.
  def_.Soltar(NivelesIX);
  def_.Soltar(qryBlanqNivelesIX);
}

}  // namespace client
