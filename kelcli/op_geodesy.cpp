// kelcli operations on reference systems and control points: project, refs, fit.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kel/files.h"
#include "kel/fit.h"
#include "kel/reffile.h"
#include "kel/refsys.h"
#include "kel/settings.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "operations.h"

namespace kel::cli {
namespace {

struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
using RefPtr = std::unique_ptr<RefRecord, RefDeleter>;

struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};

// Decimals written: a millimetre in plane coordinates, 1e-9 degrees (0.1 mm) in
// geographic ones.
constexpr int kPlaneDecimals = 3;
constexpr int kDegreeDecimals = 9;
// Output is handed to the file or stdout in blocks of this size.
constexpr std::size_t kOutputBlock = 1u << 20;

int LoadSystem(const std::string& name, RefPtr& ref) {
  ref.reset(SetMemRef());
  if (!ref) return kErrSysRefMemory;
  std::string copy = name;
  return CargaRef(ref.get(), copy.data());
}

bool IsGeographic(const RefRecord& r) { return std::string_view(r.Proyec) == "GEOGRAPHIC"; }

bool SameDatum(const RefRecord& a, const RefRecord& b) {
  return a.SemiA == b.SemiA && a.SemiB == b.SemiB && a.dx == b.dx && a.dy == b.dy &&
         a.dz == b.dz;
}

// One point from the source system to the target: through geographic coordinates on the
// source datum, a datum shift when the two differ, and the target's projection.
class PointConverter {
 public:
  PointConverter(RefRecord& src, RefRecord& dst)
      : src_(src), dst_(dst), shift_(!SameDatum(src, dst)) {}

  int Convert(double x, double y, double& out_x, double& out_y) {
    src_.Xpla = x;
    src_.Ypla = y;
    if (const int code = PlaToGeo(&src_)) return code;
    if (shift_) {
      if (const int code = DatumToDatum(&src_, &dst_)) return code;
    } else {
      dst_.Lon = src_.Lon;
      dst_.Lat = src_.Lat;
    }
    if (const int code = GeoToPla(&dst_)) return code;
    out_x = dst_.Xpla;
    out_y = dst_.Ypla;
    return kOk;
  }

 private:
  RefRecord& src_;
  RefRecord& dst_;
  bool shift_;
};

// The next whitespace-separated token of `line` from `pos`.
std::string_view NextToken(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
  return line.substr(start, pos - start);
}

void AppendNumber(std::string& out, double v, int decimals) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  out.append(buf, r.ptr);
}

bool ReadAll(std::FILE* in, std::string& text) {
  char block[1 << 16];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) text.append(block, n);
  return !std::ferror(in);
}

// Where converted lines go: stdout as they come, or a file that appears only complete.
class Sink {
 public:
  explicit Sink(std::string path) : path_(std::move(path)) {}
  bool to_stdout() const { return path_ == "-"; }
  void Append(std::string& block) {
    if (to_stdout()) {
      std::fwrite(block.data(), 1, block.size(), stdout);
      block.clear();
    } else {
      whole_ += block;
      block.clear();
    }
  }
  int Finish() {
    if (to_stdout()) return std::fflush(stdout) == 0 ? kOk : kErrWriteFile;
    return WriteFileAtomically(path_, whole_, kErrOpenFile, kErrWriteFile);
  }

 private:
  std::string path_;
  std::string whole_;
};

int RunProject(const Arguments& args, Context&) {
  RefPtr src, dst;
  if (const int code = LoadSystem(args.Text("source"), src)) return code;
  if (const int code = LoadSystem(args.Text("target"), dst)) return code;
  const std::string input = args.Text("input");
  std::string text;
  if (input == "-") {
    if (!ReadAll(stdin, text)) return kErrReadFileData;
  } else {
    File in = OpenForReading(input);
    if (!in) return kErrOpenFile;
    if (!ReadAll(in.get(), text)) return kErrReadFileData;
  }
  Sink sink(args.Text("output"));
  PointConverter converter(*src, *dst);
  const int decimals = IsGeographic(*dst) ? kDegreeDecimals : kPlaneDecimals;
  LineReader lines(text);
  std::string_view line;
  std::string block;
  long long line_number = 0, failed = 0;
  int first_failure = kOk;
  while (lines.Next(line)) {
    ++line_number;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#') {
      block.append(line).push_back('\n');
      continue;
    }
    std::size_t pos = 0;
    double x = 0, y = 0;
    if (!ParseReal(NextToken(line, pos), x) || !ParseReal(NextToken(line, pos), y)) {
      sink.Append(block);
      std::fprintf(stderr, "kelcli project: linea %lld: se esperaban dos numeros\n",
                   line_number);
      return kErrReadFileData;
    }
    const std::string_view rest = line.substr(pos);
    double out_x = 0, out_y = 0;
    if (const int code = converter.Convert(x, y, out_x, out_y)) {
      if (first_failure == kOk) first_failure = code;
      ++failed;
      block += "* *";
    } else {
      AppendNumber(block, out_x, decimals);
      block.push_back(' ');
      AppendNumber(block, out_y, decimals);
    }
    block.append(rest).push_back('\n');
    if (block.size() >= kOutputBlock) sink.Append(block);
  }
  sink.Append(block);
  if (const int code = sink.Finish()) return code;
  if (failed > 0) {
    std::fprintf(stderr, "kelcli project: %lld puntos sin convertir (marcados * *)\n", failed);
  }
  return first_failure;
}

