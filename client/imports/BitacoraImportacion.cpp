/*
 * Keeps an import's log in one append-mode text stream: Abrir opens it, Linea writes while it is
 * open, and Cerrar or the destructor ends it.
 */
#include "client/imports/BitacoraImportacion.h"

#include <stdexcept>

#include "common/Util8.h"

namespace client {

TBitacora::~TBitacora() {
  Cerrar();
}

std::string TBitacora::Nombre(const std::string& carpeta, char prefijo, std::int32_t id,
                              const std::string& etiqueta, const std::tm& momento) {
  return carpeta + "/" + prefijo + common::AplicarMascara("@@@", id) + etiqueta + "_" +
         common::FechaHoraArchivo(momento) + ".txt";
}

void TBitacora::Abrir(const std::string& nombre) {
  // Opening a stream that is still open sets its fail bit while is_open stays true, so without
  // this the check below would pass and the later lines would be lost.
  Cerrar();
  archivo_.open(nombre, std::ios::out | std::ios::app | std::ios::binary);
  if (!archivo_.is_open())
    throw std::runtime_error("No se pudo abrir el archivo de registro " + nombre);
  nombre_ = nombre;
}

void TBitacora::Cerrar() {
  if (archivo_.is_open()) archivo_.close();
}

void TBitacora::Linea(const std::string& texto, bool vaciar) {
  if (!archivo_.is_open()) return;
  archivo_ << texto << '\n';
  if (vaciar) archivo_.flush();
}

void TBitacora::Vaciar() {
  if (archivo_.is_open()) archivo_.flush();
}

}  // namespace client
