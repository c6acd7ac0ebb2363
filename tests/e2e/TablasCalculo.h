// The global calculation's result tables as the end-to-end tests compare them: the tables it
// writes, and any query's rows as CSV text (a header line, then the rows sorted; floats with 12
// significant digits, currency as the server gives it; date, time and BLOB columns left out).
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/DefDataX.h"
#include "platform/dataset/Field.h"

namespace e2e_test {

// The tables the global calculation writes, by process (the always-first steps, 0 to 9, the
// network totals), and the tables of the imports that process 2 rewrites.
inline const std::vector<std::string> kTablas = {
    // always first
    "RelacCentrales",
    // 0: network preparation
    "InfoPRIM", "InfoPRIM_A", "InfoDIR", "InfoDIR_A", "InfoSEC", "InfoSEC_A", "InfoSEC_B",
    "InfoSEC_C", "CantArmarios", "CantCajas",
    // 1: outside-plant costs
    "InfoPE", "InfoAEREA", "InfoCAJAS", "InfoACO", "InfoABO",
    // network totals
    "InfoRED", "InfoREDproy",
    // 2: traffic and minutes
    "Trafico", "Enrutamiento", "InfoMPP", "InfoMT", "InfoME", "InfoMEX", "InfoPORCIX", "InfoVZ",
    "InfoCIRC", "InfoE1", "InfoE1IX", "InfoTRCX", "InfoMIN", "InfoMTMIN", "InfoMEMIN", "InfoMEXMIN",
    // 3: switching
    "InfoCX",
    // 4 and 5: transmission
    "InfoTX", "InfoAnillos", "InfoAnillosDet", "InfoTRAYECTOS", "InfoCAMINOS", "InfoENLACES",
    "InfoNODOS", "InfoSENAL",
    // 6: management
    "InfoGE", "InfoSIG",
    // 7: investment totals and support
    "InfoSOPORTE",
    // 8: CAPEX and OPEX
    "InfoCAPEX", "InfoOPEX",
    // 9: interconnection costs
    "InfoCOSTOSZONAS",
    // the cost ledger every costing process writes
    "InfoELEM"};

inline std::string Celda(const platform::Field& f) {
  if (f.IsNull()) return "";
  std::string texto;
  if (f.DataType() == platform::FieldType::Float) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12g", f.AsFloat());
    texto = buffer;
    if (texto == "-0") texto = "0";
  } else {
    texto = f.AsString();
  }
  if (texto.find_first_of(",\"\n") == std::string::npos) return texto;
  std::string citado = "\"";
  for (char c : texto) citado += c == '"' ? std::string("\"\"") : std::string(1, c);
  return citado + "\"";
}

inline bool Excluida(platform::FieldType t) {
  using platform::FieldType;
  return t == FieldType::Date || t == FieldType::Time || t == FieldType::DateTime ||
         t == FieldType::Blob || t == FieldType::Memo || t == FieldType::Graphic ||
         t == FieldType::FmtMemo || t == FieldType::Bytes || t == FieldType::VarBytes;
}

inline std::string LeerArchivo(const std::string& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of `sql` on the server of `def` as CSV text; the columns named in `sin` are left out
// too.
inline std::string ConsultaCsv(client::TDefDataX& def, const std::string& sql,
                               const std::set<std::string>& sin = {}) {
  platform::ClientQuery q;
  client::DefinirConsulta(def, q, "qryE2E", sql);
  q.Open();
  std::vector<int> columnas;
  std::string cabecera;
  for (int i = 0; i < q.FieldCount(); ++i) {
    if (Excluida(q.Fields(i).DataType()) || sin.count(q.Fields(i).FieldName())) continue;
    columnas.push_back(i);
    cabecera += (cabecera.empty() ? "" : ",") + q.Fields(i).FieldName();
  }
  std::vector<std::string> filas;
  for (q.First(); !q.Eof(); q.Next()) {
    std::string fila;
    for (std::size_t c = 0; c < columnas.size(); ++c)
      fila += (c ? "," : "") + Celda(q.Fields(columnas[c]));
    filas.push_back(std::move(fila));
  }
  q.Close();
  def.Soltar(q);
  std::sort(filas.begin(), filas.end());
  std::string texto = cabecera + "\n";
  for (const std::string& f : filas) texto += f + "\n";
  return texto;
}

}  // namespace e2e_test
