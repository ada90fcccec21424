// kelcli operations on band transforms: principal components and the tasseled cap.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kel/image.h"
#include "kel/text.h"
#include "kel/transform.h"
#include "operations.h"

namespace kel::cli {
namespace {

int RunComponents(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // m is used twice: ComPrin receives it, and it decides which listed components are marked as not
  // written.
  const int m = static_cast<int>(args.Integer("m"));
  if (const int code = ComPrin(img.get(), m, args.Text("out").c_str())) return code;
  // The share of the total variance that each component carries.
  const int n = img->cab->band_count;
  double total = 0;
  // Eigenvalues are indexed from 1 to band_count. They are read only after ComPrin returns kOk.
  for (int i = 1; i <= n; ++i) total += img->eigenvalues[i];
  std::printf("Componente   Autovalor   Varianza (%%)  Acumulada (%%)\n");
  double running = 0;
  for (int i = 1; i <= n; ++i) {
    // A total of zero or less gives 0 percent shares instead of dividing. For example, eigenvalues
    // 6, 3 and 1 give a total of 10, shares of 60, 30 and 10, and running totals of 60, 90 and
    // 100.
    const double share = total > 0 ? 100.0 * img->eigenvalues[i] / total : 0.0;
    running += share;
    std::printf("%s", FormatC("%10d %11.3f %14.2f %14.2f%s\n", i, img->eigenvalues[i], share,
                              running, i <= m ? "" : "   (no escrita)").c_str());
  }
  std::printf("Pesos (columna i: componente i; fila j: banda j)\n");
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      // The eigenvectors are one flat array with stride kBandSlots per row. Row j is band j and
      // column i is component i, both counted from 1.
      std::printf("%s", FormatC(" %8.4f", img->eigenvectors[j * kBandSlots + i]).c_str());
    }
    std::printf("\n");
  }
  return kOk;
}

int RunTasseledCap(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // The band legend is printed only when TassCap succeeds.
  if (const int code = TassCap(img.get(), args.Text("out").c_str())) return code;
  std::printf("Bandas: 1 brillo, 2 verdor, 3 humedad\n");
  return kOk;
}

}  // namespace

std::vector<Operation> TransformOperations() {
  return {
      {"componentes", "Componentes principales de una imagen BYTE (bandas escaladas a bytes)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"m", ParamType::kInteger, nullptr, "numero de componentes (2 .. bandas)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"}},
       RunComponents},
      {"tasscap", "Tasseled cap de una imagen TM o TM6: brillo, verdor y humedad",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"}},
       RunTasseledCap},
  };
}

}  // namespace kel::cli
