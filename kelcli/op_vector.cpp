// kelcli operations on vectors: dbvinfo, thin, tin, contour, smooth.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "kel/contour.h"
#include "kel/delone.h"
#include "kel/text.h"
#include "kel/triangulate.h"
#include "kel/vector.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Releases a vector record through DeleteVec when its owning pointer is destroyed. The anonymous
// namespace keeps this type distinct from the identically named one in the other files.
struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};
using VecPtr = std::unique_ptr<VecRecord, VecDeleter>;
// Gives the triangulation record scoped ownership through FreeMemDelone.
struct DeloneDeleter {
  void operator()(DeloneRecord* d) const { FreeMemDelone(d); }
};

int RunDbvInfo(const Arguments& args, Context&) {
  const std::string path = args.Text("dbv");
  // This summary loads the file without attaching a progress handle.
  VecPtr vec(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), path.c_str())) return code;
  double z_min = 0, z_max = 0;
  for (uint32_t i = 0; i < vec->NumCoor; ++i) {
    // The range is seeded from the first vertex. std::fmin and std::fmax return the other operand
    // when one is NaN, so a NaN elevation does not stick once another value is seen.
    z_min = i == 0 ? vec->Z[i] : std::fmin(z_min, vec->Z[i]);
    z_max = i == 0 ? vec->Z[i] : std::fmax(z_max, vec->Z[i]);
  }
  std::printf("Archivo      : %s\n", path.c_str());
  std::printf("Sis_Ref.     : %s\n", vec->SisRef);
  std::printf("%s", FormatC("Min.X Max.X  : %.3f %.3f\nMin.Y Max.Y  : %.3f %.3f\n"
                            "Resolucion   : %.3f %.3f\n",
                            vec->MinX, vec->MaxX, vec->MinY, vec->MaxY, vec->ResX, vec->ResY)
                        .c_str());
  std::printf("Entidades    : %u\n", vec->NumEnt);
  std::printf("Puntos       : %d\nLineas       : %d\nPoligonos    : %u\n", vec->NumPun,
              vec->NumLin, vec->NumPol);
  std::printf("Vertices     : %u\n", vec->NumCoor);
  // With no vertices the elevation line is omitted, since z_min and z_max would only be their
  // initial zeros.
  if (vec->NumCoor > 0) {
    std::printf("%s", FormatC("Cotas        : %.3f a %.3f\n", z_min, z_max).c_str());
  }
  return kOk;
}

int RunThin(const Arguments& args, Context& context) {
  uint32_t total = 0, selected = 0;
  // The four integer thresholds are narrowed to int32. The total and selected counts are filled in
  // by SetDbvforTri.
  const int code = SetDbvforTri(
      args.Text("input").c_str(), args.Text("output").c_str(),
      static_cast<int32_t>(args.Integer("distmin")), static_cast<int32_t>(args.Integer("pendmax")),
      static_cast<int32_t>(args.Integer("zmin")), static_cast<int32_t>(args.Integer("zmax")), &total,
      &selected, context.progress);
  if (code == kOk) {
    // The removed count is computed as an unsigned difference and then cast to int for printing.
    std::printf("Puntos Totales:%u\nPuntos Seleccionados:%u\nEliminados:%d\n", total, selected,
                static_cast<int>(total - selected));
  }
  return code;
}

int RunTin(const Arguments& args, Context& context) {
  const std::string method = UpperAscii(args.Text("metodo"));
  const std::string input = args.Text("input"), output = args.Text("output");
  // The fast method goes from file to file without loading anything here. The lados flag is passed
  // as 0 or 1.
  if (method == "RAPIDO") {
    return SetQuiktri(input.c_str(), output.c_str(), args.Flag("lados") ? 1 : 0,
                      args.Real("ladomax"));
  }
  // Any method other than RAPIDO or ANGULO gives kErrBadParameters.
  if (method != "ANGULO") return kErrBadParameters;
  VecPtr vec(SetMemVec());
  std::unique_ptr<DeloneRecord, DeloneDeleter> delone(SetMemDelone());
  // Both allocations are checked together. Whichever one succeeded is still freed by its deleter.
  if (!vec || !delone) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), input.c_str())) return code;
  // The triangulation record is built from the loaded vector, so CargaVec must succeed first. vec
  // stays alive until PrintDelone, which reads both records.
  if (const int code = CargaDelone(delone.get(), vec.get())) return code;
  std::printf("Cargado Delone:Npuntos=%ld\n", static_cast<long>(delone->NumPun));
  delone->HWndProg = context.progress;
  // limite is narrowed to int32 before the triangulation runs.
  if (const int code = SetTrian(delone.get(), static_cast<int32_t>(args.Integer("limite")))) {
    return code;
  }
  return PrintDelone(delone.get(), vec.get(), output.c_str());
}

int RunContour(const Arguments& args, Context&) {
  // The paths and the contour interval are passed straight through.
  return SetCurFile(args.Text("input").c_str(), args.Text("output").c_str(),
                    args.Real("equidistancia"));
}

int RunSmooth(const Arguments& args, Context&) {
  return DbvBlend(args.Real("paso"), args.Text("input").c_str(), args.Text("output").c_str());
}

}  // namespace

std::vector<Operation> VectorOperations() {
  return {
      {"infodbv", "Resume un archivo de vectores DBV (entidades, tipos, extension, cotas)",
       {{"dbv", ParamType::kPath, nullptr, "archivo de vectores (.dbv)"}},
       RunDbvInfo},
      {"aclara", "Selecciona puntos para triangular por distancia minima, pendiente y cotas",
       {{"input", ParamType::kPath, nullptr, "puntos de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "puntos seleccionados (.dbv)"},
        {"distmin", ParamType::kInteger, "5", "distancia minima en decimas de la unidad"},
        {"pendmax", ParamType::kInteger, "10000", "pendiente maxima en tanto por ciento"},
        {"zmin", ParamType::kInteger, "-100000", "umbral minimo de Z"},
        {"zmax", ParamType::kInteger, "100000", "umbral maximo de Z"}},
       RunThin},
      {"triangula", "Red de triangulos de un archivo de puntos DBV (Delaunay o criterio de angulo)",
       {{"input", ParamType::kPath, nullptr, "puntos de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "red de triangulos o lados (.dbv)"},
        {"metodo", ParamType::kText, "rapido", "rapido (Delaunay) o angulo (lento)"},
        {"lados", ParamType::kFlag, "0", "rapido: escribe los lados en vez de los triangulos"},
        {"ladomax", ParamType::kReal, "0", "rapido: lado maximo en unidades (0 automatico)"},
        {"limite", ParamType::kInteger, "1000", "angulo: triangulos seguidos sin punto nuevo"}},
       RunTin},
      {"curvas", "Curvas de nivel de una red de triangulos DBV",
       {{"input", ParamType::kPath, nullptr, "red de triangulos (.dbv)"},
        {"output", ParamType::kPath, nullptr, "curvas de nivel (.dbv)"},
        {"equidistancia", ParamType::kReal, "10", "equidistancia en unidades de Z"}},
       RunContour},
      {"suaviza", "Suaviza las lineas de un archivo DBV con tramos cubicos",
       {{"input", ParamType::kPath, nullptr, "lineas de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "lineas suavizadas (.dbv)"},
        {"paso", ParamType::kReal, "0.5", "paso del parametro de cada tramo"}},
       RunSmooth},
  };
}

}  // namespace kel::cli
