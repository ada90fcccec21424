// kelcli operations of the classifiers: maximum likelihood, rule classifiers and band
// transforms, and the back-propagation network (training, tables, images).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kel/classify.h"
#include "kel/cluster.h"
#include "kel/errors.h"
#include "kel/network.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Lets a unique_ptr call FreeMemSmp, so a table is released on every return path, including the
// early error returns.
struct SmpDeleter {
  void operator()(SmpRecord* smp) const { FreeMemSmp(smp); }
};
using Smp = std::unique_ptr<SmpRecord, SmpDeleter>;
// Same for network records: FreeMemBak runs when the Bak pointer leaves scope.
struct BakDeleter {
  void operator()(BakRecord* bak) const { FreeMemBak(bak); }
};
using Bak = std::unique_ptr<BakRecord, BakDeleter>;

// Allocates with IniSmp and reports a null result as kErrSmpMemory. If LoadSmp fails, the table
// path is added to the explanation and the load's code is returned unchanged; the caller's Smp
// still frees the record.
int LoadTable(const std::string& path, Smp& smp) {
  smp.reset(IniSmp());
  if (!smp) return kErrSmpMemory;
  if (const int code = LoadSmp(smp.get(), path.c_str())) {
    Explain("tabla " + path);
    return code;
  }
  return kOk;
}

// Opens the image and the rule table of a rule operation and names the output.
int OpenImageAndTable(const Arguments& args, Context& context, Img& img, Smp& smp) {
  // The image is opened first, so the table is not loaded when the image fails.
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  return LoadTable(args.Text("tabla"), smp);
}

// The order matters. The image is opened, the training table is loaded, progress is attached, and
// class statistics are computed, either from the class column or from the .fuz memberships. Only
// then is any image classified.
int RunBayes(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  Smp smp;
  if (const int code = LoadTable(args.Text("smp"), smp)) return code;
  smp->progress_wnd = context.progress;
  const std::string fuz = args.Text("fuz");
  if (const int code = fuz.empty() ? CalcStatSmp(smp.get()) : CalcStatFuz(smp.get(), fuz.c_str())) {
    return code;
  }
  const std::string out = args.Text("out");
  // --fuzzy writes one probability band per class and ignores --nivel entirely.
  if (args.Flag("fuzzy")) return ClasBayImgFuz(img.get(), smp.get(), out.c_str());
  // By the help text, nivel 90 or 99 rejects pixels far from every class and 100 rejects none.
  const int level = static_cast<int>(args.Integer("nivel"));
  // BYTE images get the class palette; other types are classified the same way without it.
  if (context.subject.data_type == "BYTE") return ClasBayImg(img.get(), smp.get(), out.c_str(), level);
  return ClasBayImgReal(img.get(), smp.get(), out.c_str(), level);
}

int RunCompare(const Arguments& args, Context& context) {
  Img img;
  Smp smp;
  if (const int code = OpenImageAndTable(args, context, img, smp)) return code;
  // Threshold rules and interval rules share ClasCompareImg and differ only in the last argument:
  // 1 here, 2 for intervals.
  return ClasCompareImg(img.get(), smp.get(), args.Text("out").c_str(), 1);
}

int RunInterval(const Arguments& args, Context& context) {
  Img img;
  Smp smp;
  if (const int code = OpenImageAndTable(args, context, img, smp)) return code;
  return ClasCompareImg(img.get(), smp.get(), args.Text("out").c_str(), 2);
}

int RunBool(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  const std::string op = args.Text("operacion");
  // "y" or "and" maps to 1 and "o" or "or" maps to 2. Any other word maps to 0, and the
  // explanation is stored before ClasBoolImg receives that 0.
  const int type = op == "y" || op == "and" ? 1 : op == "o" || op == "or" ? 2 : 0;
  if (type == 0) Explain("operacion " + op + ": y (and) u o (or)");
  return ClasBoolImg(img.get(), args.Text("out").c_str(), type);
}

int RunBoxes(const Arguments& args, Context& context) {
  Img img;
  Smp smp;
  if (const int code = OpenImageAndTable(args, context, img, smp)) return code;
  return ClasParaleImg(img.get(), smp.get(), args.Text("out").c_str());
}

int RunTralin(const Arguments& args, Context& context) {
  Img img;
  Smp smp;
  if (const int code = OpenImageAndTable(args, context, img, smp)) return code;
  // tipo selects the transform: 1 linear combination plus constant, 2 weighted mean, 3 radiance, 4
  // reflectance.
  return ClasTralinIndexImg(img.get(), smp.get(), args.Text("out").c_str(),
                            static_cast<int>(args.Integer("tipo")));
}

