// kelcli demostracion: the demo scene.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "demo.h"
#include "kel/errors.h"
#include "operations.h"

namespace kel::cli {
namespace {

// The directory and any missing parents are created first. An existing directory leaves ec clear,
// while a real failure returns kErrOpenFile with the system's message.
int RunDemo(const Arguments& args, Context& context) {
  const std::string dir = args.Text("dir");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    SetErrorDetail("no se puede crear el directorio \"" + dir + "\": " + ec.message());
    return kErrOpenFile;
  }
  demo::DemoOptions options;
  options.size = static_cast<int>(args.Integer("size"));
  // The same size and seed are passed into the options each run.
  options.seed = static_cast<uint64_t>(args.Integer("seed"));
  options.progress = context.progress;
  const int code = demo::WriteDemo(dir, options);
  // The message is printed only on success; otherwise only WriteDemo's code is returned.
  if (code == kOk) std::printf("Escena de demostracion en %s\n", dir.c_str());
  return code;
}

}  // namespace

std::vector<Operation> DemoOperations() {
  return {
      {"demostracion", "Escribe la escena de demostracion (imagen TM, MDT, cubiertas, puntos, fotogramas)",
       {{"dir", ParamType::kPath, nullptr, "directorio de salida (se crea si no existe)"},
        {"size", ParamType::kInteger, "1024", "columnas y filas de la escena"},
        {"seed", ParamType::kInteger, "1987", "semilla del generador"}},
       RunDemo},
  };
}

}  // namespace kel::cli
