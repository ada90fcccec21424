// Experimental semivariograms of one point set or of two, and their report.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/surface.h"
#include "kel/text.h"

namespace kel::vec {
namespace {

// Variogram reads only the first kMaxVarioPoints points of a larger set, while CrossVariogram
// refuses either set above kMaxCrossPoints with kErrControlPointsNumber.
constexpr uint32_t kMaxVarioPoints = 3000;
constexpr uint32_t kMaxCrossPoints = 4000;

double Horizontal(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Distance classes of width increment centred on k·increment; each class k keeps its pair count
// and its sums of distances and of squared Z differences.
struct Lags {
  double increment = 0, tolerance = 0;
  uint64_t classes = 0;  // n: classes 0 … n − 1
  struct Sums {
    uint64_t count = 0;
    double distance = 0, squares = 0;
  };
  // Only the classes that receive a pair exist, so a tiny increment costs nothing.
  std::map<uint64_t, Sums> sums;

  // Class k ≥ 1 takes d when k·I − T < d < k·I + T; with T = I/2 only the class nearest
  // d/I can, but its neighbours are tried too, against the same strict bounds.
  void Add(double d, double dz2) {
    // Example with I = 10, T = 5: d = 23 gives q = 2, and only k = 2 passes (15 < 23 < 25). d = 25
    // lands on the bound of classes 2 and 3 and is counted in neither, and any d ≤ 5 fails k = 1,
    // so class 0 is never filled.
    const double q = std::floor(d / increment + 0.5);
    for (double k = std::max(1.0, q - 1); k <= q + 1; ++k) {
      // Classes stop at classes − 1, so a distance beyond the last class centre plus the tolerance
      // is dropped.
      if (k > static_cast<double>(classes) - 1) break;
      if (k * increment - tolerance < d && d < k * increment + tolerance) {
        Sums& s = sums[static_cast<uint64_t>(k)];
        ++s.count;
        s.distance += d;
        s.squares += dz2;
      }
    }
  }
};

struct Summary {
  double mean_nearest = 0, max_distance = 0;
};

// Runs one O(n²) pass over the first n points. It finds each point's nearest neighbour at a
// positive distance, so coincident points are ignored, and the largest distance over all pairs.
int NearestDistances(const VecRecord& vec, uint32_t n, ProgressReporter& progress,
                     Summary& out) {
  double sum = 0, max_d = 0;
  bool positive = false;
  for (uint32_t i = 0; i < n; ++i) {
    if (!progress.Step(i, n)) return kErrInterrupted;
    double nearest = 999999999.0;
    for (uint32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double d = Horizontal(vec.X[i] - vec.X[j], vec.Y[i] - vec.Y[j]);
      if (d > 0 && d < nearest) nearest = d;
      if (d > max_d) max_d = d;
    }
    positive = positive || max_d > 0;
    sum += nearest;
  }
  // Only coincident points give no positive distance at all, and then no increment could be
  // formed.
  if (!positive) return kErrShortControlPoints;
  out.mean_nearest = sum / n;
  out.max_distance = max_d;
  return kOk;
}

// The map is ordered by class, so Lag and Gamma come out by increasing distance: Lag is the mean
// pair distance of a class and Gamma is half the mean squared Z difference.
int Store(VarioRecord& vario, uint32_t points, const Summary& s, const Lags& lags) {
  std::vector<double> gamma, lag;
  for (const auto& [k, sums] : lags.sums) {
    if (sums.count == 0) continue;
    lag.push_back(sums.distance / static_cast<double>(sums.count));
    gamma.push_back(sums.squares / (2.0 * static_cast<double>(sums.count)));
  }
  // Both arrays are filled before the old ones are freed, so a failed allocation leaves the record
  // as it was. With no pairs, Gamma and Lag become null and NumLag 0.
  double* g = nullptr;
  double* l = nullptr;
  if (!gamma.empty()) {
    g = static_cast<double*>(std::malloc(gamma.size() * sizeof(double)));
    l = static_cast<double*>(std::malloc(lag.size() * sizeof(double)));
    if (!g || !l) {
      std::free(g);
      std::free(l);
      return kErrBufferMemory;
    }
    std::copy(gamma.begin(), gamma.end(), g);
    std::copy(lag.begin(), lag.end(), l);
  }
  std::free(vario.Gamma);
  std::free(vario.Lag);
  vario.Gamma = g;
  vario.Lag = l;
  vario.NumLag = static_cast<uint32_t>(gamma.size());
  vario.NumPuntos = points;
  vario.DistMedia = s.mean_nearest;
  vario.DistMax = s.max_distance;
  vario.Incremento = lags.increment;
  vario.Tolerancia = lags.tolerance;
  return kOk;
}

// Example: mean nearest 10 and multiple 2 give I = 20, T = 10. A maximum distance of 95 gives
// trunc(4.75) + 1 = 5 classes, 0 … 4. A multiple of zero or below counts as 1.
Lags MakeLags(const Summary& s, int32_t multiple) {
  Lags lags;
  lags.increment = s.mean_nearest * (multiple <= 0 ? 1 : multiple);
  lags.tolerance = lags.increment / 2;
  // The cap at 1e18 keeps the conversion in range when the increment is tiny against the maximum
  // distance.
  lags.classes = static_cast<uint64_t>(std::min(1e18, std::trunc(s.max_distance / lags.increment) + 1));
  return lags;
}

int Variogram(VecRecord& vec, VarioRecord& vario, int32_t multiple) {
  const uint32_t n = std::min(vec.NumCoor, kMaxVarioPoints);
  if (n < 2) return kErrShortControlPoints;
  ProgressReporter progress(vario.HWndProg, &vario.Progreso);
  Summary s;
  if (const int code = NearestDistances(vec, n, progress, s)) return code;
  Lags lags = MakeLags(s, multiple);
  for (uint32_t i = 0; i < n; ++i) {
    if (!progress.Step(i, n)) return kErrInterrupted;
    // Each unordered pair is counted once, since j starts after i.
    for (uint32_t j = i + 1; j < n; ++j) {
      const double d = Horizontal(vec.X[i] - vec.X[j], vec.Y[i] - vec.Y[j]);
      const double dz = vec.Z[i] - vec.Z[j];
      lags.Add(d, dz * dz);
    }
  }
  return Store(vario, vec.NumCoor, s, lags);
}

// Spacing, and so the increment, comes from set a alone. Every point of a is then paired with
// every point of b.
int CrossVariogram(VecRecord& a, VecRecord& b, VarioRecord& vario, int32_t multiple) {
  if (a.NumCoor > kMaxCrossPoints || b.NumCoor > kMaxCrossPoints) return kErrControlPointsNumber;
  if (a.NumCoor < 2 || b.NumCoor < 1) return kErrShortControlPoints;
  ProgressReporter progress(vario.HWndProg, &vario.Progreso);
  Summary s;
  if (const int code = NearestDistances(a, a.NumCoor, progress, s)) return code;
  Lags lags = MakeLags(s, multiple);
  for (uint32_t i = 0; i < a.NumCoor; ++i) {
    if (!progress.Step(i, a.NumCoor)) return kErrInterrupted;
    for (uint32_t j = 0; j < b.NumCoor; ++j) {
      const double d = Horizontal(a.X[i] - b.X[j], a.Y[i] - b.Y[j]);
      const double dz = a.Z[i] - b.Z[j];
      lags.Add(d, dz * dz);
    }
  }
  return Store(vario, a.NumCoor, s, lags);
}

std::string Report(const VarioRecord& v) {
  std::string text = FormatC("Total coordenadas=%ld\n", static_cast<long>(v.NumPuntos));
  text += FormatC("Distancia media entre vecinos=%12.3lf\n", v.DistMedia);
  text += FormatC("Maxima distancia=%12.3lf\n", v.DistMax);
  text += FormatC("Incremento =%12.3lf\n", v.Incremento);
  text += FormatC("Tolerancia en el entorno de un punto=%12.3lf\n", v.Tolerancia);
  text += FormatC("Numero de pares de distancias=%ld\n\n", static_cast<long>(v.NumLag));
  text += "Distancia(lag)  Momento de inercia(gamma)  \n";
  for (uint32_t k = 0; k < v.NumLag; ++k) {
    text += FormatC("%5ld %12.3lf  %12.3lf\n", static_cast<long>(k), v.Lag[k], v.Gamma[k]);
  }
  return text;
}

}  // namespace
}  // namespace kel::vec

using namespace kel;

// calloc leaves Gamma and Lag null, so Store may free them on the first call.
extern "C" VarioRecord* SetMemVario(void) {
  return static_cast<VarioRecord*>(std::calloc(1, sizeof(VarioRecord)));
}

// Accepts a null record and always returns kOk.
extern "C" int FreeMemVario(VarioRecord* vario) {
  if (vario) {
    std::free(vario->Gamma);
    std::free(vario->Lag);
  }
  std::free(vario);
  return kOk;
}

extern "C" int SetVario(VecRecord* vec, VarioRecord* vario, int32_t Multiplo) {
  return Guarded([&]() -> int {
    if (!vec || !vario) return kErrRange;
    return vec::Variogram(*vec, *vario, Multiplo);
  });
}

extern "C" int SetCrosVario(VecRecord* vecA, VecRecord* vecB, VarioRecord* vario,
                            int32_t Multiplo) {
  return Guarded([&]() -> int {
    if (!vecA || !vecB || !vario) return kErrRange;
    return vec::CrossVariogram(*vecA, *vecB, *vario, Multiplo);
  });
}

extern "C" int SetFileVario(VarioRecord* vario, const char* path) {
  return Guarded([&]() -> int {
    if (!vario || !path) return kErrOpenFile;
    // A record claiming lags without the arrays is rejected before any file is written.
    if (vario->NumLag > 0 && (!vario->Lag || !vario->Gamma)) return kErrRange;
    return WriteFileAtomically(path, vec::Report(*vario), kErrOpenFile, kErrWriteFile);
  });
}
