// The log file of an import wizard: a text file in the program's folder that records, for every
// reading and writing done in one window, the file read, the row counts, the errors found and the
// rows written and rejected.
//
// Its name is the folder, "/", the prefix ("P", "O" for the networks list), the id through the
// mask "@@@" (its last three digits), the format's tag, "_", the stamp "yymmdd_hhmm" of the moment
// the window was made and ".txt": "P012_PELE1_260115_0930.txt". Two windows opened in the same
// minute share the name; the file is opened for appending, so the second adds to the first and
// neither loses a line. Lines are UTF-8, each ended by "\n", and reach the disk as each step
// writes them.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>

namespace client {

class TBitacora {
 public:
  TBitacora() = default;
  ~TBitacora();
  TBitacora(const TBitacora&) = delete;
  TBitacora& operator=(const TBitacora&) = delete;

  // The name of a log file made at `momento`.
  static std::string Nombre(const std::string& carpeta, char prefijo, std::int32_t id,
                            const std::string& etiqueta, const std::tm& momento);

  // Opens (creating when missing) the file for appending; raises std::runtime_error naming the
  // file when it cannot be opened.
  void Abrir(const std::string& nombre);
  void Cerrar();
  bool Abierta() const { return archivo_.is_open(); }
  const std::string& NombreArchivo() const { return nombre_; }

  // Writes one line; nothing when the file is closed. Without `vaciar` the line may wait in the
  // buffer until the next line that is flushed, or the closing.
  void Linea(const std::string& texto, bool vaciar = true);
  // Sends the lines waiting in the buffer to the file.
  void Vaciar();

 private:
  std::ofstream archivo_;
  std::string nombre_;
};

}  // namespace client
