// kelcli operations on surfaces: raster models from vectors, variograms, kriging.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kel/files.h"
#include "kel/paths.h"

#include "kel/errors.h"
#include "kel/surface.h"
#include "kel/text.h"
#include "kel/vector.h"
#include "operations.h"
#include "surface_model.h"

namespace kel::cli {
namespace {

// Lets a VecPtr hand its record to DeleteVec when the pointer is destroyed or reset, so every
// early return in the operations below releases a loaded vector file without an explicit call.
struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};
using VecPtr = std::unique_ptr<VecRecord, VecDeleter>;
// Gives variogram records the same scoped ownership: FreeMemVario runs when the VarioPtr goes out
// of scope, including on the error returns after SetVario or SetCrosVario.
struct VarioDeleter {
  void operator()(VarioRecord* v) const { FreeMemVario(v); }
};
using VarioPtr = std::unique_ptr<VarioRecord, VarioDeleter>;

// Allocates a record into vec and loads path into it. A null allocation gives kErrBufferMemory,
// and a nonzero code from CargaVec is returned unchanged. The context's input is set only while it
// is still empty, so the two-input operations keep input1 as their recorded input.
int LoadVector(const std::string& path, Context& context, VecPtr& vec) {
  if (context.subject.input.empty()) context.subject.input = path;
  vec.reset(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), path.c_str())) return code;
  // The progress handle is attached only after a successful load, so the raster and variogram
  // calls made later on this record get it.
  vec->HWndProg = context.progress;
  return kOk;
}

// Band 1 of a loaded image as floats, read whole.
int ReadWholeBand(const ImgRecord& img, std::vector<float>& out) {
  const CabRecord& cab = *img.cab;
  const std::string type = cab.data_type;
  const std::size_t n = static_cast<std::size_t>(cab.columns) * static_cast<std::size_t>(cab.rows);
  // The sample width comes from the header's data type: BYTE is 1 byte, INTEGER is 2, and any
  // other type is 4 bytes read as float. For example, 3 columns by 2 rows of INTEGER gives n = 6
  // and a 12-byte buffer.
  const std::size_t width = type == "BYTE" ? 1 : type == "INTEGER" ? 2 : 4;
  std::vector<unsigned char> bytes(n * width);
  // Reads the whole band file named by entry 1 of the header's file list, starting at offset 0. A
  // failed open or a short read gives kErrOpenBandRead.
  File f = OpenForReading(cab.file_names[1]);
  if (!f || !ReadFullyAt(f.get(), bytes.data(), bytes.size(), 0)) return kErrOpenBandRead;
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (width == 1) {
      out[i] = bytes[i];
    } else if (width == 2) {
      int16_t v;
      // memcpy avoids an unaligned read and takes the value as a signed 16-bit integer in the
      // machine's native byte order.
      std::memcpy(&v, &bytes[i * 2], 2);
      out[i] = v;
    } else {
      // Four-byte samples are copied bit for bit into the float.
      std::memcpy(&out[i], &bytes[i * 4], 4);
    }
  }
  return kOk;
}

// The root mean square difference between a model and a reference image over the
// reference cells whose centres the model covers; printed, with the cells compared.
int CompareWithReference(const std::string& model_path, const std::string& reference_path) {
  Img model(SetMemImg()), reference(SetMemImg());
  if (!model || !reference) return kErrBufferMemory;
  if (const int code = CargaImg(model.get(), model_path.c_str())) return code;
  if (const int code = CargaImg(reference.get(), reference_path.c_str())) return code;
  std::vector<float> m, r;
  if (const int code = ReadWholeBand(*model, m)) return code;
  if (const int code = ReadWholeBand(*reference, r)) return code;
  const CabRecord& a = *model->cab;
  const CabRecord& b = *reference->cab;
  // Each image's cell size per axis comes from its own extent and size. Rows run downward from
  // max_y and columns run rightward from min_x, so the two grids may differ in resolution and
  // origin.
  const double a_cx = (a.max_x - a.min_x) / a.columns, a_cy = (a.max_y - a.min_y) / a.rows;
  const double b_cx = (b.max_x - b.min_x) / b.columns, b_cy = (b.max_y - b.min_y) / b.rows;
  double sum = 0;
  long long count = 0;
  for (int row = 0; row < b.rows; ++row) {
    // Each reference cell is sampled at its centre. For example, with b.max_y 100 and b_cy 10, row
    // 0 gives y = 95. With a.max_y 100 and a_cy 5, the model row is floor(5 / 5) = 1.
    const double y = b.max_y - (row + 0.5) * b_cy;
    const double ar = std::floor((a.max_y - y) / a_cy);
    // A reference row whose centre lies above or below the model is skipped whole, before its
    // columns are visited.
    if (ar < 0 || ar >= a.rows) continue;
    for (int c = 0; c < b.columns; ++c) {
      const double x = b.min_x + (c + 0.5) * b_cx;
      const double ac = std::floor((x - a.min_x) / a_cx);
      if (ac < 0 || ac >= a.columns) continue;
      // Both bands are row-major, so model cell (ar, ac) sits at ar * columns + ac. The difference
      // is taken in double.
      const double d = static_cast<double>(m[static_cast<std::size_t>(ar) * a.columns + static_cast<std::size_t>(ac)]) -
                       r[static_cast<std::size_t>(row) * b.columns + c];
      sum += d * d;
      ++count;
    }
  }
  // When no reference centre falls inside the model there is no mean to take, so kErrRange is
  // returned instead of dividing by zero.
  if (count == 0) return kErrRange;
  std::printf("%s", FormatC("RMS respecto de %s: %.3f (%lld celdas)\n",
                            std::string(FileNamePart(reference_path)).c_str(),
                            std::sqrt(sum / count), count).c_str());
  return kOk;
}

