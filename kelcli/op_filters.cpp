// kelcli operations on spatial filters: convolution with a mask file or a named mask,
// median, sigma and standard-deviation filters, and the terrain bands of a height band.
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/filters.h"
#include "kel/image.h"
#include "operations.h"

namespace kel::cli {
namespace {

// A mask file named without a directory is in the current one.
std::string WithDirectory(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos ? "./" + name : name;
}

int Band(const Arguments& args) { return static_cast<int>(args.Integer("band")); }
int Side(const Arguments& args) { return static_cast<int>(args.Integer("lado")); }

// The mask: one of the filter dialog's names, else a mask file.
int RunConvolution(const Arguments& args, Context& context) {
  MaskRecord mask{};
  const std::string name = args.Text("mask");
  if (!NamedMask(name, mask)) {
    // A word that is neither a named mask nor a file is most likely a misspelt name.
    if (const int code = ReadMaskFile(WithDirectory(name), mask)) {
      const std::string detail = TakeErrorDetail();
      if (code == kErrOpenFile) {
        SetErrorDetail("no existe el archivo de mascara \"" + name +
                       "\" (mascaras con nombre: media, grad, gradx, grady, laplaciano)");
      } else {
        SetErrorDetail("archivo de mascara \"" + name + "\"" + (detail.empty() ? "" : ": " + detail));
      }
      return code;
    }
  }
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  return Convoluciona(img.get(), mask, Band(args), args.Text("out").c_str());
}

template <int (*Filter)(ImgRecord*, int, int, const char*)>
int RunWindowFilter(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  return Filter(img.get(), Band(args), Side(args), args.Text("out").c_str());
}

template <int kBand>
int RunTerrain(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  if (kBand == 0) return FPendOri(img.get(), Band(args), args.Text("out").c_str());
  const int which[] = {kBand};
  return TerrainBands(*img, Band(args), args.Text("out").c_str(), which);
}

constexpr Parameter kHeader{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"};
constexpr Parameter kBandParam{"band", ParamType::kInteger, nullptr, "banda"};
constexpr Parameter kOut{"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"};
constexpr Parameter kSide{"lado", ParamType::kInteger, "3", "lado de la ventana"};

}  // namespace

std::vector<Operation> FilterOperations() {
  return {
      {"filtro", "Convolucion de una banda con una mascara (archivo o media, grad, gradx, grady, laplaciano)",
       {kHeader, kBandParam,
        {"mask", ParamType::kText, nullptr, "nombre de mascara o archivo: lado n, y n filas de n enteros"},
        kOut},
       RunConvolution},
      {"mediana", "Filtro de mediana de una banda (lado 1..10)",
       {kHeader, kBandParam, kOut, kSide}, RunWindowFilter<FMediana>},
      {"sigma", "Filtro sigma: media de la ventana a menos de dos desviaciones del pixel",
       {kHeader, kBandParam, kOut, kSide}, RunWindowFilter<FSigma>},
      {"destip", "Desviacion tipica de la ventana de cada pixel",
       {kHeader, kBandParam, kOut, kSide}, RunWindowFilter<FDestip>},
      {"pendiente", "Pendiente en grados de una banda de alturas",
       {kHeader, kBandParam, kOut}, RunTerrain<1>},
      {"orientacion", "Orientacion en grados (0 este, 90 sur, 180 oeste, 270 norte) de una banda de alturas",
       {kHeader, kBandParam, kOut}, RunTerrain<2>},
      {"sombreado", "Sombreado (0..1) de una banda de alturas",
       {kHeader, kBandParam, kOut}, RunTerrain<3>},
      {"pendori", "Pendiente, orientacion, sombreado y radios de curvatura (seis bandas)",
       {kHeader, kBandParam, kOut}, RunTerrain<0>},
  };
}

}  // namespace kel::cli