int RunRefs(const Arguments&, Context&) {
  const std::string path = RefFilePath();
  std::printf("Archivo de sistemas de referencia: %s\n", path.c_str());
  std::printf("%-20s %-24s %-20s %s\n", "Nombre", "Proyeccion", "Elipsoide", "dx dy dz");
  std::printf("%-20s %-24s %-20s\n", "RNDEF", "PNDEF", "ENDEF");
  RefPtr utm;
  if (const int code = LoadSystem("UTM1N", utm)) return code;
  std::printf("%-20s %-24s %-20s %d %d %d\n", "UTM1N..UTM60N", utm->Proyec, utm->Elipsoide,
              utm->dx, utm->dy, utm->dz);
  std::printf("%-20s %-24s %-20s %d %d %d\n", "UTM1S..UTM60S", utm->Proyec, utm->Elipsoide,
              utm->dx, utm->dy, utm->dz);
  RefFileReader reader;
  if (const int code = reader.Open(path)) return code;
  RefEntryHead head;
  RefEntryBody body;
  while (reader.read() < reader.count()) {
    if (const int code = reader.NextHead(head)) return code;
    if (const int code = reader.NextBody(body)) return code;
    // Each system is loaded as a user would load it: a damaged one stops the list.
    RefPtr ref;
    if (const int code = LoadSystem(head.name, ref)) {
      std::fprintf(stderr, "kelcli refs: %s no se carga\n", head.name.c_str());
      return code;
    }
    std::printf("%-20s %-24s %-20s %d %d %d\n", ref->Nombre, ref->Proyec, ref->Elipsoide,
                ref->dx, ref->dy, ref->dz);
  }
  return kOk;
}

int RunFit(const Arguments& args, Context&) {
  std::unique_ptr<FitRecord, FitDeleter> fit(SetMemFit());
  if (!fit) return kErrControlPointsMemory;
  const std::string rec = args.Text("rec");
  if (const int code = CargaFit(fit.get(), rec.c_str(), static_cast<int32_t>(args.Integer("grado")))) {
    return code;
  }
  if (const int code = Fileadjustlib(fit.get())) return code;
  char prefix[KEL_PATH_MAX + 1];
  ExtPrefi(fit->NomFile, prefix);
  std::printf("%s", FormatC("Puntos: %d  Grado: %d  Emc: %.3f\nInforme: %s.FIT\n", fit->NumPun,
                            fit->Grado, fit->Emc, prefix).c_str());
  return kOk;
}

}  // namespace

std::vector<Operation> GeodesyOperations() {
  return {
      {"project",
       "Convierte coordenadas entre dos sistemas de referencia (lineas \"X Y\" o \"lon lat\")",
       {{"source", ParamType::kText, nullptr, "sistema de origen (UTM30N, GEO_WGS84, ...)"},
        {"target", ParamType::kText, nullptr, "sistema de destino"},
        {"input", ParamType::kPath, "-", "archivo de puntos (- entrada estandar)"},
        {"output", ParamType::kPath, "-", "archivo de salida (- salida estandar)"}},
       RunProject},
      {"refs", "Lista los sistemas de referencia disponibles", {}, RunRefs},
      {"fit",
       "Ajuste polinomico de puntos de control (.REC) e informe .FIT",
       {{"rec", ParamType::kPath, nullptr, "archivo de puntos de control (.rec)"},
        {"grado", ParamType::kInteger, "1", "grado del polinomio, 1 a 3"}},
       RunFit},
  };
}

}  // namespace kel::cli