int BuildModel(const Arguments& args, Context& context) {
  // The method is compared in upper case, so the default "tri" matches "TRI".
  const std::string method = UpperAscii(args.Text("metodo"));
  const std::string input = args.Text("input"), output = args.Text("output");
  context.subject.input = input;
  context.subject.output = output;
  const double res = args.Real("resolucion");
  const double z_default = args.Real("zdefecto");
  const int extent = args.Flag("extdatos") ? 1 : 0;
  const long long neighbours = args.Integer("vecinos");
  // vecinos is range-checked for every method, including those that ignore it. A negative value or
  // one above 0xFFFFFFFF gives kErrRange here, while Neighbours below clamps instead.
  if (neighbours < 0 || neighbours > 0xFFFFFFFFLL) return kErrRange;
  // LIN works from the two paths directly. No vector is loaded, and input_open stays false.
  if (method == "LIN") {
    return DbvToRawMod(context.progress, input.c_str(), output.c_str(), res,
                       static_cast<float>(z_default));
  }
  VecPtr vec;
  // Unknown method names are rejected before the input file is loaded.
  if (method != "TRI" && method != "PENORI" && method != "POL" && method != "MINDIST" &&
      method != "INVDIST" && method != "INTERKEL") {
    return kErrBadParameters;
  }
  if (const int code = LoadVector(input, context, vec)) return code;
  context.subject.input_open = true;
  if (method == "TRI") return SetRawTri(vec.get(), output.c_str(), res, z_default, 3, extent);
  if (method == "PENORI") {
    return SetRawPenOriTri(vec.get(), output.c_str(), res, z_default, 1, extent);
  }
  if (method == "POL") {
    return SetRawPol(vec.get(), output.c_str(), res, z_default,
                     static_cast<int>(args.Integer("tipo")), extent);
  }
  // MINDIST is the Shepard call with the neighbour count fixed at 1, whatever vecinos says.
  if (method == "MINDIST") return SetRawShepard(vec.get(), output.c_str(), res, z_default, 3, extent, 1);
  if (method == "INVDIST") {
    return SetRawShepard(vec.get(), output.c_str(), res, z_default, 3, extent,
                         static_cast<uint32_t>(neighbours));
  }
  // Only INTERKEL reaches this point. It builds the experimental variogram with multiple 1 and
  // fits it with AutomaticVariogramModel. It then prints the fit and krigs with those three values
  // and the vecinos count.
  VarioPtr vario(SetMemVario());
  if (!vario) return kErrBufferMemory;
  vario->HWndProg = context.progress;
  if (const int code = SetVario(vec.get(), vario.get(), 1)) return code;
  AutomaticModel model;
  if (const int code = AutomaticVariogramModel(*vario, model)) return code;
  std::printf("%s", FormatC("Nugget=%.6g Sill=%.6g Range=%.6g\n", model.nugget, model.sill,
                            model.range).c_str());
  return SetRawOkriging(vec.get(), output.c_str(), res, extent, static_cast<uint32_t>(neighbours),
                        model.sill, model.nugget, model.range);
}

