// The transmission module's datasets and processes 4 and 5 around their pure cores.
#include "client/model/TXData.h"

#include "client/model/ConsultasModelo.h"
#include "client/shell/DefDataX.h"

namespace client {

TTXData* TXData = nullptr;

namespace {

constexpr const char* kClavesRepetidoras = "idProyecto;idRepetidora";
constexpr const char* kClavesEnlaces = "idProyecto;idEnlace";

void Cerrar(platform::ClientQuery& q) {
  // Closing a dataset that was not opened, or closing it twice, does nothing.
  if (q.Active()) q.Close();
}

}  // namespace

TTXData::TTXData(TDefDataX& def) : def_(def) {
  DefinirConsultaModelo(def, Repetidoras, "Repetidoras",
                        "select * from repetidoras where idProyecto=:idProyecto", "Repetidoras",
                        kClavesRepetidoras);
  // The index is named after its own fields, so one constant both creates it and makes it current.
  Repetidoras.AddIndex(kClavesRepetidoras, kClavesRepetidoras);
  Repetidoras.SetIndexName(kClavesRepetidoras);
  DefinirConsultaModelo(def, Enlaces, "Enlaces",
                        "select * from enlaces where idProyecto=:idProyecto", "Enlaces",
                        kClavesEnlaces);
  // Each field list doubles as its index name, so an index is selected by the fields it sorts on.
  for (const char* campos :
       {kClavesEnlaces, "idNodoOrigen", "idNodoCorresponsal", "idLocalidadDestino"})
    Enlaces.AddIndex(campos, campos);
  Enlaces.SetIndexName(kClavesEnlaces);
  TXData = this;
}

TTXData::~TTXData() {
  // The pointer is cleared only while it still leads here, so a module made later stays
  // registered.
  if (TXData == this) TXData = nullptr;
  // The datasets are members and outlive this body, so they are still whole when the shared module
  // releases them.
  for (platform::ClientQuery* q : {&Repetidoras, &Enlaces}) def_.Soltar(*q);
}

void TTXData::AbrirRepetidoras(std::int32_t idProyecto) {
  AbrirConProyecto(Repetidoras, idProyecto);
}

void TTXData::AbrirEnlaces(std::int32_t idProyecto) {
  AbrirConProyecto(Enlaces, idProyecto);
}

void TTXData::CerrarRepetidoras() {
  Cerrar(Repetidoras);
}

void TTXData::CerrarEnlaces() {
  Cerrar(Enlaces);
}

}  // namespace client