// Hidden layers from "a,b,c": three layers, or two when the third is below 2, or one
// when the second is below 2, as the training dialog counts them.
bool HiddenLayers(const std::string& text, std::vector<int>& layers) {
  // Field sizes collected before the layer count is decided.
  std::vector<int> sizes;
  std::size_t start = 0;
  // Using <= instead of < lets the last field, after the final comma, be parsed too.
  while (start <= text.size()) {
    // When no comma remains, find returns npos and min clamps it to the end of the text.
    const std::size_t end = std::min(text.find(',', start), text.size());
    int64_t v = 0;
    // Each field must parse as an integer from 0 to 255, otherwise the whole text is rejected.
    if (!ParseInt64(text.substr(start, end - start), v) || v < 0 || v > 255) return false;
    sizes.push_back(static_cast<int>(v));
    // After the last field, end equals size, so start becomes size+1 and the loop stops.
    start = end + 1;
  }
  if (sizes.empty() || sizes.size() > 3) return false;
  // Missing fields count as 0. For example, "8,5" becomes 8,5,0.
  sizes.resize(3, 0);
  int count = 3;
  // Later tests override earlier ones. "10,0,0" gives count 1, that is {10}. "8,1,6" also gives 1,
  // because the second size is below 2 even though the third is 6. "0,5,5" gives no hidden layers.
  if (sizes[2] < 2) count = 2;
  if (sizes[1] < 2) count = 1;
  if (sizes[0] < 1) count = 0;
  layers.assign(sizes.begin(), sizes.begin() + count);
  return true;
}

// Everything is validated before the network is allocated, so bad parameters never reach
// SetMemTrainBak.
int RunTrain(const Arguments& args, Context& context) {
  context.subject.input = args.Text("smp");
  context.subject.output = args.Text("w");
  std::vector<int> hidden;
  if (!HiddenLayers(args.Text("capas"), hidden)) {
    Explain("capas " + args.Text("capas") + ": hasta tres tamanos separados por comas (0 a 255)");
    return kErrBadParameters;
  }
  for (const char* name : {"inclinacion", "desplazamiento", "velocidad", "error"}) {
    const double v = args.Real(name);
    // Written as a negated range test so that NaN also fails, since every comparison with NaN is
    // false.
    if (!(v >= 0 && v <= 1)) {
      Explain(std::string(name) + " fuera de 0 a 1");
      return kErrBadParameters;
    }
  }
  // SetMemTrainBak reads the table at the given path itself. The layer count and sizes come from
  // HiddenLayers, and hidden.data() may be empty when count is 0.
  Bak bak(SetMemTrainBak(static_cast<int>(hidden.size()), hidden.data(), args.Real("inclinacion"),
                         args.Real("desplazamiento"), args.Real("velocidad"), args.Real("error"),
                         args.Text("smp").c_str()));
  if (!bak) {
    Explain("tabla " + args.Text("smp") + " (no se puede leer, o sin muestras, valores o clases)");
    return kErrBakPropCalc;
  }
  bak->HWndProg = context.progress;
  // TrainBak writes the weights to the .w path and stops after at most --iteraciones iterations.
  if (const int code = TrainBak(bak.get(), args.Text("w").c_str(), static_cast<int>(args.Integer("iteraciones")))) {
    return code;
  }
  // Iteracion minus one is the count the summary uses. A result of 0 or less prints the mean error
  // term as 0.0 instead of dividing.
  const int iterations = bak->Iteracion - 1;
  std::printf("%s\n", FormatC("Ite:%d Maxerr:%7.3lf Aciertos:%7.3lf\n Sumerr:%7.3lf Sumecm/ite:%7.3lf",
                              iterations, bak->Maxerr, bak->Aciertos, bak->Sumerr,
                              iterations > 0 ? bak->Sumecm / iterations : 0.0)
                          .c_str());
  return kOk;
}

int RunNetFile(const Arguments& args, Context& context) {
  context.subject.input = args.Text("input");
  context.subject.output = args.Text("output");
  // Only paths are passed; the network weights, the input table and the output are all read and
  // written by ClasBakFile.
  return ClasBakFile(args.Text("w").c_str(), args.Text("input").c_str(), args.Text("output").c_str());
}

int RunNetImage(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  // minsalida is the lowest network output that assigns a class, and mindiferencia is the margin
  // required over the second output.
  return ClasBakImg(img.get(), args.Text("w").c_str(), args.Text("out").c_str(),
                    args.Real("minsalida"), args.Real("mindiferencia"));
}

int RunNetFuzzy(const Arguments& args, Context& context) {
  Img img;
  if (const int code = OpenImage(args.Text("header"), context, img)) return code;
  context.subject.output = args.Text("out");
  return ClasBakFuzImg(img.get(), args.Text("w").c_str(), args.Text("out").c_str());
}

