// kelcli operations on statistics: the statistics report, the histogram of a band and the
// two-band histogram, with PNG pictures of both histograms.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/plot.h"
#include "kel/stats.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "operations.h"

namespace kel::cli {
namespace {

// FileStaImg writes the report to the image prefix plus .STA. With --mostrar it is also copied to
// stdout, and its path is printed in both cases.
int RunStatistics(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  if (const int code = FileStaImg(img.get())) return code;
  // The prefix field is read as a fixed-width path field of kPathField characters.
  const std::string path = std::string(FieldText(img->prefix, kPathField)) + ".STA";
  if (args.Flag("mostrar")) {
    std::string text;
    // An unreadable report is skipped silently, and the path is still printed and kOk returned.
    if (ReadTextFile(path, text)) std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::printf("Informe: %s\n", path.c_str());
  return kOk;
}

// Shared by both histogram operations: a PNG that cannot be saved becomes kErrOpenFile with the
// file name as detail.
int PictureNotWritten(const std::string& png) {
  SetErrorDetail("no se puede escribir el grafico \"" + png + "\"");
  return kErrOpenFile;
}

// A bound given as a number, or "auto" for the band's own minimum or maximum.
bool Bound(const std::string& text, float automatic, float& value) {
  // Only the exact lower-case word "auto" matches; "AUTO" goes to ParseReal and fails.
  if (text == "auto") {
    value = automatic;
    return true;
  }
  double v;
  // On a bad number value is left as it was and false is returned.
  if (!ParseReal(text, v)) return false;
  value = static_cast<float>(v);
  return true;
}

int RunHistogram(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const int band = static_cast<int>(args.Integer("band"));
  const std::string low_text = args.Text("min"), high_text = args.Text("max");
  // CalVar fills the band minima and maxima only when a bound needs them. The band is checked
  // first because those arrays are indexed by band number.
  if (low_text == "auto" || high_text == "auto") {
    if (band < 1 || band > img->cab->band_count) return kErrSearchingBand;
    if (const int code = CalVar(img.get())) return code;
  }
  float low = 0, high = 0;
  // When both bounds are numbers the band is not checked here; the automatic value 0 is then
  // passed but never used.
  const bool has_band = band >= 1 && band <= img->cab->band_count;
  if (!Bound(low_text, has_band ? img->minimum[band] : 0, low) ||
      !Bound(high_text, has_band ? img->maximum[band] : 0, high)) {
    SetErrorDetail("--min y --max: un numero o auto");
    return kErrBadParameters;
  }
  // The class values and counts come back in img. The ceros flag decides whether pixels equal to 0
  // count, and superficies whether the .SUP file is written.
  if (const int code = CalHistog(img.get(), band, low, high, static_cast<float>(args.Real("ancho")),
                                 args.Flag("ceros") ? 1 : 0,
                                 args.Flag("superficies") ? 1 : 0)) {
    return code;
  }
  const int n = img->hist_classes;
  std::printf("Histograma de la banda %d: %d clases de %s a %s\n", band, n,
              FormatC("%g", low).c_str(), FormatC("%g", high).c_str());
  std::printf(" Clase        Valor      Pixeles\n");
  for (int i = 0; i < n; ++i) {
    std::printf("%s", FormatC("%6d %12.3f %12d\n", i + 1, img->hist_values[i], img->hist_counts[i]).c_str());
  }
  // hist_counts holds n + 1 entries: the n classes and, after them, the pixels above the upper
  // limit.
  std::printf("%s", FormatC("Por encima del limite superior: %d\n", img->hist_counts[n]).c_str());
  const std::string png = args.Text("png");
  if (!png.empty()) {
    // The GUI application is set up only when a picture is asked for, just before drawing.
    plot::EnsureGuiApplication();
    // Only the n classes are drawn; the count above the upper limit is left out of the picture.
    const plot::HistogramPlot picture{
        {img->hist_values, static_cast<std::size_t>(n)},
        {img->hist_counts, static_cast<std::size_t>(n)},
        QString::fromStdString(FormatC("%s  banda %d", FileNamePart(args.Text("header")).data(), band)),
        QStringLiteral("Valor")};
    if (!plot::SavePng(plot::DrawHistogram(picture), png)) return PictureNotWritten(png);
  }
  return kOk;
}

int RunTwoBandHistogram(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const int a = static_cast<int>(args.Integer("a")), b = static_cast<int>(args.Integer("b"));
  const std::string out = args.Text("out");
  // The ceros flag set to 1 counts pixels whose band B value is 0.
  if (const int code = HistobiImg(img.get(), a, b, out.c_str(), args.Flag("ceros") ? 1 : 0)) {
    return code;
  }
  // ExtPrefi fills prefix from the output name; the .SMP name and the band file name are built
  // from it.
  char prefix[kPathField];
  ExtPrefi(out.c_str(), prefix);
  std::printf("Imagen: %s\nMuestras: %s.SMP\n", out.c_str(), prefix);
  const std::string png = args.Text("png");
  if (!png.empty()) {
    // The picture shows the scaled counts of the image just written.
    std::string cells;
    // The band file must hold exactly 65536 bytes, one per cell of the 256 x 256 image. Any other
    // size, or a failed read, returns kErrReadFileData.
    if (!ReadTextFile(std::string(prefix) + "1.RAW", cells) || cells.size() != 65536) return kErrReadFileData;
    std::vector<int64_t> counts(65536);
    // Going through uint8_t keeps bytes 128 to 255 positive instead of the negative values a
    // signed char would give.
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] = static_cast<uint8_t>(cells[k]);
    plot::EnsureGuiApplication();
    const QString title = QString::fromStdString(
        FormatC("%s  bandas %d y %d", FileNamePart(args.Text("header")).data(), a, b));
    if (!plot::SavePng(plot::DrawTwoBandHistogram(counts, a, b, title), png)) return PictureNotWritten(png);
  }
  return kOk;
}

}  // namespace

// Each entry pairs an operation name and description with its parameters and handler. png defaults
// to empty, which means no picture.
std::vector<Operation> StatsOperations() {
  return {
      {"estadisticas",
       "Medias, desviaciones, extremos, covarianzas, correlaciones y autovectores (.STA)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"mostrar", ParamType::kFlag, "1", "escribe el informe en la salida (--no-mostrar: solo el archivo)"}},
       RunStatistics},
      {"histograma", "Histograma de una banda (tabla, .SUP y grafico PNG)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"band", ParamType::kInteger, nullptr, "banda"},
        {"min", ParamType::kText, "auto", "valor de la primera clase (auto: minimo de la banda)"},
        {"max", ParamType::kText, "auto", "valor de la ultima clase (auto: maximo de la banda)"},
        {"ancho", ParamType::kReal, "1", "anchura de clase"},
        {"ceros", ParamType::kFlag, "1", "cuenta los pixeles 0 (--no-ceros: no los cuenta)"},
        {"superficies", ParamType::kFlag, "0", "escribe la distribucion de superficies (.SUP)"},
        {"png", ParamType::kPath, "", "grafico del histograma (.png)"}},
       RunHistogram},
      {"histobi", "Histograma bidimensional de dos bandas BYTE (imagen 256 x 256 y .SMP)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"a", ParamType::kInteger, nullptr, "banda A (columnas)"},
        {"b", ParamType::kInteger, nullptr, "banda B (filas)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"},
        {"ceros", ParamType::kFlag, "1", "cuenta los pixeles con B = 0 (--no-ceros: no los cuenta)"},
        {"png", ParamType::kPath, "", "grafico del histograma (.png)"}},
       RunTwoBandHistogram},
  };
}

}  // namespace kel::cli
