// kelcli operations on reference systems and control points: proyecta, referencias, ajuste.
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
#include "pointlines.h"
#include "projection.h"

namespace kel::cli {
namespace {

// Lets unique_ptr release a reference system record through FreeMemRef, so every early return
// below frees the record without an explicit call.
struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
using RefPtr = std::unique_ptr<RefRecord, RefDeleter>;

// Same role for fit records: the unique_ptr in RunFit frees the record through FreeMemFit on every
// return path.
struct FitDeleter {
  void operator()(FitRecord* f) const { FreeMemFit(f); }
};

// Replaces whatever ref held with a newly allocated record and fills it by name. It returns the
// memory error when the allocation gives null, and otherwise CargaRef's code, where 0 means
// loaded. When loading fails, ref still owns the record, and its deleter frees it later.
int LoadSystem(const std::string& name, RefPtr& ref) {
  ref.reset(SetMemRef());
  if (!ref) return kErrSysRefMemory;
  // CargaRef takes a non-const char pointer, so the name goes through a local copy rather than the
  // caller's const string.
  std::string copy = name;
  return CargaRef(ref.get(), copy.data());
}

int RunProject(const Arguments& args, Context&) {
  RefPtr src, dst;
  // A non-zero code means the system did not load. The detail names the system and points to the
  // operation that lists the valid names.
  if (const int code = LoadSystem(args.Text("source"), src)) {
    SetErrorDetail("sistema de origen \"" + args.Text("source") + "\" (kelcli referencias los lista)");
    return code;
  }
  if (const int code = LoadSystem(args.Text("target"), dst)) {
    SetErrorDetail("sistema de destino \"" + args.Text("target") + "\" (kelcli referencias los lista)");
    return code;
  }
  // Both records are loaded before the Projection is built from them. The 2 is how many numbers
  // each point line holds ("X Y" or "lon lat").
  return ConvertPointFile(args.Text("input"), args.Text("output"), 2, Projection(*src, *dst));
}

// Prints the path of the reference system file, a heading row and a row of undefined names. It
// then prints the UTM zones as two summary rows and one row per system of the file. Each row comes
// from a record loaded by name, so a system that does not load ends the list with its code.
int RunRefs(const Arguments&, Context&) {
  const std::string path = RefFilePath();
  std::printf("Archivo de sistemas de referencia: %s\n", path.c_str());
  std::printf("%-20s %-24s %-20s %s\n", "Nombre", "Proyeccion", "Elipsoide", "dx dy dz");
  std::printf("%-20s %-24s %-20s\n", "RNDEF", "PNDEF", "ENDEF");
  RefPtr utm;
  // Only UTM1N is loaded. Both summary rows show its projection, ellipsoid and shifts, and no
  // other zone is checked here.
  if (const int code = LoadSystem("UTM1N", utm)) return code;
  std::printf("%-20s %-24s %-20s %d %d %d\n", "UTM1N..UTM60N", utm->Proyec, utm->Elipsoide,
              utm->dx, utm->dy, utm->dz);
  std::printf("%-20s %-24s %-20s %d %d %d\n", "UTM1S..UTM60S", utm->Proyec, utm->Elipsoide,
              utm->dx, utm->dy, utm->dz);
  // The file is opened after the UTM rows are printed, so those rows already appear on the output
  // when the file cannot be opened.
  RefFileReader reader;
  if (const int code = reader.Open(path)) {
    SetErrorDetail("archivo de sistemas de referencia \"" + path + "\"");
    return code;
  }
  RefEntryHead head;
  RefEntryBody body;
  // read() is how many entries have been taken and count() how many the file holds. Each entry is
  // a head followed by a body, read in that order.
  while (reader.read() < reader.count()) {
    if (const int code = reader.NextHead(head)) {
      // read() still counts only the entries before the failed one, so adding 1 gives its 1-based
      // position: a failure on the first entry reports system 1.
      SetErrorDetail(FormatC("sistema %lld de \"%s\"", static_cast<long long>(reader.read()) + 1, path.c_str()));
      return code;
    }
    if (const int code = reader.NextBody(body)) {
      SetErrorDetail("sistema " + head.name + " de \"" + path + "\"");
      return code;
    }
    // Each system is loaded as a user would load it: a damaged one stops the list.
    RefPtr ref;
    if (const int code = LoadSystem(head.name, ref)) {
      SetErrorDetail("el sistema " + head.name + " de \"" + path + "\" no se carga");
      return code;
    }
    // The printed values come from the loaded record, not from the head and body just read.
    std::printf("%-20s %-24s %-20s %d %d %d\n", ref->Nombre, ref->Proyec, ref->Elipsoide,
                ref->dx, ref->dy, ref->dz);
  }
  return kOk;
}

// Where the points of a control-point file stop reading: the line of the first item that
// is not a number, or how many points there are when the file ends early. The four lines
// of the header come first; each point is five items (identifier, x, y, X, Y).
std::string RecPointsProblem(const std::string& path) {
  std::string text;
  // An unreadable file returns an empty string, which RunFit treats as "no place found" and
  // answers with the general format hint.
  if (!ReadTextFile(path, text)) return "";
  LineReader lines(text);
  std::string_view line;
  // number is the 1-based line number, headers counts non-blank header lines, expected is the
  // point count taken from the fourth header line, and items counts point items accepted so far.
  long long number = 0, headers = 0, expected = 0, items = 0;
  while (lines.Next(line)) {
    ++number;
    // Blank lines are skipped both in the header and among the points, but they still count in
    // number, so messages give the real line.
    if (TrimBlanks(line).empty()) continue;
    if (headers < 4) {
      if (++headers == 4) {
        // The count is the text after the last blank, tab or colon of the fourth header line:
        // "Npuntos: 12" gives 12. If that text is not an integer, expected stays 0 and no point
        // item is checked.
        const auto colon = line.find_last_of(" \t:");
        std::int64_t n = 0;
        if (colon != std::string_view::npos && ParseInt64(TrimBlanks(line.substr(colon + 1)), n)) expected = n;
      }
      continue;
    }
    std::size_t pos = 0;
    // Items may be spread over lines in any way. Scanning stops at 5 * expected items, so with
    // expected 3 only the first 15 items are checked and anything after them is ignored.
    while (pos < line.size() && items < 5 * expected) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
      // An empty token only happens at blanks ending the line; the scan then moves to the next
      // line.
      if (pos == start) break;
      const std::string_view item = line.substr(start, pos - start);
      std::int64_t id = 0;
      double value = 0;
      // Items 0, 5, 10… open a point and must be non-negative integers; the other four must be
      // reals. Item 7, for example, is a coordinate of point 7 / 5 + 1 = 2.
      const bool ok = items % 5 == 0 ? ParseInt64(item, id) && id >= 0 : ParseReal(item, value);
      if (!ok) {
        // %.40s cuts a long bad item to 40 characters in the message.
        return FormatC("linea %lld: \"%.40s\" no es %s del punto %lld", number, std::string(item).c_str(),
                       items % 5 == 0 ? "el identificador" : "una coordenada", items / 5 + 1);
      }
      ++items;
    }
  }
  // With expected 4 and only 12 items read, the message says the file ends in point 12 / 5 + 1 = 3
  // of 4.
  if (items < 5 * expected) {
    return FormatC("el archivo acaba en el punto %lld de %lld", items / 5 + 1, expected);
  }
  return "";
}

int RunFit(const Arguments& args, Context&) {
  // The record is freed by FitDeleter on every return below.
  std::unique_ptr<FitRecord, FitDeleter> fit(SetMemFit());
  if (!fit) return kErrControlPointsMemory;
  const std::string rec = args.Text("rec");
  const auto degree = static_cast<int32_t>(args.Integer("grado"));
  // Any non-zero code is returned after at most one explanation. Codes not named in the branches
  // below get no explanation.
  if (const int code = CargaFit(fit.get(), rec.c_str(), degree)) {
    if (code == kErrSingularMatrix || code == kErrOverflow) {
      Explain(FormatC("los puntos de \"%s\" no determinan un polinomio de grado %d", rec.c_str(), degree));
    } else if (code == kErrShortControlPoints) {
      // 3, 6 and 10 are the coefficient counts of a polynomial in x and y of degree 1, 2 and 3.
      // Any other degree shows 10 in the message.
      Explain(FormatC("\"%s\": el grado %d necesita al menos %d puntos", rec.c_str(), degree,
                      degree == 1 ? 3 : degree == 2 ? 6 : 10));
    } else if (code == kErrImgRefSys || code == kErrImgCoords || code == kErrCoordsType ||
               code == kErrImgUnit || code == kErrImgUnitType || code == kErrControlPointsIdent ||
               code == kErrControlPointsNumber || code == kErrControlPointsReading) {
      // Only a reading error gets the file scanned for the failing item. The other format errors,
      // or a scan that finds nothing, get the pointer to the help.
      const std::string where = code == kErrControlPointsReading ? RecPointsProblem(rec) : "";
      Explain("archivo de puntos de control \"" + rec + "\"" +
              (where.empty() ? " (kelcli ajuste --help describe el formato)" : ": " + where));
    }
    return code;
  }
  // Runs only after the points loaded and fitted without error; its code is returned without
  // explanation.
  if (const int code = Fileadjustlib(fit.get())) return code;
  // One extra byte leaves room for the terminator. The report name printed below is this prefix
  // followed by .FIT.
  char prefix[KEL_PATH_MAX + 1];
  ExtPrefi(fit->NomFile, prefix);
  std::printf("%s", FormatC("Puntos: %d  Grado: %d  Emc: %.3f\nInforme: %s.FIT\n", fit->NumPun,
                            fit->Grado, fit->Emc, prefix).c_str());
  return kOk;
}

}  // namespace

// Each entry gives the operation name, its description, its parameters (name, type, default, help)
// and its handler. A null default appears on the parameters that have none.
std::vector<Operation> GeodesyOperations() {
  return {
      {"proyecta",
       "Convierte coordenadas entre dos sistemas de referencia (lineas \"X Y\" o \"lon lat\")",
       {{"source", ParamType::kText, nullptr, "sistema de origen (UTM30N, GEO_WGS84, ...)"},
        {"target", ParamType::kText, nullptr, "sistema de destino"},
        {"input", ParamType::kPath, "-", "archivo de puntos (- entrada estandar)"},
        {"output", ParamType::kPath, "-", "archivo de salida (- salida estandar)"}},
       RunProject},
      {"referencias", "Lista los sistemas de referencia disponibles", {}, RunRefs},
      {"ajuste",
       "Ajuste polinomico de puntos de control (.REC) e informe .FIT",
       {{"rec", ParamType::kPath, nullptr,
         "puntos de control (.rec): lineas Sis_Ref., Tipo_coord, Unidad y Npuntos, y una "
         "linea \"id x y X Y\" por punto"},
        {"grado", ParamType::kInteger, "1", "grado del polinomio, 1 a 3"}},
       RunFit},
  };
}

}  // namespace kel::cli