int RunModel(const Arguments& args, Context& context) {
  if (const int code = BuildModel(args, context)) return code;
  // referencia defaults to empty, so the comparison runs only when it is given and only after the
  // model was built. It then reads back the image just written at output.
  const std::string reference = args.Text("referencia");
  return reference.empty() ? kOk : CompareWithReference(args.Text("output"), reference);
}

int RunVariogram(const Arguments& args, Context& context) {
  VecPtr vec;
  if (const int code = LoadVector(args.Text("input"), context, vec)) return code;
  context.subject.input_open = true;
  context.subject.output = args.Text("output");
  VarioPtr vario(SetMemVario());
  if (!vario) return kErrBufferMemory;
  vario->HWndProg = context.progress;
  // multiplo is narrowed to int32 for SetVario. The report file is written only if SetVario
  // returns kOk.
  if (const int code = SetVario(vec.get(), vario.get(), static_cast<int32_t>(args.Integer("multiplo")))) {
    return code;
  }
  return SetFileVario(vario.get(), args.Text("output").c_str());
}

int RunCrossVariogram(const Arguments& args, Context& context) {
  VecPtr a, b;
  // Both inputs are loaded before anything else. If the second load fails, the first record is
  // still released by its VecPtr.
  if (const int code = LoadVector(args.Text("input1"), context, a)) return code;
  if (const int code = LoadVector(args.Text("input2"), context, b)) return code;
  context.subject.input_open = true;
  context.subject.output = args.Text("output");
  VarioPtr vario(SetMemVario());
  if (!vario) return kErrBufferMemory;
  vario->HWndProg = context.progress;
  if (const int code = SetCrosVario(a.get(), b.get(), vario.get(),
                                    static_cast<int32_t>(args.Integer("multiplo")))) {
    return code;
  }
  return SetFileVario(vario.get(), args.Text("output").c_str());
}

// Clamps instead of rejecting: -3 gives 0, 5000000000 gives 0xFFFFFFFF, and 7 stays 7.
uint32_t Neighbours(const Arguments& args) {
  const long long k = args.Integer("vecinos");
  return k < 0 ? 0 : k > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(k);
}

int RunKrige(const Arguments& args, Context& context) {
  VecPtr vec;
  if (const int code = LoadVector(args.Text("input"), context, vec)) return code;
  context.subject.input_open = true;
  context.subject.output = args.Text("output");
  // The sill, nugget and range are passed on as given, with no range check here.
  return SetRawOkriging(vec.get(), args.Text("output").c_str(), args.Real("resolucion"),
                        args.Flag("extdatos") ? 1 : 0, Neighbours(args), args.Real("sill"),
                        args.Real("nugget"), args.Real("range"));
}

int RunCokrige(const Arguments& args, Context& context) {
  VecPtr a, b;
  if (const int code = LoadVector(args.Text("input1"), context, a)) return code;
  if (const int code = LoadVector(args.Text("input2"), context, b)) return code;
  context.subject.input_open = true;
  context.subject.output = args.Text("output");
  // Cokriging takes one sill, nugget and range for each variable and a third triple for the cross
  // term. All nine are passed on unchecked, together with the neighbour count for the first input.
  return SetRawCkriging(a.get(), b.get(), args.Text("output").c_str(), args.Real("resolucion"),
                        args.Flag("extdatos") ? 1 : 0, Neighbours(args), args.Real("sill1"),
                        args.Real("sill2"), args.Real("sill12"), args.Real("nugget1"),
                        args.Real("nugget2"), args.Real("nugget12"), args.Real("range1"),
                        args.Real("range2"), args.Real("range12"));
}

}  // namespace

int AutomaticVariogramModel(const VarioRecord& vario, AutomaticModel& model) {
  // An empty variogram or a missing Gamma or Lag array gives kErrShortControlPoints before any
  // index is read.
  if (vario.NumLag == 0 || !vario.Gamma || !vario.Lag) return kErrShortControlPoints;
  // The middle lag is found by integer division. For NumLag 7, half is 3, so the nugget is
  // Gamma[0], the sill is Gamma[3] and the range is Lag[3]. For NumLag 1, half is 0, so the sill
  // equals the nugget.
  const uint32_t half = vario.NumLag / 2;
  model.nugget = vario.Gamma[0];
  model.sill = vario.Gamma[half];
  model.range = vario.Lag[half];
  return kOk;
}

