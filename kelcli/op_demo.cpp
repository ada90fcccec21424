// kelcli demo: the demo scene.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "demo.h"
#include "kel/errors.h"
#include "operations.h"

namespace kel::cli {
namespace {

int RunDemo(const Arguments& args, Context& context) {
  const std::string dir = args.Text("dir");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return kErrOpenFile;
  demo::DemoOptions options;
  options.size = static_cast<int>(args.Integer("size"));
  options.seed = static_cast<uint64_t>(args.Integer("seed"));
  options.progress = context.progress;
  const int code = demo::WriteDemo(dir, options);
  if (code == kOk) {
    std::printf("Escena de demostracion en %s: ESCENA.IMX (TM, 7 bandas), MDT.IMX, CLASES.IMX, PUNTOS.DBV, FOTO1.IMX, FOTO2.IMX, VUELO.FLY\n",
                dir.c_str());
  }
  return code;
}

}  // namespace

std::vector<Operation> DemoOperations() {
  return {
      {"demo", "Escribe la escena de demostracion (imagen TM de 7 bandas, MDT y cubiertas)",
       {{"dir", ParamType::kPath, nullptr, "directorio de salida (se crea si no existe)"},
        {"size", ParamType::kInteger, "1024", "columnas y filas de la escena"},
        {"seed", ParamType::kInteger, "1987", "semilla del generador"}},
       RunDemo},
  };
}

}  // namespace kel::cli
