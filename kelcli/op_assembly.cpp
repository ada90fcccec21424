// kelcli operations on image assembly (cut, resample, join, mosaic) and on window
// correlation matching.
#include <string>
#include <vector>

#include "kel/assembly.h"
#include "kel/errors.h"
#include "kel/image.h"
#include "kel/matching.h"
#include "operations.h"

namespace kel::cli {
namespace {

int Int(const Arguments& args, const char* name) { return static_cast<int>(args.Integer(name)); }

// Opens the image first and returns its nonzero code before any output is named. On success it
// records the output path in the context and passes both column bounds and both row bounds to
// CortaColfil. By the operation's help, c1 and f1 are excluded, so c0=10, c1=20 keeps 10 columns.
int RunCut(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  // CortaColfil takes the column pair before the row pair, which is the reverse of the
  // "filas/columnas" order used elsewhere.
  return CortaColfil(img.get(), Int(args, "c0"), Int(args, "c1"), Int(args, "f0"),
                     Int(args, "f1"), args.Text("out").c_str());
}

int RunResample(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  // The area goes as xmin, xmax, ymin, ymax in map coordinates, then the output size as columns
  // and then rows.
  return Remues(img.get(), args.Real("xmin"), args.Real("xmax"), args.Real("ymin"),
                args.Real("ymax"), Int(args, "columnas"), Int(args, "filas"),
                args.Text("out").c_str());
}

// Opens no image itself. Only the three paths go to UneImx, so the context just records the first
// header and the output names.
int RunJoin(const Arguments& args, Context& context) {
  context.subject.input = args.Text("header");
  context.subject.output = args.Text("out");
  return UneImx(args.Text("header").c_str(), args.Text("second").c_str(),
                args.Text("out").c_str());
}

// The output names come from the catalogue, so only the catalogue path is recorded in the context.
int RunMosaic(const Arguments& args, Context& context) {
  context.subject.input = args.Text("catalogue");
  // SetMemImg yields an empty record for ConcatImx to fill. A null result is reported as
  // kErrBufferMemory before anything is read.
  Img record(SetMemImg());
  if (!record) return kErrBufferMemory;
  // The progress window is attached before ConcatImx runs, so that call can report through it.
  record->progress_wnd = context.progress;
  return ConcatImx(args.Text("catalogue").c_str(), record.get());
}

// Bands of one image, at the points of a point file (--puntos), or between two images
// (--imagen2, with the second point file --salida2).
int RunMatch(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  // Both band numbers are recorded as name/value pairs, whichever of the three modes runs below.
  context.subject.bands = {{"banda_a", args.Integer("banda_a")}, {"banda_b", args.Integer("banda_b")}};
  // The window side and the search half-widths in columns (hx) and rows (hy) are shared by all
  // three modes.
  const int w = Int(args, "ventana"), hx = Int(args, "hx"), hy = Int(args, "hy");
  const double s = args.Real("contraste"), q = args.Real("correlacion");
  const std::string out = args.Text("out");
  context.subject.output = out;
  // A point file takes precedence: when --puntos is given, --imagen2 is ignored.
  if (!args.Text("puntos").empty()) {
    return SampleCorMaskVec(img.get(), Int(args, "banda_a"), Int(args, "banda_b"),
                            args.Text("puntos").c_str(), w, hx, hy, s, q, out.c_str());
  }
  if (!args.Text("imagen2").empty()) {
    // The second point file is checked before the second image is opened, so a missing --salida2
    // costs no file access.
    if (args.Text("salida2").empty()) {
      SetErrorDetail("--imagen2 necesita --salida2, el fichero de puntos de la segunda imagen");
      return kErrBadParameters;
    }
    Img second;
    // OpenImage receives a copy of the context, so whatever it records about the second image is
    // discarded and does not overwrite the first image's details.
    Context other = context;
    if (const int code = OpenImage(args.Text("imagen2"), other, second)) return code;
    // banda_b is read from the second image. dx and dy shift the search toward it, and paso spaces
    // the grid.
    return SampleCorMaskImg(img.get(), Int(args, "banda_a"), second.get(), Int(args, "banda_b"),
                            w, hx, hy, s, q, Int(args, "paso"), Int(args, "dx"), Int(args, "dy"),
                            out.c_str(), args.Text("salida2").c_str());
  }
  // With neither option, a grid spaced by paso is correlated between two bands of the one image.
  return SampleCorMask(img.get(), Int(args, "banda_a"), Int(args, "banda_b"), w, hx, hy, s, q,
                       Int(args, "paso"), out.c_str());
}

// nullptr default, as for the other values an operation cannot run without. Optional paths such as
// --puntos instead default to an empty string, which the Run functions test with empty().
constexpr Parameter kHeader{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"};
constexpr Parameter kOut{"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"};

}  // namespace

// Each entry gives the operation's name, help, parameters and handler. The parameter names must
// match the strings the handler passes to Arguments, because values are looked up by those names.
std::vector<Operation> AssemblyOperations() {
  return {
      {"corta", "Recorta las columnas c0..c1-1 y las filas f0..f1-1 de todas las bandas",
       {kHeader,
        {"c0", ParamType::kInteger, nullptr, "primera columna"},
        {"c1", ParamType::kInteger, nullptr, "columna final (excluida)"},
        {"f0", ParamType::kInteger, nullptr, "primera fila"},
        {"f1", ParamType::kInteger, nullptr, "fila final (excluida)"},
        kOut},
       RunCut},
      {"remuestrea",
       "Remuestrea un area en coordenadas de mapa a columnas x filas (vecino mas proximo al "
       "centro de cada celda)",
       {kHeader,
        {"xmin", ParamType::kReal, nullptr, "X minima del area"},
        {"xmax", ParamType::kReal, nullptr, "X maxima del area"},
        {"ymin", ParamType::kReal, nullptr, "Y minima del area"},
        {"ymax", ParamType::kReal, nullptr, "Y maxima del area"},
        {"columnas", ParamType::kInteger, nullptr, "columnas de salida"},
        {"filas", ParamType::kInteger, nullptr, "filas de salida"},
        kOut},
       RunResample},
      {"une",
       "Cabecera con las bandas de dos imagenes (remuestreadas a su area comun si difieren en "
       "tamano)",
       {kHeader,
        {"second", ParamType::kPath, nullptr, "cabecera de la segunda imagen (.imx)"},
        {"out", ParamType::kPath, nullptr,
         "cabecera de salida (.imx, nombre de hasta 10 caracteres, junto a las bandas)"}},
       RunJoin},
      {"mosaico",
       "Mosaico de hojas de una banda BYTE listadas en un catalogo (.CAT): salida, N y N hojas",
       {{"catalogue", ParamType::kPath, nullptr, "catalogo (.CAT)"}},
       RunMosaic},
      {"correlaciona",
       "Correlacion de ventanas entre dos bandas: malla de una imagen, puntos de un .DBV "
       "(--puntos) o dos imagenes (--imagen2 y --salida2)",
       {kHeader,
        {"banda_a", ParamType::kInteger, nullptr, "banda de referencia"},
        {"banda_b", ParamType::kInteger, nullptr, "banda buscada (de la segunda imagen con --imagen2)"},
        {"out", ParamType::kPath, nullptr, "fichero de puntos de salida (.dbv)"},
        {"ventana", ParamType::kInteger, "15", "lado de la ventana (hasta 100)"},
        {"hx", ParamType::kInteger, "10", "semianchura de busqueda (columnas)"},
        {"hy", ParamType::kInteger, "10", "semialtura de busqueda (filas)"},
        {"contraste", ParamType::kReal, "10", "contraste minimo (1..100)"},
        {"correlacion", ParamType::kReal, "0.8", "correlacion minima (0.01..1)"},
        {"paso", ParamType::kInteger, "20", "paso de la malla"},
        {"puntos", ParamType::kPath, "", "fichero de puntos (.DBV) donde correlacionar"},
        {"imagen2", ParamType::kPath, "", "segunda imagen (.imx)"},
        {"salida2", ParamType::kPath, "", "fichero de puntos de la segunda imagen"},
        {"dx", ParamType::kInteger, "0", "desplazamiento en columnas hacia la segunda imagen"},
        {"dy", ParamType::kInteger, "0", "desplazamiento en filas hacia la segunda imagen"}},
       RunMatch},
  };
}

}  // namespace kel::cli
