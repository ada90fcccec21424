// kelcli operations on aerial photographs: infovuelo, orienta, fotoaterreno, terrenoafoto.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "kel/files.h"
#include "kel/orient.h"
#include "kel/photo.h"
#include "kel/space.h"
#include "kel/text.h"
#include "operations.h"
#include "pointlines.h"

namespace kel::cli {
namespace {

// Frees photograph records through FreeMemFot when their unique_ptr goes out of scope or is reset.
struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};
using FotPtr = std::unique_ptr<FotRecord, FotDeleter>;

// Narrows an integer argument to 32 bits with a plain cast.
int32_t Int32(const Arguments& args, const char* name) {
  return static_cast<int32_t>(args.Integer(name));
}

// Loads the flight with photo 0 of strip 1 and prints the flight, camera and strip values. It then
// loads each photo of each strip into the same record and prints one block per photo.
int RunFlyInfo(const Arguments& args, Context&) {
  FotPtr fot(SetMemFot());
  if (!fot) return kErrBufferMemory;
  const std::string fly = args.Text("fly");
  if (const int code = CargaFot(fot.get(), 1, 0, fly.c_str())) return code;
  std::string out = FormatC(
      "Vuelo: %s\nAltura de vuelo (m): %.3f\nCota de referencia (m): %.3f\nFocal (mm): %.3f\n"
      "Resolucion (micras): %.3f\nCoordenadas terreno: %s %s %s\nCalibracion: %s\n",
      fly.c_str(), fot->AltVuelo, fot->CotaRef, fot->Focal * 1000, fot->Resol, fot->Ext->SisRef,
      fot->Ext->TipoCoor, fot->Ext->Unidad, fot->Calibrada ? "si" : "no");
  if (fot->Calibrada) {
    out += FormatC("  Punto principal (mm): %.5f %.5f\n  Distorsion radial:", fot->PPxmm,
                   fot->PPymm);
    // Each radial distortion coefficient is printed as a mantissa from K times ten to an exponent
    // from E.
    for (int i = 0; i < kFotCoefficients; ++i) out += FormatC(" K%d=%g*10^%g", i + 1, fot->K[i], fot->E[i]);
    out += "\n";
  }
  out += FormatC("Pasadas: %d\n", fot->NPasadas);
  // The strip count and the photo counts are copied first, because every CargaFot below reloads
  // the same record the loops read their bounds from.
  const int32_t strips = fot->NPasadas;
  int32_t photos[kFotMaxStrips + 1];
  for (int32_t s = 1; s <= strips; ++s) photos[s] = fot->NFot[s];
  // The flight summary is written before the per-photo lines, which go straight to stdout.
  std::fputs(out.c_str(), stdout);
  int first_failure = kOk;
  for (int32_t s = 1; s <= strips; ++s) {
    for (int32_t p = 1; p <= photos[s]; ++p) {
      const int code = CargaFot(fot.get(), s, p, fly.c_str());
      // A photo that fails is reported and the loop goes on. Only the first failure code is kept
      // and returned after every photo has been tried.
      if (code != kOk) {
        std::printf("Pasada %d Fotograma %d: %s\n", s, p, ErrorLine(code).c_str());
        if (first_failure == kOk) first_failure = code;
        continue;
      }
      std::printf(
          "Pasada %d Fotograma %d: %s (MDT %s)\n  orientacion interna %s, emc %.3f px, "
          "punto principal %.3f %.3f\n  %d puntos de apoyo, %d relativos con %d/%d\n",
          s, p, fot->NomImg, fot->HayMde ? fot->NomMde : "ninguno",
          fot->Marcas4 ? "afin (4 marcas)" : "giro", fot->Marcas4 ? fot->EmcAfin : fot->EmcGiro,
          fot->PPx, fot->PPy, fot->Ext->NPuntos, fot->Rel->NPuntosRel, fot->Rel->PasadaRel,
          fot->Rel->FotogramaRel);
    }
  }
  return first_failure;
}

// Allocates a record into fot and orients the chosen photo of the flight with the given number of
// iterations. Errors opening or naming the file get no extra text; any other failure names the
// photo, strip and flight.
int LoadOriented(const Arguments& args, FotPtr& fot) {
  fot.reset(SetMemFot());
  if (!fot) return kErrBufferMemory;
  const std::string fly = args.Text("fly");
  const int code = OriFotExt(fot.get(), Int32(args, "pasada"), Int32(args, "foto"), fly.c_str(),
                             Int32(args, "iteraciones"));
  if (code != kOk && code != kErrOpenFile && code != kErrFileName) {
    Explain(FormatC("fotograma %d de la pasada %d de \"%s\"", Int32(args, "foto"), Int32(args, "pasada"),
                    fly.c_str()));
  }
  return code;
}

int RunOrient(const Arguments& args, Context&) {
  FotPtr fot;
  if (const int code = LoadOriented(args, fot)) return code;
  const std::string report = args.Text("informe");
  // "-" prints the orientation report on stdout; any other value is a path that FileExt writes.
  if (report == "-") {
    std::fputs(FormatExtReport(*fot).c_str(), stdout);
    return kOk;
  }
  if (const int code = FileExt(fot.get(), report.c_str())) return code;
  std::printf("Informe de orientacion en %s\n", report.c_str());
  return kOk;
}

// Converts every point line of the input: comments (#) and blank lines pass through, a
// point that cannot be converted is written as "* *" and the run ends with its code.
template <typename Convert>
int ConvertLines(const Arguments& args, const char*, int numbers, Convert convert) {
  // The unnamed text argument is not used. numbers is how many values each point line hands to
  // convert.
  return ConvertPointFile(args.Text("input"), args.Text("output"), numbers, convert);
}

// The height of each point: --z when given; else the photograph's elevation model, the ray
// followed down to it; else the flight's reference elevation.
int RunPhotoToGround(const Arguments& args, Context&) {
  FotPtr fot;
  if (const int code = LoadOriented(args, fot)) return code;
  // The z parameter defaults to empty text, so an empty value means no height was given.
  const bool given = !args.Text("z").empty();
  const bool on_model = !given && fot->HayMde == 1;
  // Without --z this is the flight's reference elevation. It is the fixed height when there is no
  // model, and the starting z handed to GroundOnModel when there is one.
  const double fixed_z = given ? args.Real("z") : fot->CotaRef;
  ElevationModel model;
  if (on_model) {
    // The model is loaded once, before any line is converted, so a load error ends the run with no
    // output.
    if (const int code = model.Load(fot->NomMde)) return code;
  }
  return ConvertLines(args, "photo2ground", 2, [&](const double* v, std::string& out) {
    // z is reset to fixed_z for every point, so one point's result never becomes the next point's
    // start.
    double x = 0, y = 0, z = fixed_z;
    const int code = on_model ? GroundOnModel(*fot, model, v[0], v[1], x, y, z)
                              : FotToTer(fot.get(), v[0], v[1], &x, &y, z);
    if (code != kOk) return code;
    out = FormatC("%.3f %.3f %.3f", x, y, z);
    // int{kOk} makes both returns of the lambda the same type, int.
    return int{kOk};
  });
}

int RunGroundToPhoto(const Arguments& args, Context&) {
  FotPtr fot;
  if (const int code = LoadOriented(args, fot)) return code;
  // v holds X, Y and Z; the output is column and row in the photograph.
  return ConvertLines(args, "ground2photo", 3, [&](const double* v, std::string& out) {
    double col = 0, row = 0;
    if (const int code = TerToFot(fot.get(), v[0], v[1], v[2], &col, &row)) return code;
    out = FormatC("%.3f %.3f", col, row);
    return int{kOk};
  });
}

// The four parameters shared by the orientation operations come first, then the operation's own
// ones in the order given.
std::vector<Parameter> PhotoParameters(std::vector<Parameter> more) {
  std::vector<Parameter> p = {
      {"fly", ParamType::kPath, nullptr, "archivo de vuelo (.fly)"},
      {"pasada", ParamType::kInteger, nullptr, "numero de pasada"},
      {"foto", ParamType::kInteger, nullptr, "numero de fotograma en la pasada"},
      {"iteraciones", ParamType::kInteger, "10", "iteraciones de la interseccion inversa (+1)"}};
  p.insert(p.end(), more.begin(), more.end());
  return p;
}

}  // namespace