std::vector<Operation> SurfaceOperations() {
  // One flag definition is shared by modelo, kriging and cokriging, so its name and default cannot
  // drift apart.
  const Parameter extent{"extdatos", ParamType::kFlag, "0",
                         "extension de los vertices en vez de la cabecera del DBV"};
  // Each entry pairs a command name, a description and a parameter list with the handler that runs
  // it. Each parameter has a name, type, default (nullptr where none is given) and help text.
  return {
      {"modelo", "Modelo raster (IMX) desde vectores DBV: triangulos, poligonos, puntos o lineas",
       {{"input", ParamType::kPath, nullptr, "vectores de entrada (.dbv)"},
        {"output", ParamType::kPath, nullptr, "cabecera de la imagen de salida (.imx)"},
        {"metodo", ParamType::kText, "tri",
         "tri (MDTTri), penori (pendiente, orientacion, sombreado), pol (IMXPol), "
         "mindist, invdist, lin (MDTLin, curvas o lados) o interkel (kriging automatico)"},
        {"resolucion", ParamType::kReal, "1", "tamano de celda en unidades del DBV"},
        {"zdefecto", ParamType::kReal, "0", "Z donde no hay datos (tri, lin)"},
        {"vecinos", ParamType::kInteger, "5", "invdist, interkel: puntos vecinos (1 a 20)"},
        {"tipo", ParamType::kInteger, "1", "pol: 1 BYTE, 2 INTEGER, 3 REAL"},
        extent,
        {"referencia", ParamType::kPath, "", "imagen con la que medir la diferencia RMS"}},
       RunModel},
      {"variograma", "Semivariograma experimental de un archivo de puntos DBV",
       {{"input", ParamType::kPath, nullptr, "puntos (.dbv)"},
        {"output", ParamType::kPath, nullptr, "informe de texto"},
        {"multiplo", ParamType::kInteger, "1", "intervalo en distancias medias entre vecinos"}},
       RunVariogram},
      {"variogramacruzado", "Variograma cruzado de dos archivos de puntos DBV (maximo 4000 cada uno)",
       {{"input1", ParamType::kPath, nullptr, "puntos de la variable 1 (.dbv)"},
        {"input2", ParamType::kPath, nullptr, "puntos de la variable 2 (.dbv)"},
        {"output", ParamType::kPath, nullptr, "informe de texto"},
        {"multiplo", ParamType::kInteger, "100", "intervalo en distancias medias entre vecinos"}},
       RunCrossVariogram},
      {"kriging", "Kriging ordinario con modelo exponencial",
       {{"input", ParamType::kPath, nullptr, "puntos (.dbv)"},
        {"output", ParamType::kPath, nullptr, "cabecera de la imagen de salida (.imx)"},
        {"resolucion", ParamType::kReal, "1", "tamano de celda"},
        {"vecinos", ParamType::kInteger, "5", "puntos vecinos (1 a 20)"},
        {"sill", ParamType::kReal, "1", "meseta"},
        {"nugget", ParamType::kReal, "0", "efecto pepita"},
        {"range", ParamType::kReal, "100", "alcance"},
        extent},
       RunKrige},
      {"cokriging", "Cokriging ordinario de una variable principal con una secundaria",
       {{"input1", ParamType::kPath, nullptr, "puntos de la variable 1 (.dbv)"},
        {"input2", ParamType::kPath, nullptr, "puntos de la variable 2 (.dbv)"},
        {"output", ParamType::kPath, nullptr, "cabecera de la imagen de salida (.imx)"},
        {"resolucion", ParamType::kReal, "1", "tamano de celda"},
        {"vecinos", ParamType::kInteger, "5", "puntos vecinos de la variable 1"},
        {"sill1", ParamType::kReal, "1", "meseta de la variable 1"},
        {"sill2", ParamType::kReal, "1", "meseta de la variable 2"},
        {"sill12", ParamType::kReal, "0.5", "meseta del covariograma 1-2"},
        {"nugget1", ParamType::kReal, "0", "pepita de la variable 1"},
        {"nugget2", ParamType::kReal, "0", "pepita de la variable 2"},
        {"nugget12", ParamType::kReal, "0", "pepita del covariograma 1-2"},
        {"range1", ParamType::kReal, "100", "alcance de la variable 1"},
        {"range2", ParamType::kReal, "100", "alcance de la variable 2"},
        {"range12", ParamType::kReal, "100", "alcance del covariograma 1-2"},
        extent},
       RunCokrige},
  };
}

}  // namespace kel::cli
