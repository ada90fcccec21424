// The control-point file (.REC), the fit record's allocation, and CargaFit.
//
//   Sis_Ref.   : UTM30N
//   Tipo_coord : PLANAS
//   Unidad     : METRO
//   Npuntos    : n
//   then n lines:  identifier  initial-X initial-Y  final-X final-Y
//
// Items are separated by white space; only the first letter of each keyword is checked.
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "kel/errors.h"
#include "kel/fit.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// A .REC file is small; anything larger is not one.
constexpr std::size_t kRecMaxBytes = 256u << 20;
// The shortest point line: five one-character items and their separators.
constexpr std::size_t kMinPointLineBytes = 10;
// Attempts of CargaFit, the nudge of each point per attempt, and the error it accepts.
constexpr int kFitAttempts = 10;
constexpr double kNudge = 0.00001;
constexpr double kEmcLimit = 500.0;

void ReleaseArrays(FitRecord& fit) {
  for (double** a : {&fit.XFin, &fit.YFin, &fit.XIni, &fit.YIni, &fit.ResX, &fit.ResY}) {
    std::free(*a);
    *a = nullptr;
  }
  std::free(fit.Id);
  fit.Id = nullptr;
  fit.NumPun = 0;
}

bool AllocateArrays(FitRecord& fit, std::size_t n) {
  ReleaseArrays(fit);
  const std::size_t count = n == 0 ? 1 : n;
  fit.Id = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
  bool ok = fit.Id != nullptr;
  for (double** a : {&fit.XFin, &fit.YFin, &fit.XIni, &fit.YIni, &fit.ResX, &fit.ResY}) {
    *a = static_cast<double*>(std::calloc(count, sizeof(double)));
    ok = ok && *a != nullptr;
  }
  if (!ok) ReleaseArrays(fit);
  return ok;
}

// One header line "<keyword> <character> <word>": the keyword's first letter must be
// `letter`; the word goes into a field of kFitWordField and must pass `check`.
int ReadWordLine(TokenReader& tokens, char letter, int line_code, char* field,
                 int (*check)(char*)) {
  std::string_view keyword, value;
  char separator = 0;
  if (!tokens.Word(keyword) || !tokens.Char(separator) || !tokens.Word(value)) return line_code;
  if (std::toupper(static_cast<unsigned char>(keyword[0])) != letter) return line_code;
  if (!CopyField(field, kFitWordField, value)) return line_code;
  return check(field);
}

int ReadPoints(TokenReader& tokens, FitRecord& fit, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t id = 0;
    if (!tokens.Int(id) || id < 0 || id > std::numeric_limits<uint32_t>::max()) {
      return kErrControlPointsReading;
    }
    fit.Id[i] = static_cast<uint32_t>(id);
    if (!tokens.Real(fit.XIni[i]) || !tokens.Real(fit.YIni[i]) || !tokens.Real(fit.XFin[i]) ||
        !tokens.Real(fit.YFin[i])) {
      return kErrControlPointsReading;
    }
    if (!std::isfinite(fit.XIni[i]) || !std::isfinite(fit.YIni[i]) ||
        !std::isfinite(fit.XFin[i]) || !std::isfinite(fit.YFin[i])) {
      return kErrControlPointsReading;
    }
  }
  return kOk;
}

}  // namespace

int ReadRecText(std::string_view text, FitRecord& fit) {
  TokenReader tokens(text);
  if (const int code = ReadWordLine(tokens, 'S', kErrImgRefSys, fit.SisRef, NomRefOk)) {
    return code;
  }
  if (const int code = ReadWordLine(tokens, 'T', kErrImgCoords, fit.TipoCoor, NomCorOk)) {
    return code;
  }
  if (const int code = ReadWordLine(tokens, 'U', kErrImgUnit, fit.Unidad, NomUnidadOk)) {
    return code;
  }
  std::string_view keyword;
  char separator = 0;
  std::int64_t n = 0;
  if (!tokens.Word(keyword) || !tokens.Char(separator) || !tokens.Int(n)) {
    return kErrControlPointsNumber;
  }
  // The count is judged against the degree before the keyword's letter.
  if (n < FitTermCount(fit.Grado)) return kErrShortControlPoints;
  if (std::toupper(static_cast<unsigned char>(keyword[0])) != 'N') return kErrControlPointsNumber;
  if (n > std::numeric_limits<int32_t>::max()) return kErrControlPointsNumber;
  // A count the rest of the file cannot hold fails as reading its points would, without
  // asking for the memory first.
  if (static_cast<std::uint64_t>(n) > text.size() / kMinPointLineBytes + 1) {
    return kErrControlPointsReading;
  }
  const auto count = static_cast<std::size_t>(n);
  if (!AllocateArrays(fit, count)) return kErrControlPointsMemory;
  fit.NumPun = static_cast<int32_t>(n);
  if (const int code = ReadPoints(tokens, fit, count)) return code;
  for (std::size_t i = 0; i < count; ++i) fit.ResX[i] = fit.ResY[i] = 0.0;
  return kOk;
}

}  // namespace kel

using namespace kel;

extern "C" FitRecord* SetMemFit(void) {
  return static_cast<FitRecord*>(std::calloc(1, sizeof(FitRecord)));
}

extern "C" int FreeMemFit(FitRecord* fit) {
  if (!fit) return kOk;
  ReleaseArrays(*fit);
  std::free(fit);
  return kOk;
}

namespace {

int LoadAndFit(FitRecord* fit, const char* path, int32_t degree) {
  if (const int code = NomRecOk(path)) return code;
  if (const int code = CopyPath(fit->NomFile, path)) return code;
  fit->Grado = degree;
  if (FitTermCount(degree) == 0) return kErrPolynomDegree;
  std::string text;
  if (!ReadTextFile(path, text, kRecMaxBytes)) return kErrOpenRecFile;
  if (const int code = ReadRecText(text, *fit)) return code;
  // Points that leave the system singular are nudged apart a little more each attempt:
  // attempt k moves point i by k (i + 1) 1e-5 on top of the earlier attempts.
  for (int k = 0; k < kFitAttempts; ++k) {
    for (int32_t i = 0; i < fit->NumPun; ++i) {
      fit->XFin[i] += k * (i + 1) * kNudge;
      fit->YFin[i] += k * (i + 1) * kNudge;
    }
    if (const int code = CalcFit(fit)) return code;
    if (fit->Emc < kEmcLimit) break;
  }
  return fit->Emc > kEmcLimit ? kErrOverflow : kOk;
}

}  // namespace

extern "C" int CargaFit(FitRecord* fit, const char* path, int32_t degree) {
  if (!fit) return kErrControlPointsMemory;
  return Guarded([&] { return LoadAndFit(fit, path, degree); });
}
