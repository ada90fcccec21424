#include "operations.h"

#include "kel/text.h"

namespace kel::cli {

long long Arguments::Integer(const std::string& name) const {
  std::int64_t v = 0;
  ParseInt64(values_.at(name), v);
  return v;
}

double Arguments::Real(const std::string& name) const {
  double v = 0;
  ParseReal(values_.at(name), v);
  return v;
}

std::span<const Operation> Operations() {
  static const std::vector<Operation> kOperations = {
      {"info", "Muestra la cabecera de una imagen IMX y comprueba sus archivos de banda",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"}},
       RunInfo},
      {"demo", "Escribe la escena de demostracion (imagen TM de 7 bandas, MDT y cubiertas)",
       {{"dir", ParamType::kPath, nullptr, "directorio de salida (se crea si no existe)"},
        {"size", ParamType::kInteger, "1024", "columnas y filas de la escena"},
        {"seed", ParamType::kInteger, "1987", "semilla del generador"}},
       RunDemo},
  };
  return kOperations;
}

}  // namespace kel::cli
