/*
 * Builds the words kelcli prints after an error's message, and the list of files a run wrote.
 * SubjectOf fills a Subject from an operation's declared parameters. ErrorDetail prefers a detail
 * the library left; otherwise it picks by error code among the bands asked for, the open image's
 * traits, the file concerned or the header concerned. WrittenFilesReport lists each written path
 * once with its size and kind, naming band files by the data type in a header written in the same
 * run.
 */
#include "report.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::cli {
namespace {

// Existence is tested on the path as ResolveForReading gives it, not on the raw argument.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(ResolveForReading(path).c_str(), &st) == 0;
}

// Only integer parameters with exactly these names count as band parameters; others must be added
// to the Subject by their operation.
bool IsBandParameter(const Parameter& p) {
  if (p.type != ParamType::kInteger) return false;
  const std::string_view name = p.name;
  return name == "band" || name == "x" || name == "y" || name == "a" || name == "b" ||
         name == "r" || name == "g";
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// With the single parameter band = 7 and a four-band image a.imx, the text is: banda 7 (bandas
// validas de "a.imx": 1..4). With r = 1 and g = 2, the bands are named instead: "r = 1, g = 2".
// The range part appears only once an image is open.
std::string Bands(const Subject& s) {
  std::string text;
  for (const auto& [name, value] : s.bands) {
    if (!text.empty()) text += ", ";
    text += s.bands.size() == 1 ? "banda " + std::to_string(value)
                                : name + " = " + std::to_string(value);
  }
  if (s.band_count > 0) {
    text += FormatC(" (bandas validas de %s: 1..%d)", Quoted(s.input).c_str(), s.band_count);
  }
  return text;
}

// Stays empty until the input is open, because type, sensor and band count come from the open
// image. The plural "s" is added for every count except 1.
std::string ImageTraits(const Subject& s) {
  if (!s.input_open) return "";
  return FormatC("la imagen %s es %s, sensor %s, %d banda%s", Quoted(s.input).c_str(),
                 s.data_type.c_str(), s.sensor.c_str(), s.band_count, s.band_count == 1 ? "" : "s");
}

// A file that could not be read or written: the input while it was not yet read, the
// output afterwards.
std::string FileConcerned(int code, const Subject& s) {
  // Codes in neither the reading nor the writing group fall back on input_open to decide which
  // file is meant.
  const bool reading = code == kErrOpenHeader || code == kErrOpenRecFile ||
                       code == kErrOpenBandRead || code == kErrReadFileData;
  const bool writing = code == kErrOpenBandWrite || code == kErrWriteFile ||
                       code == kErrDeleteFile || code == kErrCloseFile;
  // The input is named for reading errors, or for other non-writing codes while it is not yet
  // open. Standard input ("-") is never named, and an input that does not exist is reported as
  // such.
  if (!s.input.empty() && s.input != "-" && (reading || (!writing && !s.input_open))) {
    if (!Exists(s.input)) return "no existe " + Quoted(s.input);
    return (code == kErrOpenBandRead ? "bandas de " : "archivo ") + Quoted(s.input);
  }
  if (!s.output.empty()) {
    // kErrFileName also gets the rule for names: 8 characters, a dot and a 3-character extension.
    return "salida " + Quoted(s.output) +
           (code == kErrFileName ? " (el nombre: hasta 8 caracteres, un punto y una extension de 3)" : "");
  }
  return "";
}

}  // namespace

// The first required path parameter, one with a nullptr default, becomes the input, and later ones
// never replace it. A path named out, output or informe becomes the output unless it is "-". Every
// declared parameter must be present in args, since Text uses map::at.
Subject SubjectOf(const Operation& op, const Arguments& args) {
  Subject s;
  for (const auto& p : op.parameters) {
    const std::string_view name = p.name;
    const std::string value = args.Text(p.name);
    if (p.type == ParamType::kPath && s.input.empty() && !p.default_value) s.input = value;
    if (p.type == ParamType::kPath && (name == "out" || name == "output" || name == "informe") &&
        value != "-") {
      s.output = value;
    }
    if (IsBandParameter(p)) s.bands.emplace_back(p.name, args.Integer(p.name));
  }
  return s;
}

