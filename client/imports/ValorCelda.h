// How one workbook cell becomes the value of its staging field, and the checks that keep a value
// that does not fit its field out of the staging tables, and so out of every write: a text where
// a number is due, a number beyond its field's range, a negative number where the column's
// meaning has none, a text longer than its field. Nothing is cut or coerced here: a value either
// fits its field as it is, or comes back without a value and with the reason, in Spanish, for
// the error of its row. The datasets never see a value they would refuse or cut, and a row never
// names a key its cells did not give.
//
// Pure functions of their arguments; no Qt, no server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/imports/FormatoImportacion.h"
#include "platform/dataset/Value.h"

namespace client {

// A cell read for its field: the value, or (Falla not empty, Valor NULL) why there is none.
struct TValorCelda {
  platform::Value Valor;
  std::string Falla;  // "el valor ABC no es un número."; the cell's place goes before it
};

// A number in the plain form the workbook reader writes and a person types: an optional sign,
// digits, and at most one decimal separator (`separador`) among them; nothing else, no blanks.
std::optional<long double> LeerNumero(std::string_view texto, std::string_view separador);

// The value of the cell's text (already trimmed and upper-cased) for the field, converted as
// the column says. An empty text is 0 for a number. `negativo`: whether a negative number may
// stand (the column's meaning allows one, or the format reports it with a message of its own).
TValorCelda ConvertirCelda(const std::string& texto, const TCampoOrig& campo,
                           TConversion conversion, bool negativo, std::string_view separador);

// Why a value the format computed does not fit its field (empty when it fits): an integer beyond
// the type's range, a float that is not finite, a currency beyond its range, a text longer than
// the field.
std::string FallaDeCampo(const platform::Value& valor, const TCampoOrig& campo);

// The place of a cell, before its message: "Hoja PE-LE1, fila 12, columna Capacidad: ".
std::string LugarCelda(const std::string& hoja, int fila, const std::string& columna);

// The letters of a column number: 1 is "A", 27 "AA".
std::string LetrasColumna(int columna);

// A cell's text as a message shows it: whole up to 30 characters; a longer number in the form
// "1e+300" (with the separator), a longer text by its first 30 characters and "...".
std::string TextoParaMensaje(const std::string& texto, std::string_view separador);

}  // namespace client
