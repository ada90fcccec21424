// kelcli operations on vector files: merging, snapping and the copiers, the exchange
// formats (DXF, X-Y-Z, IDRISI, DirectX mesh, flight and REC control points), conformal
// transforms and the plane fit.
#include <cstdio>
#include <deque>
#include <string>

#include "kel/edit.h"
#include "kel/exchange.h"
#include "kel/helmert.h"
#include "kel/text.h"
#include "kel/vector.h"
#include "operations.h"

namespace kel::cli {
namespace {

// The text values of one call, kept alive for the length of the call.
class Texts {
 public:
  // Keeps a reference to args, so a Texts must not outlive the Arguments it was built from.
  explicit Texts(const Arguments& args) : args_(args) {}
  // Copies the named text into kept_ and returns its c_str. A deque keeps references to existing
  // elements valid on push_back, so earlier pointers survive later calls. They all last until the
  // Texts is destroyed at the end of the handler, after the library call has returned. Asking for
  // the same name twice stores two copies.
  const char* operator()(const char* name) {
    kept_.push_back(args_.Text(name));
    return kept_.back().c_str();
  }

 private:
  const Arguments& args_;
  std::deque<std::string> kept_;
};
// Narrows an integer argument to int32_t. Values outside that range are not preserved.
int32_t I(const Arguments& args, const char* name) {
  return static_cast<int32_t>(args.Integer(name));
}

int RunMerge(const Arguments& args, Context&) {
  Texts C(args);
  // Both paths are fetched before ActuVec runs. The evaluation order of the two calls does not
  // matter because each pointer refers to its own stored copy.
  return ActuVec(C("fichero1"), C("fichero2"));
}

int RunSnap(const Arguments& args, Context&) {
  Texts C(args);
  // A raw pointer here rather than a scoped one. The DeleteVec at the end covers every path after
  // allocation, so any new early return must free vec as well.
  VecRecord* vec = SetMemVec();
  if (!vec) return kErrBufferMemory;
  int code = CargaVec(vec, C("dbv"));
  // The printed vertex values start at zero and change only if SnapPun writes them.
  double x = 0, y = 0, z = 0;
  uint32_t index = 0;
  if (code == kOk) {
    code = SnapPun(vec, args.Real("x"), args.Real("y"), args.Real("z"), args.Real("tol"), &x, &y,
                   &z, &index);
    // The vertex line is printed when SnapPun succeeds, and also when it returns an error for a
    // file that has vertices. In both cases the code is still returned.
    if (code == kOk || vec->NumCoor > 0) {
      std::printf("%s", FormatC("Vertice %u: %.3f %.3f %.3f\n", index, x, y, z).c_str());
    }
  }
  DeleteVec(vec);
  return code;
}

int RunIdToZ(const Arguments& args, Context&) {
  Texts C(args);
  return DbvIdToCota(C("input"), C("output"));
}

int RunDeletePoints(const Arguments& args, Context&) {
  Texts C(args);
  // factor is narrowed to int32 and passed as the radius argument.
  return DbvBorraPun(C("input"), C("referencia"), C("output"), I(args, "factor"));
}

int RunSmpToZ(const Arguments& args, Context&) {
  Texts C(args);
  // columna is narrowed to int32 before the call.
  return DbvSmpToCota(C("input"), C("smp"), I(args, "columna"), C("output"));
}

int RunImxToZ(const Arguments& args, Context&) {
  Texts C(args);
  // The check flag is passed as 0 or 1.
  return DbvImxToCota(C("input"), C("imx"), I(args, "banda"), C("output"),
                      args.Flag("check") ? 1 : 0);
}

int RunDbvToSmp(const Arguments& args, Context&) {
  Texts C(args);
  return DbvImxToSmp(C("dbv"), C("imx"), C("smp"));
}

int RunVoidImx(const Arguments& args, Context&) {
  Texts C(args);
  return SetImxVoid(C("dbv"));
}

int RunDbvToDxf(const Arguments& args, Context&) {
  Texts C(args);
  return VectoDxf(C("dbv"), C("dxf"), I(args, "capas"));
}

int RunDxfToDbv(const Arguments& args, Context&) {
  Texts C(args);
  // points and idxyz exclude each other, and both together fail before any file is touched.
  // Otherwise points is tested first, then idxyz, and with neither the default DxftoVec runs.
  if (args.Flag("points") && args.Flag("idxyz")) return kErrBadParameters;
  if (args.Flag("points")) return DxftoVecPun(C("dxf"), C("output"));
  if (args.Flag("idxyz")) return DxftoIdXYZ(C("dxf"), C("output"));
  return DxftoVec(C("dxf"), C("output"));
}

int RunDbvToXyz(const Arguments& args, Context&) {
  Texts C(args);
  return DbvtoXyz(C("dbv"), C("txt"));
}
int RunXyzToDbv(const Arguments& args, Context&) {
  Texts C(args);
  return XyztoDbv(C("txt"), C("dbv"));
}

int RunDbvToDvc(const Arguments& args, Context&) {
  Texts C(args);
  // zid is passed as 0 or 1, and tipo is narrowed to int32.
  return DbvtoDvc(C("dbv"), C("dvc"), args.Flag("zid") ? 1 : 0, I(args, "tipo"));
}

int RunDvcToDbv(const Arguments& args, Context&) {
  Texts C(args);
  // Only the .dvc path is given, and the call works from that single name.
  return DvctoDbv(C("dvc"));
}

int RunDbvToX(const Arguments& args, Context&) {
  Texts C(args);
  // factorz is passed as a double, unchecked.
  return DbvToXfile(C("dbv"), C("x"), args.Real("factorz"));
}

int RunDbvToFly(const Arguments& args, Context&) {
  Texts C(args);
  // pasada and fotograma are narrowed to int32.
  return DbvtoFly(C("foto"), C("terreno"), I(args, "pasada"), I(args, "fotograma"),
                  C("vuelo"));
}

int RunDbvToRec(const Arguments& args, Context&) {
  Texts C(args);
  return DbvtoRec(C("dbva"), C("dbvb"), C("rec"));
}

int RunHelmert(const Arguments& args, Context&) {
  Texts C(args);
  // rec{} value-initialises every field, so any field not set below is zero.
  HelmRecord rec{};
  rec.X0 = args.Real("x0");
  rec.Y0 = args.Real("y0");
  rec.Z0 = args.Real("z0");
  // The angles are passed as read, with no unit conversion here.
  rec.Omega = args.Real("omega");
  rec.Fi = args.Real("fi");
  rec.Kappa = args.Real("kappa");
  // modoz is passed as 0 or 1 to whichever direction is chosen.
  const int32_t modo_z = args.Flag("modoz") ? 1 : 0;
  // inversa selects TraiVecHelm, and otherwise TradVecHelm runs. Both receive the same record,
  // paths and Z mode.
  return args.Flag("inversa") ? TraiVecHelm(&rec, C("input"), C("output"), modo_z)
                              : TradVecHelm(&rec, C("input"), C("output"), modo_z);
}

int RunPlaneFit(const Arguments& args, Context&) {
  Texts C(args);
  // rec starts zeroed and is filled by FileInfoPlaFit. Its fields are printed only when that call
  // returns kOk.
  PlanoRecord rec{};
  const int code = FileInfoPlaFit(C("dbv"), C("informe"), &rec);
  if (code == kOk) {
    std::printf("%s", FormatC("A=%.6f B=%.6f D=%.3f RMSE=%.3f\nomega=%.6f fi=%.6f\n", rec.A, rec.B,
                              rec.D, rec.Rmse, rec.Omega, rec.Fi)
                          .c_str());
  }
  return code;
}

int RunLevelPlane(const Arguments& args, Context&) {
  Texts C(args);
  // semiespacio defaults to 1 and is passed as 0 or 1.
  return SetPlaRef(C("input"), C("output"), args.Flag("semiespacio") ? 1 : 0);
}

}  // namespace

// Returns the table of vector editing commands, each with its parameters and handler, in the order
// listed here.
std::vector<Operation> VectorEditOperations() {
  return {
      {"unedbv", "Anade las entidades del archivo 1 al archivo 2 y borra el archivo 1",
       {{"fichero1", ParamType::kPath, nullptr, "archivo que se anade y se borra (.dbv)"},
        {"fichero2", ParamType::kPath, nullptr, "archivo que se actualiza (.dbv)"}},
       RunMerge},
      {"ajustavertice", "Vertice de un DBV mas cercano a un punto (X Y Z)",
       {{"dbv", ParamType::kPath, nullptr, "archivo de vectores (.dbv)"},
        {"x", ParamType::kReal, nullptr, "X del punto"},
        {"y", ParamType::kReal, nullptr, "Y del punto"},
        {"z", ParamType::kReal, "0", "Z del punto"},
        {"tol", ParamType::kReal, "1000000", "distancia maxima"}},
       RunSnap},
      {"idacota", "Copia de un DBV con el identificador de cada entidad como Z",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "vectores de salida (.dbv)"}},
       RunIdToZ},
      {"borrapuntos", "Copia de un DBV sin los puntos cercanos a los vertices de otro",
       {{"input", ParamType::kPath, nullptr, "vectores iniciales (.dbv)"},
        {"referencia", ParamType::kPath, nullptr, "puntos a borrar (.dbv)"},
        {"output", ParamType::kPath, nullptr, "puntos borrados (.dbv)"},
        {"factor", ParamType::kInteger, "1", "radio en celdas de la referencia"}},
       RunDeletePoints},
      {"muestraacota", "Copia de un DBV con Z tomada de una columna de un archivo de muestras",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"smp", ParamType::kPath, nullptr, "archivo de muestras (.smp)"},
        {"columna", ParamType::kInteger, nullptr, "columna: 1..bandas, bandas+1 la clase"},
        {"output", ParamType::kPath, nullptr, "vectores de salida (.dbv)"}},
       RunSmpToZ},
      {"imxacota", "Cotas de los vertices de un DBV leidas de una banda, o control de puntos",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"imx", ParamType::kPath, nullptr, "imagen (.imx)"},
        {"banda", ParamType::kInteger, nullptr, "banda de la imagen"},
        {"output", ParamType::kPath, nullptr, "vectores de salida (.dbv)"},
        {"check", ParamType::kFlag, "0", "quita los puntos que son extremos locales de la banda"}},
       RunImxToZ},
      {"dbvamuestras", "Archivo de muestras de los valores de la imagen bajo cada punto",
       {{"dbv", ParamType::kPath, nullptr, "puntos (.dbv)"},
        {"imx", ParamType::kPath, nullptr, "imagen (.imx)"},
        {"smp", ParamType::kPath, nullptr, "archivo de muestras (.smp; se escribe con extension .SMP)"}},
       RunDbvToSmp},
      {"imxvacia", "Cabecera IMX de una banda vacia con la extension de un DBV",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv); se escribe el mismo nombre .imx"}},
       RunVoidImx},
      {"dbvadxf", "Dibujo DXF de un archivo DBV",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv)"},
        {"dxf", ParamType::kPath, nullptr, "dibujo (.dxf)"},
        {"capas", ParamType::kInteger, "1", "1 capa por identificador, 2 por tipo, 3 caras 3D"}},
       RunDbvToDxf},
      {"dxfadbv", "Archivo DBV de un dibujo DXF",
       {{"dxf", ParamType::kPath, nullptr, "dibujo (.dxf)"},
        {"output", ParamType::kPath, nullptr, "vectores (.dbv), o lista con --idxyz"},
        {"points", ParamType::kFlag, "0", "un punto por cada terna de coordenadas"},
        {"idxyz", ParamType::kFlag, "0", "lista IDENT X Y Z de cada terna de coordenadas"}},
       RunDxfToDbv},
      {"dbvaxyz", "Lista X Y Z de todos los vertices de un DBV",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv)"},
        {"txt", ParamType::kPath, nullptr, "lista de salida"}},
       RunDbvToXyz},
      {"xyzadbv", "Puntos DBV de una lista IDENT X Y Z",
       {{"txt", ParamType::kPath, nullptr, "lista de entrada"},
        {"dbv", ParamType::kPath, nullptr, "puntos de salida (.dbv)"}},
       RunXyzToDbv},
      {"dbvadvc", "Par IDRISI .dvc/.vec de las entidades de un tipo",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv)"},
        {"dvc", ParamType::kPath, nullptr, "documentacion (.dvc); los datos van al .vec"},
        {"tipo", ParamType::kInteger, "1", "1 puntos, 2 lineas, 3 poligonos"},
        {"zid", ParamType::kFlag, "0", "identificador = Z del primer vertice redondeada"}},
       RunDbvToDvc},
      {"dvcadbv", "Archivo DBV junto a un .dvc IDRISI, de su .vec",
       {{"dvc", ParamType::kPath, nullptr, "documentacion (.dvc)"}},
       RunDvcToDbv},
      {"dbvax", "Malla DirectX de texto de los vertices triangulados, para el visor 3D",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv)"},
        {"x", ParamType::kPath, nullptr, "malla (.x)"},
        {"factorz", ParamType::kReal, "1", "factor de Z"}},
       RunDbvToX},
      {"dbvavuelo", "Puntos de apoyo de un fotograma en el archivo de vuelo",
       {{"foto", ParamType::kPath, nullptr, "puntos con coordenadas del fotograma (.dbv)"},
        {"terreno", ParamType::kPath, nullptr, "puntos con coordenadas del terreno (.dbv)"},
        {"pasada", ParamType::kInteger, nullptr, "pasada"},
        {"fotograma", ParamType::kInteger, nullptr, "fotograma"},
        {"vuelo", ParamType::kPath, nullptr, "archivo de vuelo que se actualiza (.fly)"}},
       RunDbvToFly},
      {"dbvarec", "Archivo REC de puntos de control de dos DBV de puntos",
       {{"dbva", ParamType::kPath, nullptr, "puntos iniciales (.dbv)"},
        {"dbvb", ParamType::kPath, nullptr, "puntos finales (.dbv)"},
        {"rec", ParamType::kPath, nullptr, "puntos de control (.rec)"}},
       RunDbvToRec},
      {"conforme3d", "Transformacion conforme 3D de un DBV (traslacion y giros)",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "vectores de salida (.dbv)"},
        {"x0", ParamType::kReal, "0", "origen X"},
        {"y0", ParamType::kReal, "0", "origen Y"},
        {"z0", ParamType::kReal, "0", "origen Z"},
        {"omega", ParamType::kReal, "0", "giro omega en grados"},
        {"fi", ParamType::kReal, "0", "giro fi en grados"},
        {"kappa", ParamType::kReal, "0", "giro kappa en grados"},
        {"inversa", ParamType::kFlag, "0", "transformacion inversa"},
        {"modoz", ParamType::kFlag, "0", "Z = z +/- Z0 (sin giro)"}},
       RunHelmert},
      {"ajusteplano", "Plano ajustado a los vertices de un DBV e informe",
       {{"dbv", ParamType::kPath, nullptr, "vectores (.dbv)"},
        {"informe", ParamType::kPath, nullptr, "informe de texto"}},
       RunPlaneFit},
      {"nivelaplano", "Lleva un DBV al sistema de su plano ajustado (el plano horizontal)",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "vectores de salida (.dbv)"},
        {"semiespacio", ParamType::kFlag, "1", "semiespacio positivo (--no-semiespacio: invertido)"}},
       RunLevelPlane},
  };
}

}  // namespace kel::cli