// These helpers return Parameter values. Table takes its help text per operation, so the
// classifiers share the name "tabla" with different descriptions.
Parameter Header() { return {"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"}; }
Parameter Table(const char* help) { return {"tabla", ParamType::kPath, nullptr, help}; }
Parameter Out() { return {"out", ParamType::kPath, nullptr, "cabecera de salida (.imx)"}; }

}  // namespace

// Handlers find each value by its parameter name, so the names here and in the Run functions must
// stay identical.
std::vector<Operation> ClassifyOperations() {
  return {
      {"maxverosimil",
       "Clasificacion por maxima verosimilitud de todas las bandas con las clases de una tabla",
       {Header(),
        {"smp", ParamType::kPath, nullptr, "tabla de entrenamiento (.smp): un valor por banda y la clase"},
        Out(),
        {"nivel", ParamType::kInteger, "99", "confianza: 90 o 99 (rechaza lo lejano a toda clase), 100 (nada)"},
        {"fuz", ParamType::kPath, "", "pertenencias (.fuz) para las estadisticas en vez de la columna de clase"},
        {"fuzzy", ParamType::kFlag, "0", "una banda de probabilidad (0 a 255) por clase en vez de la clase"}},
       RunBayes},
      {"compara", "Una banda 0/1 por fila de la tabla: banda, umbral y operador (1 >, 2 <, 3 =), 3 clases",
       {Header(), Table("tabla de reglas (.smp)"), Out()}, RunCompare},
      {"intervalo", "Una banda 0/1 por fila de la tabla: banda, minimo y maximo (ambos incluidos)",
       {Header(), Table("tabla de intervalos (.smp)"), Out()}, RunInterval},
      {"logico", "Una banda 0/1: Y (todas las bandas distintas de 0) u O (alguna)",
       {Header(), Out(), {"operacion", ParamType::kText, "y", "y (and) u o (or)"}}, RunBool},
      {"cajas", "Clasificacion por paralelepipedos: la primera clase cuyas cajas contienen el pixel",
       {Header(), Table("tabla de cajas (.smp): banda, minimo, maximo y clase; una fila por banda y clase"), Out()},
       RunBoxes},
      {"translin", "Transformaciones lineales de las bandas (REAL): una banda por fila de la tabla",
       {Header(), Table("tabla de coeficientes (.smp)"), Out(),
        {"tipo", ParamType::kInteger, "1",
         "1 combinacion lineal mas constante, 2 media ponderada, 3 radiancia, 4 reflectividad"}},
       RunTralin},
      {"entrena", "Entrena una red de retropropagacion con una tabla de muestras (.w y .fuz)",
       {{"smp", ParamType::kPath, nullptr, "tabla de entrenamiento (.smp)"},
        {"w", ParamType::kPath, nullptr, "pesos de salida (.w); las salidas de cada muestra van a .fuz"},
        {"capas", ParamType::kText, "10,0,0", "nodos de hasta tres capas intermedias"},
        {"inclinacion", ParamType::kReal, "0.8", "divisor de la sigmoide (0 a 1)"},
        {"desplazamiento", ParamType::kReal, "0.8", "desplazamiento de la sigmoide (0 a 1)"},
        {"velocidad", ParamType::kReal, "0.7", "velocidad de convergencia (0 a 1)"},
        {"error", ParamType::kReal, "0.2", "error limite (0 a 1)"},
        {"iteraciones", ParamType::kInteger, "30000", "iteraciones como maximo (0 a 30000)"}},
       RunTrain},
      {"redfichero", "Clasifica una tabla de muestras con una red entrenada (.smp y .fuz)",
       {{"w", ParamType::kPath, nullptr, "pesos de la red (.w)"},
        {"input", ParamType::kPath, nullptr, "tabla de entrada (.smp)"},
        {"output", ParamType::kPath, nullptr, "tabla clasificada (.smp); sus salidas van a .fuz"}},
       RunNetFile},
      {"redimagen", "Imagen de clases de una imagen BYTE por una red entrenada",
       {Header(), {"w", ParamType::kPath, nullptr, "pesos de la red (.w)"}, Out(),
        {"minsalida", ParamType::kReal, "0.5", "salida minima para asignar clase (0.1 a 1)"},
        {"mindiferencia", ParamType::kReal, "0.1", "diferencia minima con la segunda salida (0.1 a 1)"}},
       RunNetImage},
      {"redfuzzy", "Una banda de pertenencia (0 a 255) por salida de una red entrenada",
       {Header(), {"w", ParamType::kPath, nullptr, "pesos de la red (.w)"}, Out()}, RunNetFuzzy},
  };
}

}  // namespace kel::cli