std::vector<Operation> PhotoOperations() {
  return {
      {"infovuelo", "Describe un archivo de vuelo: camara, pasadas y fotogramas",
       {{"fly", ParamType::kPath, nullptr, "archivo de vuelo (.fly)"}},
       RunFlyInfo},
      {"orienta",
       "Orientacion externa de un fotograma por interseccion inversa e informe",
       PhotoParameters({{"informe", ParamType::kPath, "-", "archivo del informe (- salida estandar)"}}),
       RunOrient},
      {"fotoaterreno",
       "Coordenadas imagen \"col fila\" a terreno \"X Y Z\" sobre el MDT del fotograma o a una "
       "altura dada",
       PhotoParameters({{"z", ParamType::kReal, "",
                         "altura del terreno (m); sin ella, la del MDT del fotograma, o sin MDT "
                         "la cota de referencia"},
                        {"input", ParamType::kPath, "-", "archivo de puntos (- entrada estandar)"},
                        {"output", ParamType::kPath, "-", "archivo de salida (- salida estandar)"}}),
       RunPhotoToGround},
      {"terrenoafoto", "Coordenadas terreno \"X Y Z\" a imagen \"col fila\" del fotograma",
       PhotoParameters({{"input", ParamType::kPath, "-", "archivo de puntos (- entrada estandar)"},
                        {"output", ParamType::kPath, "-", "archivo de salida (- salida estandar)"}}),
       RunGroundToPhoto},
  };
}

}  // namespace kel::cli
