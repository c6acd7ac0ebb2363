// The import formats by their template code ("PE-LE1", "CX-H1"...), for the imports that run
// without a window (ImportacionLote.h). A format built later is one more line of the table in
// CatalogoFormatos.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/imports/FormatoImportacion.h"

namespace client {

class TDefDataX;

// The format of a template code, made over `def` and the program's cost modules (which must
// exist, see ModulosDeCosto.h); nothing when no format of that code is built yet.
std::optional<TFormatoImportacion> FormatoPorCodigo(const std::string& codigo, TDefDataX& def);

// The codes of the formats that are built, in table order.
std::vector<std::string> CodigosDisponibles();

}  // namespace client
