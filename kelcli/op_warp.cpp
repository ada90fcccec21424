// kelcli operations of geometric correction: rectifica, reproyecta, perspectiva.
#include <cstdio>
#include <memory>
#include <string>

#include "kel/fit.h"
#include "kel/text.h"
#include "kel/warp.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Releases the fit record with FreeMemFit when RunRectify returns, on every path, including the
// early error returns.
struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};

// Prints the size and extent of the image just written.
int Describe(const std::string& header) {
  // Loads the header just written into a fresh image record instead of reusing the input image, so
  // what it prints comes from the output on disk. It returns kErrGeneric when no record can be
  // allocated. If the output cannot be loaded, it returns the loader's code, so the operation
  // still fails after the correction itself succeeded.
  Img out(SetMemImg());
  if (!out) return kErrGeneric;
  if (const int code = CargaImg(out.get(), header.c_str())) return code;
  const CabRecord& cab = *out->cab;
  std::printf("%s: %d x %d pixeles, %d bandas, %s %s %s\n  X %.3f .. %.3f  Y %.3f .. %.3f\n",
              header.c_str(), cab.columns, cab.rows, cab.band_count, cab.ref_system,
              cab.coord_type, cab.unit, cab.min_x, cab.max_x, cab.min_y, cab.max_y);
  return kOk;
}

// Fits the control points of the REC file and rectifies; with an elevation model the
// relief displacement of a line scanner is taken out.
int RunRectify(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  std::unique_ptr<FitRecord, FitDeleter> fit(SetMemFit());
  if (!fit) return kErrBufferMemory;
  const std::string rec = args.Text("rec");
  // The degree is narrowed to int32_t and handed on as given. On failure, Explain adds the REC
  // path as the detail only when the library left none of its own.
  if (const int code = CargaFit(fit.get(), rec.c_str(), static_cast<int32_t>(args.Integer("grado")))) {
    Explain("puntos de control " + rec);
    return code;
  }
  std::printf("Ajuste de grado %d con %d puntos: emc %.4f\n", fit->Grado, fit->NumPun, fit->Emc);
  const std::string out = args.Text("out");
  // The output is recorded in the subject before any writing starts, so a failed correction can
  // name the output file in its error report.
  context.subject.output = out;
  const std::string dem = args.Text("dem");
  int code;
  // Without --dem, only the fitted polynomial is applied. With --dem, CorrigeLineImg also receives
  // the elevation model, the view angle and the flying height.
  if (dem.empty()) {
    code = CorrigeImg(img.get(), fit.get(), out.c_str());
  } else {
    // Height is the one parameter of this branch with an empty default, so an empty text means it
    // was never given. Angle falls back to its default of 0.
    if (args.Text("height").empty()) {
      Explain("--dem necesita --height (altura de vuelo)");
      return kErrBadParameters;
    }
    code = CorrigeLineImg(img.get(), dem.c_str(), static_cast<float>(args.Real("angle")),
                          static_cast<float>(args.Real("height")), fit.get(), out.c_str());
  }
  // A failed correction passes its code up unchanged; a successful one is followed by the
  // description of the written output.
  return code ? code : Describe(out);
}

// Opens the input and records the output in the subject. TraProy then copies the image into the
// reference system named by target, and the result is described.
int RunReproject(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const std::string out = args.Text("out");
  context.subject.output = out;
  const std::string target = args.Text("target");
  if (const int code = TraProy(img.get(), target.c_str(), out.c_str())) return code;
  return Describe(out);
}

int RunPerspective(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  const std::string out = args.Text("out");
  context.subject.output = out;
  // The band is put into the subject by hand because SubjectOf only picks up integer parameters
  // named band, x, y, a, b, r or g, and "banda" is none of these.
  context.subject.bands = {{"banda", args.Integer("banda")}};
  const std::string model = args.Text("modelo");
  // The model defaults to VOID, which the help describes as using the band itself. The h, v and zf
  // ranges in the help are not enforced here.
  if (const int code = Perspectiva(img.get(), static_cast<int>(args.Integer("banda")),
                                   model.c_str(), static_cast<int>(args.Integer("banda-modelo")),
                                   static_cast<float>(args.Real("h")),
                                   static_cast<float>(args.Real("v")),
                                   static_cast<float>(args.Real("zf")), out.c_str())) {
    return code;
  }
  return Describe(out);
}

}  // namespace

// Every parameter name declared here must match a lookup in the Run functions, since Arguments
// reads values with map::at, which throws std::out_of_range for an undeclared name. A nullptr
// default marks a required parameter; an empty default marks an optional one left unset.
std::vector<Operation> WarpOperations() {
  return {
      {"rectifica",
       "Rectifica una imagen con un polinomio ajustado a los puntos de control de un fichero REC "
       "(con --dem, --angle y --height quita el desplazamiento por relieve de un barredor)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"rec", ParamType::kPath, nullptr, "puntos de control (.rec): imagen -> destino"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"},
        {"grado", ParamType::kInteger, "1", "grado del polinomio (1 .. 3)"},
        {"dem", ParamType::kPath, "", "modelo de elevaciones REAL, o VOID"},
        {"angle", ParamType::kReal, "0", "angulo de vista del barredor (grados)"},
        {"height", ParamType::kReal, "", "altura de vuelo (m)"}},
       RunRectify},
      {"reproyecta", "Copia una imagen en otro sistema de referencia",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"},
        {"target", ParamType::kText, nullptr, "sistema de referencia de destino (UTM31N, GEO_ED50 ...)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"}},
       RunReproject},
      {"perspectiva",
       "Vista en perspectiva de una banda BYTE elevada por un modelo (o por la propia banda)",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen BYTE (.imx)"},
        {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"},
        {"banda", ParamType::kInteger, "1", "banda que se dibuja"},
        {"modelo", ParamType::kPath, "VOID", "modelo de elevaciones REAL del mismo tamano, o VOID"},
        {"banda-modelo", ParamType::kInteger, "1", "banda del modelo"},
        {"h", ParamType::kReal, "30", "angulo horizontal (-90 .. 90 grados)"},
        {"v", ParamType::kReal, "45", "angulo vertical (0 .. 90 grados; 90 desde arriba)"},
        {"zf", ParamType::kReal, "1", "exageracion de las alturas"}},
       RunPerspective},
  };
}

}  // namespace kel::cli
