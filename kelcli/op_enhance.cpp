// kelcli operations on radiometric enhancement and palettes: linear stretch,
// equalisation, colour composite, palette images to grey levels or to another palette.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kel/enhance.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/stats.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Input ends of a stretch: given, the band's minimum and maximum ("auto"), or the mean
// minus and plus k deviations (--desv k).
int RunStretch(const Arguments& args, Context& context) {
  // Band statistics are computed only when some end needs them. Two numeric ends with desv 0 skip
  // CalVar and the band check.
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const int band = static_cast<int>(args.Integer("band"));
  const double k = args.Real("desv");
  const std::string low_text = args.Text("min"), high_text = args.Text("max");
  double low = 0, high = 0;
  if (k > 0 || low_text == "auto" || high_text == "auto") {
    if (band < 1 || band > img->cab->band_count) return kErrBandRange;
    // CalVar fills the per-band mean, deviation, minimum and maximum that are read below by band
    // number.
    if (const int code = CalVar(img.get())) return code;
    // For example, mean 100, deviation 20 and k=2 give an input of 60..140. With k=0 the band's
    // minimum and maximum are used.
    low = k > 0 ? img->mean[band] - k * img->std_dev[band] : img->minimum[band];
    high = k > 0 ? img->mean[band] + k * img->std_dev[band] : img->maximum[band];
  }
  // A numeric end replaces the computed value, so an explicit --min or --max wins even with
  // --desv. "auto" keeps what was computed.
  if ((low_text != "auto" && !ParseReal(low_text, low)) ||
      (high_text != "auto" && !ParseReal(high_text, high))) {
    SetErrorDetail("--min y --max: un numero o auto");
    return kErrBadParameters;
  }
  std::printf("%s", FormatC("Entrada %.3f .. %.3f -> salida %.3f .. %.3f\n", low, high,
                            args.Real("salmin"), args.Real("salmax")).c_str());
  // The ends are narrowed to float for TrLineal after being printed at full precision.
  return TrLineal(img.get(), band, static_cast<float>(low), static_cast<float>(high),
                  static_cast<float>(args.Real("salmin")), static_cast<float>(args.Real("salmax")),
                  args.Text("out").c_str());
}

int RunEqualise(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  return Ecualiz(img.get(), static_cast<int>(args.Integer("band")), args.Text("out").c_str());
}

int RunComposite(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // A band number of 0 leaves that colour channel empty.
  return CompColor(img.get(), static_cast<int>(args.Integer("r")), static_cast<int>(args.Integer("g")),
                   static_cast<int>(args.Integer("b")), args.Text("out").c_str());
}

int RunGrey(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  return ImgpalToImggris(img.get(), args.Text("out").c_str());
}

int RunRepalette(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // The destination palette file holds 768 bytes.
  return ImgpalToImgpal(img.get(), args.Text("out").c_str(), args.Text("palette").c_str());
}

// Shared by every enhance operation; nullptr means the operation has no default for the path.
constexpr Parameter kHeader{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"};
constexpr Parameter kOut{"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"};

}  // namespace

std::vector<Operation> EnhanceOperations() {
  return {
      {"lineal", "Realce lineal de una banda a una imagen BYTE",
       {kHeader,
        {"band", ParamType::kInteger, nullptr, "banda"},
        kOut,
        {"min", ParamType::kText, "auto", "valor de entrada que va a salmin (auto: minimo)"},
        {"max", ParamType::kText, "auto", "valor de entrada que va a salmax (auto: maximo)"},
        {"desv", ParamType::kReal, "0", "k > 0: entrada media - k desv .. media + k desv"},
        {"salmin", ParamType::kReal, "0", "salida del extremo inferior"},
        {"salmax", ParamType::kReal, "255", "salida del extremo superior"}},
       RunStretch},
      {"ecualiza", "Ecualizacion del histograma de una banda (escribe tambien su .SUP)",
       {kHeader, {"band", ParamType::kInteger, nullptr, "banda"}, kOut},
       RunEqualise},
      {"composicion", "Composicion en color de hasta tres bandas BYTE en una banda con paleta",
       {kHeader,
        {"r", ParamType::kInteger, nullptr, "banda roja (0: ninguna)"},
        {"g", ParamType::kInteger, nullptr, "banda verde (0: ninguna)"},
        {"b", ParamType::kInteger, nullptr, "banda azul (0: ninguna)"},
        kOut},
       RunComposite},
      {"gris", "Imagen con paleta a niveles de gris",
       {kHeader, kOut},
       RunGrey},
      {"paleta", "Imagen con paleta expresada con los colores mas proximos de otra paleta",
       {kHeader, kOut, {"palette", ParamType::kPath, nullptr, "paleta de destino (.pal, 768 bytes)"}},
       RunRepalette},
  };
}

}  // namespace kel::cli
