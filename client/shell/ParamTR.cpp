// The traffic sheet's rows. Rows 28 to 33 take any value: the ranges written beside rows 34 to
// 39 belong to those rows' own fields.
#include "client/shell/ParamTR.h"

#include "client/shell/FormaModal.h"

namespace client {

// Supplies the content of the traffic sheet, whose behaviour comes from TParamForm. DefinicionTR
// builds the whole definition anew for each sheet, and the constructor passes it to the base,
// which keeps its own copy. The checks travel inside the rows as function objects, so each limit
// is set here beside its field. ParamTRForm is shared by the constructor, the destructor and
// Mostrar, and names the sheet while it lives.
TParamTRForm* ParamTRForm = nullptr;

namespace {

// The row numbers given at the top of the file count from 0: row 28 is
// TiempoPromedioDuracIntentoLlam and row 34 is TrafOrigLECapitalVsResto. A row inserted before
// them shifts those numbers.
TDefinicionHoja DefinicionTR() {
  using E = TParamForm::Edicion;
  using F = TParamForm;
  // A pointer to Fila carries no default argument, which is why rows that take any value end in an
  // explicit {}.
  const auto fila = &TParamForm::Fila;
  // The limits that are tested are the two numbers; texto only goes into the message. Both must be
  // changed together, or the message will announce a range other than the one applied.
  const auto rango = [](double minimo, double maximo, const char* texto) {
    // With 0.6, 1.0 and "[0.6 ... 1.0]", a value of 0.5 is refused with "Valor por fuera de rango
    // [0.6 ... 1.0]", while 0.6 and 1.0 pass. The std::string is needed because two character
    // pointers cannot be joined with +.
    return F::Intervalo(minimo, maximo, std::string("Valor por fuera de rango ") + texto);
  };
  TDefinicionHoja d;
  d.Caption = "Párametros de Tráfico";
  d.SeccionAyuda = "parametros-trafico";
  d.AnchoCaptions = 284;
  d.Procesos = {2};
  // Porcentaje(1) holds the Erlang and probability rows to a fraction: 0.07 passes, 7 is refused.
  // Where both limits are equal, as in 64000 to 64000 or 5 to 5, the row accepts that one value
  // alone, although it is marked as editable.
  d.Filas = {
      fila("PorcTrafLocal", "Porcentaje de Tráfico Local:", E::SoloLectura, F::Porcentaje(100)),
      fila("PorcAbonadosResPorCentral",
           "Porcentaje de Abonados Residenciales por Central:", E::SoloLectura, F::Porcentaje(100)),
      fila("PorcAbonadosComercPorCentral",
           "Porcentaje de Abonados Comerciales por Central:", E::SoloLectura, F::Porcentaje(100)),
      fila("TrafPromPorAbonado", "Tráfico Promedio por Abonado (Erlangs):", E::Si,
           F::Porcentaje(1)),
      fila("TrafPromAbonRes", "Tráfico Promedio Abonado Residencial (Erlangs):", E::Si,
           F::Porcentaje(1)),
      fila("TrafPromAbonNoRes", "Tráfico Promedio Abonado No Residencial (Erlangs):", E::Si,
           F::Porcentaje(1)),
      fila("VelocidadEnlace", "Velocidad de Enlace (bps):", E::Si,
           F::Intervalo(64000, 64000, "Valor no válido. Intervalo de validez es [64000..64000]")),
      fila("MSUporLlamada", "MSU por Llamada:", E::Si,
           F::Intervalo(5, 5, "Valor no válido. Intervalo de validez es [5..5]")),
      fila("LongitudPromedioMensaje", "Longitud Promedio  del Mensaje (bits):", E::Si,
           F::Intervalo(150, 1000, "Valor no válido. Intervalo de validez es [150..1000]")),
      fila("PorcUsoEnlaceSenalizacion7",
           "Porcentaje de Uso de Enlace Señalización 7:", E::SoloLectura, F::Porcentaje(100)),
      fila("PorcLineasServicioANumLineasEq", "Porcentaje de Líneas en Servicio a No. Líneas Equiv:",
           E::SoloLectura, F::Porcentaje(100)),
      fila("PorcTrafCursadoEnHoraPico",
           "Porcentaje de Tráfico Cursado en Hora Pico:", E::SoloLectura, F::Porcentaje(100)),
      fila("ProbabilidadPerdida", "Probabilidad de Pérdida:", E::Si, F::Porcentaje(1)),
      fila("DuracPromUnaLlamada", "Duración Promedio de una Llamada (Segundos):", E::Si, {}),
      fila("PorcIntentosLlamadaExitosos", "Porcentaje de Intentos Llamada Exitosos:", E::Si, {}),
      fila("DuracPromUnaLlamadaTasada",
           "Duración Promedio de una Llamada Tasada (Segundos):", E::Si, {}),
      fila("NumPromImpulsosTasacionPorLlam",
           "Número Promedio de Impulsos Tasación por Llamada:", E::SoloLectura, {}),
      fila("NumPromMinPorImpulsoTasacion",
           "Número Promedio de Minutos por Impulso Tasación:", E::SoloLectura, {}),
      fila("NumMinUnImpulsoTasacionYSig",
           "Número Mínimo un Impulso Tasación y Siguiente:", E::SoloLectura, {}),
      fila("Alfa1", "Alfa1:", E::Si, {}),
      fila("Alfa2", "Alfa2:", E::Si, {}),
      fila("Alfa3", "Alfa3:", E::Si, {}),
      fila("Beta1", "Beta1:", E::Si, {}),
      fila("Beta2", "Beta2:", E::Si, {}),
      fila("Beta3", "Beta3:", E::Si, {}),
      fila("UmbralRutaD", "Umbral Ruta D:", E::Si, {}),
      fila("UmbralRutaH", "Umbral Ruta H:", E::Si, {}),
      fila("VelocidadCanal", "Velocidad del Canal:", E::Si, {}),
      fila("TiempoPromedioDuracIntentoLlam", "Tiempo PromedioDuración Intento Llamada:", E::Si, {}),
      fila("PerdidaRutasDirectasFinales", "Pérdida Rutas Directas Finales:", E::Si, {}),
      fila("PerdidaRutasDirectasNoFinales", "Pérdida Rutas Directas No Finales:", E::Si, {}),
      fila("PerdidaRutasH", "Pérdida Rutas H:", E::Si, {}),
      fila("NumMensajesSenalPorIntento", "No. Mensajes Señalización por intento llamada:", E::Si,
           {}),
      fila("EficienciaMaximaEnlaceSenal", "Eficiencia Máxima Enlace Señalización:", E::Si, {}),
      fila("TrafOrigLECapitalVsResto", "Tráfico originado de LE, Capital .vs. resto:", E::Si,
           rango(0.6, 1.0, "[0.6 ... 1.0]")),
      fila("UmbralTrafLEPorAbon", "Umbral de Tráfico  de LE por abonado:", E::Si,
           rango(0.001, 0.005, "[0.001 ... 0.005]")),
      fila("Alfa1_fm", "Alfa1 fm", E::Si, rango(0.8, 1.2, "[0.8 ... 1.2]")),
      fila("Alfa3_fm", "Alfa3 fm", E::Si, rango(0.8, 1.2, "[0.8 ... 1.2]")),
      fila("Beta1_fm", "Beta1 fm", E::Si, rango(0.8, 1.0, "[0.8 ... 1.0]")),
      fila("Beta3_fm", "Beta3 fm", E::Si, rango(0.9, 1.0, "[0.9 .. 1.0]")),
      fila("tope_trh1_a", "Tope trh1 a", E::Si, rango(0.025, 0.025, "[0.025 .. 0.025]")),
      fila("tope_trh1_b", "Tope trh1 b", E::Si, rango(0.010, 0.030, "[0.010 .. 0.030]")),
      fila("tope_trh2_a", "Tope trh2 a", E::Si, rango(0.015, 0.035, "[0.015 .. 0.035]")),
      fila("tope_trh2_b", "Tope  trh2 b", E::Si, rango(0.1, 0.1, "[0.100 .. 0.100]")),
  };
  return d;
}

}  // namespace

TParamTRForm::TParamTRForm(TDefDataX& def, QWidget* parent)
    : TParamForm(def, DefinicionTR(), parent) {
  // Runs after the base is built, so if the base constructor throws, the pointer keeps its former
  // value.
  ParamTRForm = this;
}

TParamTRForm::~TParamTRForm() {
  // The test keeps the destruction of an older sheet from wiping out the pointer to a newer one.
  if (ParamTRForm == this) ParamTRForm = nullptr;
}

void TParamTRForm::Mostrar(TDefDataX& def) {
  // The sheet is made without a Qt parent, so no other window deletes it; its life ends with its
  // closing.
  MostrarModal(ParamTRForm, [&def] { return new TParamTRForm(def); });
}

}  // namespace client