std::string ErrorDetail(int code, const Subject& s) {
  // The library's own detail is taken first, which also clears it.
  if (std::string own = TakeErrorDetail(); !own.empty()) return own;
  switch (code) {
    case kErrSearchingBand:
    case kErrBandRange:
    case kErrIncorrectBand:
      // A band error with no band parameters gives an empty detail.
      return s.bands.empty() ? "" : Bands(s);
    case kErrImgNotTM:
    case kErrIncorrectInitialType:
    case kErrTypeNotAllowed:
    case kErrTypeConversion:
    case kErrWithoutPalette:
    case kErrBandCount:
    case kErrSensorBands:
      return ImageTraits(s);
    case kErrOpenHeader:
    case kErrOpenRecFile:
    case kErrFileName:
    case kErrOpenFile:
    case kErrOpenBandRead:
    case kErrOpenBandWrite:
    case kErrOpenBandRW:
    case kErrCloseFile:
    case kErrReadFileData:
    case kErrWriteFile:
    case kErrDeleteFile:
      return FileConcerned(code, s);
    default:
      break;
  }
  // A field of a header: the input's while it is being read, else the output's.
  if ((code >= kErrVersionField && code <= kErrBandField) || code == kErrImgRefSys ||
      (code >= kErrImgCoords && code <= kErrYMin) || code == kErrYMax) {
    if (!s.input_open && !s.input.empty()) return "cabecera " + Quoted(s.input);
    if (!s.output.empty()) return "cabecera de salida " + Quoted(s.output);
  }
  return "";
}

// Makes two passes. The first reads every written .IMX header and maps each band file's canonical
// path to "banda" plus the header's data type. The second lists the files.
std::string WrittenFilesReport(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  // Band files are described by the headers written with them.
  std::map<std::string, std::string> band_types;
  for (const auto& path : paths) {
    if (UpperAscii(fs::path(path).extension().string()) != ".IMX") continue;
    std::unique_ptr<CabRecord, int (*)(CabRecord*)> cab(SetMemCab(), FreeMemCab);
    if (!cab || LeeCab(cab.get(), path.c_str()) != kOk) continue;
    // b starts at 1 and stays below kBandSlots, so slot 0 of file_names is never read, and a band
    // count larger than the slots is cut off.
    for (int b = 1; b <= cab->band_count && b < kBandSlots; ++b) {
      std::error_code ec;
      const fs::path band = ResolveForReading(FieldText(cab->file_names[b], kPathField));
      // Both sides use weakly_canonical, so one band file reached through different relative paths
      // still matches. A band whose path gives an error is skipped.
      const fs::path canonical = fs::weakly_canonical(band, ec);
      if (!ec) band_types[canonical.string()] = std::string("banda ") + cab->data_type;
    }
  }
  static const std::map<std::string, std::string> kKinds = {
      {".IMX", "cabecera"}, {".RAW", "banda"},  {".PAL", "paleta"},
      {".DBV", "DBV"},      {".STA", "informe"}, {".FIT", "informe"},
      {".SUP", "tabla"},    {".SMP", "muestras"}, {".DES", "desviaciones"}, {".PNG", "imagen PNG"},
      {".REC", "puntos de control"}, {".FLY", "vuelo"}, {".TXT", "texto"},
      {".FUZ", "pertenencias"}, {".CLU", "estadisticas de clases"},
      {".DXF", "dibujo DXF"}, {".X", "malla DirectX"}, {".DVC", "documentacion IDRISI"},
      {".VEC", "vectores IDRISI"}, {".XYZ", "lista XYZ"}};
  std::string text;
  std::vector<std::string> seen;
  for (const auto& path : paths) {
    // Repeated paths are listed once, in order of first appearance. A path whose size cannot be
    // read, such as a file removed since, is left out.
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
    seen.push_back(path);
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) continue;
    std::string kind = "archivo";
    if (const auto k = kKinds.find(UpperAscii(fs::path(path).extension().string())); k != kKinds.end()) {
      kind = k->second;
    }
    // A .RAW file whose header was not among the written files keeps the plain kind "banda".
    if (kind == "banda") {
      const auto t = band_types.find(fs::weakly_canonical(path, ec).string());
      if (t != band_types.end()) kind = t->second;
    }
    text += FormatC("  %-36s %12llu bytes  %s\n", path.c_str(),
                    static_cast<unsigned long long>(size), kind.c_str());
  }
  // Returns an empty string when nothing was listed, so no heading is printed.
  return text.empty() ? text : "Archivos escritos:\n" + text;
}

}  // namespace kel::cli
