// A catalogue of the outside-plant costing for the cores' tests: Espec rows, prices and sizing
// tables held in maps, each lookup taking the smallest scale at or above the value asked (0 or ""
// when none), and the arguments asked recorded; and the amounts of the cores' results as doubles.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/model/core/outside_plant/CosteoPE.h"
#include "client/model/core/shared/Aritmetica.h"

namespace test {

// An amount as a double; -1 for an empty column.
inline double D(const platform::Currency& c) {
  return c.ToDouble();
}
inline double D(const client::TFilaPE::Moneda& c) {
  return c ? c->ToDouble() : -1;
}

class TCatalogoPrueba : public client::TCatalogoPE {
 public:
  std::map<std::int32_t, client::TEspecPE> Especificaciones;
  std::map<std::string, std::map<long double, double>> Precios;  // item: scale -> price
  std::map<long double, double> Bastidores;
  std::map<std::int64_t, std::int64_t> Ductos;
  std::map<std::int64_t, double> Anchos;
  std::map<std::int64_t, std::string> Camaras;
  std::map<std::string, std::map<long double, double>> Tipificaciones;  // "S1": scale -> value
  std::vector<std::int64_t> DuctosPedidos, CamarasPedidas;

  const client::TEspecPE* Especificacion(std::int32_t tipo) override {
    const auto it = Especificaciones.find(tipo);
    return it == Especificaciones.end() ? nullptr : &it->second;
  }
  platform::Currency Precio(const std::string& item, long double escala) override {
    if (item.empty()) return {};
    const auto it = Precios.find(item);
    return it == Precios.end() ? platform::Currency{}
                               : client::AMoneda(Menor(it->second, escala, 0.0));
  }
  double TamanoBastidor(long double escala) override { return Menor(Bastidores, escala, 0.0); }
  std::int64_t CantidadDuctos(std::int64_t n) override {
    DuctosPedidos.push_back(n);
    return Menor(Ductos, n, std::int64_t{0});
  }
  double AnchoRepavimento(std::int64_t n) override { return Menor(Anchos, n, 0.0); }
  std::string ItemCamara(std::int64_t escala) override {
    CamarasPedidas.push_back(escala);
    return Menor(Camaras, escala, std::string());
  }
  double Tipificacion(const std::string& tipoRed, std::int32_t tipoRedPE,
                      long double escala) override {
    const auto it = Tipificaciones.find(tipoRed + std::to_string(tipoRedPE));
    return it == Tipificaciones.end() ? 0.0 : Menor(it->second, escala, 0.0);
  }

 private:
  template <typename Clave, typename Valor, typename Pedido>
  static Valor Menor(const std::map<Clave, Valor>& tabla, Pedido pedido, Valor ninguno) {
    const auto it = tabla.lower_bound(static_cast<Clave>(pedido));
    return it == tabla.end() ? ninguno : it->second;
  }
};

}  // namespace test
