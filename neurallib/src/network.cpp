// The back-propagation network: records, the W file, training and classification.
#include "kel/network.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kel/errors.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/smpfile.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

constexpr uint32_t kMaxLayers = 5;     // inputs, up to three hidden layers, outputs
constexpr uint32_t kMaxLayerNodes = 255;
// TrainBak refuses any MaxIter above this, which keeps the counter Iteracion (int32) well within
// range.
constexpr int kMaxIterations = 32767;

// The arrays a record owns. Records are handed out by address; their storage is found
// again by that address when they are released.
struct Storage {
  // The record's pointers point into the vectors below, so a Storage must stay where it is and its
  // vectors must not be resized once Allocate has run.
  BakRecord record{};
  std::vector<double> entradas, salidas, net, act, pesos, delta, objetivo, error;
  std::vector<uint32_t> nodos, prediccion;
  std::vector<int32_t> clase;
};

// A function-local static is constructed on first use, so the registry exists before any record is
// handed out.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::unordered_map<const BakRecord*, std::unique_ptr<Storage>>& Registry() {
  static std::unordered_map<const BakRecord*, std::unique_ptr<Storage>> r;
  return r;
}

// The key is the record's address inside the Storage; moving the unique_ptr into the map does not
// move the Storage, so that address stays valid until FreeMemBak removes it.
BakRecord* Register(std::unique_ptr<Storage> storage) {
  BakRecord* record = &storage->record;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().emplace(record, std::move(storage));
  return record;
}

// Sizes the layer arrays of a record from its layer sizes; `training` adds the arrays of
// the training state.
void Allocate(Storage& s, const std::vector<uint32_t>& nodes, uint32_t samples, bool training) {
  // Example: layers 4, 6, 3 give MaxNodos 6 and (3 - 1) * 36 = 72 weights. The value-initialized
  // record keeps every other pointer null and NumMuestras 0 unless `training` is set.
  BakRecord& b = s.record;
  s.nodos = nodes;
  b.NumCapas = static_cast<uint32_t>(nodes.size());
  b.Nodos = s.nodos.data();
  b.MaxNodos = static_cast<int32_t>(*std::max_element(nodes.begin(), nodes.end()));
  const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
  const std::size_t layers = nodes.size();
  s.pesos.assign((layers - 1) * m * m, 0.0);
  b.Pesos = s.pesos.data();
  // A loaded record ends here with Net and Act null, which is why ClasBakVec and ClasBakFileBody
  // supply their own arrays.
  if (!training) return;
  const uint32_t inputs = nodes.front(), outputs = nodes.back();
  b.NumMuestras = samples;
  s.entradas.assign(static_cast<std::size_t>(samples) * inputs, 0.0);
  s.salidas.assign(static_cast<std::size_t>(samples) * outputs, 0.0);
  s.net.assign(layers * m, 0.0);
  s.act.assign(layers * m, 0.0);
  s.delta.assign(layers * m, 0.0);
  s.objetivo.assign(outputs, 0.0);
  s.error.assign(outputs, 0.0);
  s.clase.assign(samples, 0);
  s.prediccion.assign(samples, 0);
  b.Entradas = s.entradas.data();
  b.Salidas = s.salidas.data();
  b.Net = s.net.data();
  b.Act = s.act.data();
  b.Delta = s.delta.data();
  b.Objetivo = s.objetivo.data();
  b.ErrorSalida = s.error.data();
  b.Clase = s.clase.data();
  b.Prediccion = s.prediccion.data();
}

// The initial weights come from this generator, seeded with 1 for every network, so that
// the same table and layers always start from the same weights: the classic portable
// linear congruential generator (next = next * 1103515245 + 12345, result
// (next / 65536) mod 32768), reduced modulo 1000.
class WeightGenerator {
 public:
  int Next() {
    // Unsigned arithmetic wraps modulo 2^32. From seed 1 the state becomes 1103527590, which gives
    // 16838 and then 838 after the reduction.
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u) % 1000;
  }

 private:
  uint32_t state_ = 1;
};

// j is a node of `layer` (from 1) and k a node of the layer before it. Example: MaxNodos 6, layer
// 2, j 1, k 3 gives 3 + 6 + 36 = 45.
double& Weight(BakRecord& b, uint32_t layer, uint32_t j, uint32_t k) {
  const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
  return b.Pesos[k + j * m + m * m * (layer - 1)];
}

// The derivative of the activation at x, from the activation s itself: s (1 - s) / I.
double SigDerivative(double s, double inclinacion) { return s * (1.0 - s) / inclinacion; }

// From 2 to 5 layers, each of 1..255 nodes; the same rule guards training records and loaded W
// files.
bool ValidLayers(const std::vector<uint32_t>& nodes) {
  if (nodes.size() < 2 || nodes.size() > kMaxLayers) return false;
  return std::all_of(nodes.begin(), nodes.end(),
                     [](uint32_t n) { return n >= 1 && n <= kMaxLayerNodes; });
}

// The ".fuz" name of a W file: the W path with its ".w" replaced by ".fuz".
bool FuzNameOfWeights(const std::string& wpath, std::string& fuz) {
  // The comparison is case-sensitive, so "RED.w" becomes "RED.fuz" while "A.W" and "A.wt" are
  // refused.
  if (wpath.size() < 2 || wpath.compare(wpath.size() - 2, 2, ".w") != 0) return false;
  fuz = wpath.substr(0, wpath.size() - 2) + ".fuz";
  return true;
}

// Rows follow the sample order; Prediccion counts from 0, so 1 is added to print the class.
std::string FuzText(const BakRecord& b) {
  std::string text;
  const uint32_t outputs = b.Nodos[b.NumCapas - 1];
  for (uint32_t j = 0; j < b.NumMuestras; ++j) {
    text += FormatC("%5u ", j + 1);
    for (uint32_t i = 0; i < outputs; ++i) {
      text += FormatC("%7.3lf ", b.Salidas[static_cast<std::size_t>(j) * outputs + i]);
    }
    text += FormatC(" %3d \n", static_cast<int>(b.Prediccion[j] + 1));
  }
  return text;
}

// Writes a set of small files, put in place together. 16 when one cannot be created.
int WriteSet(const std::vector<std::pair<std::string, std::string>>& files) {
  // Files are created in order; returning before Commit leaves the set uncommitted.
  OutputFiles outputs;
  for (const auto& [path, text] : files) {
    File file = outputs.Create(path);
    if (!file) return kErrOpenFile;
    if (!WriteFully(file.get(), text.data(), text.size())) return kErrWriteFile;
    if (!CloseChecked(file)) return kErrWriteFile;
  }
  return outputs.Commit();
}

// Lets ClasBakFileBody release its loaded record on every return path.
struct BakDeleter {
  void operator()(BakRecord* b) const { FreeMemBak(b); }
};
using Bak = std::unique_ptr<BakRecord, BakDeleter>;

// Every outcome of one training sample (forward pass, errors, prediction).
void TrainSample(BakRecord& b, uint32_t sample, int& hits) {
  // Steps run in order: targets from the sample's class, forward pass, errors and prediction, then
  // deltas from the old weights, and only then the weight updates.
  const uint32_t L = b.NumCapas, inputs = b.Nodos[0], outputs = b.Nodos[L - 1];
  const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
  b.Muestra = sample;
  // Example: class 2 with three outputs gives targets 0, 1, 0; a class outside 1..outputs gives
  // all zeros.
  for (uint32_t i = 0; i < outputs; ++i) b.Objetivo[i] = b.Clase[sample] == static_cast<int32_t>(i + 1) ? 1.0 : 0.0;
  ForwardPass(b, b.Entradas + static_cast<std::size_t>(sample) * inputs);
  const double* out = b.Act + (L - 1) * m;
  double* salidas = b.Salidas + static_cast<std::size_t>(sample) * outputs;
  b.ErrMaxMuestra = 0;
  b.MaxSalida = 0;
  uint32_t prediction = 0;
  for (uint32_t i = 0; i < outputs; ++i) {
    const double e = b.Objetivo[i] - out[i];
    b.ErrorSalida[i] = e;
    b.Sumerr += std::fabs(e);
    b.Sumecm += e * e;
    salidas[i] = out[i];
    // The strict comparison keeps the first output with the largest error of this sample.
    if (std::fabs(e) > b.ErrMaxMuestra) {
      b.ErrMaxMuestra = std::fabs(e);
      b.MuestraMaxErr = static_cast<int32_t>(sample);
      b.SalidaMaxErr = i;
    }
    // MaxSalida starts at 0 and the test is strict, so the first largest output wins, and output 0
    // is chosen when every output is 0.
    if (out[i] > b.MaxSalida) {
      b.MaxSalida = out[i];
      prediction = i;
    }
  }
  b.Prediccion[sample] = prediction;
  if (b.Clase[sample] == static_cast<int32_t>(prediction + 1)) ++hits;

  // Error terms from the output layer back, then every weight moves.
  double* delta = b.Delta;
  const double* act = b.Act;
  for (uint32_t i = 0; i < outputs; ++i) {
    // The output delta is the activation's slope at the output times the error.
    delta[(L - 1) * m + i] = SigDerivative(out[i], b.Inclinacion) * b.ErrorSalida[i];
  }
  // a is unsigned, so the loop stops after a = 1. Each pass takes the deltas of layer a back to
  // layer a-1 through the weights into layer a.
  for (uint32_t a = L - 1; a >= 1; --a) {
    for (uint32_t j = b.Nodos[a - 1]; j-- > 0;) {
      double sum = 0;
      // Weight(b, a, k, j) links node k of layer a to node j of layer a-1.
      for (uint32_t k = 0; k < b.Nodos[a]; ++k) sum += delta[a * m + k] * Weight(b, a, k, j);
      // Layer 0 holds the inputs, not activations of a node.
      const double s = a - 1 == 0 ? sig(b.Net[j], &b) : act[(a - 1) * m + j];
      delta[(a - 1) * m + j] = SigDerivative(s, b.Inclinacion) * sum;
    }
  }
  // Every delta was computed with the weights before this step, so the updates cannot disturb the
  // backward pass.
  for (uint32_t i = 1; i < L; ++i) {
    for (uint32_t j = 0; j < b.Nodos[i]; ++j) {
      const double step = delta[i * m + j] * b.VelConvergencia;
      for (uint32_t k = 0; k < b.Nodos[i - 1]; ++k) Weight(b, i, j, k) += step * act[(i - 1) * m + k];
    }
  }
  // Maxerr is reset per iteration by TrainBakBody and collects the largest sample error.
  b.Maxerr = std::max(b.Maxerr, b.ErrMaxMuestra);
}

// The percentage of one iteration: how far Maxerr has come down towards ErrorLimite.
int TrainingPercent(double maxerr, double limit) {
  // Example: maxerr 0.55 and limit 0.1 give 0.45 * 100 / 0.9 = 50. A limit of 1 or more gives 100;
  // a NaN or a maxerr of 1 or more gives 0.
  const double denominator = 1.0 - limit;
  if (!(denominator > 0)) return 100;
  const double p = (1.0 - maxerr) * 100.0 / denominator;
  if (!(p > 0)) return 0;
  return p >= 100 ? 100 : static_cast<int>(p);
}

}  // namespace

// The const_cast only lets Weight be used for reading; nothing in the record is changed.
std::string WeightFileText(const BakRecord& b) {
  std::string text = FormatC("%3u\n", b.NumCapas);
  for (uint32_t i = 0; i < b.NumCapas; ++i) text += FormatC("%3d ", static_cast<int>(b.Nodos[i]));
  text += "\n\n";
  text += FormatC("%7.3lf %7.3lf %7.3lf\n\n", b.Inclinacion, b.Desplazamiento, b.VelConvergencia);
  BakRecord& w = const_cast<BakRecord&>(b);
  for (uint32_t i = 1; i < b.NumCapas; ++i) {
    for (uint32_t j = 0; j < b.Nodos[i]; ++j) {
      for (uint32_t k = 0; k < b.Nodos[i - 1]; ++k) text += FormatC("%7.3lf ", Weight(w, i, j, k));
      text += "\n";
    }
    text += "\n";
  }
  return text;
}

// Numbers are read in file order; tokens after the last weight are never read.
BakRecord* ParseWeightFile(std::string_view text) {
  TokenReader tokens(text);
  int64_t layers = 0;
  // The layer count is checked before any size is read, so a bad count refuses the file at once.
  if (!tokens.Int(layers) || layers < 2 || layers > kMaxLayers) return nullptr;
  std::vector<uint32_t> nodes;
  for (int64_t i = 0; i < layers; ++i) {
    int64_t n = 0;
    if (!tokens.Int(n) || n < 1 || n > kMaxLayerNodes) return nullptr;
    nodes.push_back(static_cast<uint32_t>(n));
  }
  double params[3];
  for (double& p : params) {
    if (!tokens.Real(p) || !std::isfinite(p)) return nullptr;
  }
  // The storage is registered only after every weight parses; any earlier return frees it through
  // the unique_ptr.
  auto storage = std::make_unique<Storage>();
  Allocate(*storage, nodes, 0, false);
  BakRecord& b = storage->record;
  b.Inclinacion = params[0];
  b.Desplazamiento = params[1];
  b.VelConvergencia = params[2];
  for (uint32_t i = 1; i < b.NumCapas; ++i) {
    for (uint32_t j = 0; j < nodes[i]; ++j) {
      for (uint32_t k = 0; k < nodes[i - 1]; ++k) {
        double w = 0;
        if (!tokens.Real(w) || !std::isfinite(w)) return nullptr;
        Weight(b, i, j, k) = w;
      }
    }
  }
  return Register(std::move(storage));
}

// Layer 0 copies the inputs into both Net and Act. Each later node sums its weight row times the
// previous activations, with no bias, and applies sig. Example: weight 0.2 and input 1 give Net
// 0.2 and Act 0.549834.
void ForwardPass(BakRecord& b, const double* inputs) {
  const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
  const uint32_t L = b.NumCapas;
  for (uint32_t k = 0; k < b.Nodos[0]; ++k) b.Net[k] = b.Act[k] = inputs[k];
  for (uint32_t i = 1; i < L; ++i) {
    const double* previous = b.Act + (i - 1) * m;
    const double* weights = b.Pesos + m * m * (i - 1);
    for (uint32_t j = 0; j < b.Nodos[i]; ++j) {
      double sum = 0;
      const double* row = weights + j * m;
      for (uint32_t k = 0; k < b.Nodos[i - 1]; ++k) sum += row[k] * previous[k];
      b.Net[i * m + j] = sum;
      b.Act[i * m + j] = sig(sum, &b);
    }
  }
}

}  // namespace kel

using namespace kel;

// Callers check Inclinacion > 0 first. A very negative exponent overflows exp to infinity, which
// yields 0 rather than NaN.
extern "C" double sig(double x, const BakRecord* bak) {
  return 1.0 / (1.0 + std::exp(-(x + bak->Desplazamiento) / bak->Inclinacion));
}

// A pointer that is not registered, or is already released, is ignored and still returns 0.
extern "C" int FreeMemBak(BakRecord* bak) {
  if (!bak) return kOk;
  std::unique_ptr<Storage> storage;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(bak);
    if (it == Registry().end()) return kOk;
    // The storage is moved out under the lock and destroyed at return, after the lock is released;
    // the caller's pointer is invalid from then on.
    storage = std::move(it->second);
    Registry().erase(it);
  }
  return kOk;
}

extern "C" BakRecord* SetMemTrainBak(int NumOcultas, const int* Ocultas, double Inclinacion,
                                     double Desplazamiento, double VelConvergencia,
                                     double ErrorLimite, const char* smppath) {
  try {
    // NumOcultas 4 would make 6 layers, above the limit of 5.
    if (NumOcultas < 0 || static_cast<uint32_t>(NumOcultas) + 2 > kMaxLayers) return nullptr;
    if (NumOcultas > 0 && !Ocultas) return nullptr;
    if (!smppath) return nullptr;
    SmpTable table;
    if (ReadSmpTable(smppath, table) != kOk) return nullptr;
    if (table.rows <= 0 || table.values <= 0 || table.classes <= 0) return nullptr;
    std::vector<uint32_t> nodes{static_cast<uint32_t>(table.values)};
    for (int i = 0; i < NumOcultas; ++i) {
      // Sizes of 0 or less are refused here; sizes above 255 fail ValidLayers.
      if (Ocultas[i] < 1) return nullptr;
      nodes.push_back(static_cast<uint32_t>(Ocultas[i]));
    }
    nodes.push_back(static_cast<uint32_t>(table.classes));
    if (!ValidLayers(nodes)) return nullptr;
    auto storage = std::make_unique<Storage>();
    Allocate(*storage, nodes, static_cast<uint32_t>(table.rows), true);
    BakRecord& b = storage->record;
    b.Inclinacion = Inclinacion;
    b.Desplazamiento = Desplazamiento;
    b.VelConvergencia = VelConvergencia;
    b.ErrorLimite = ErrorLimite;
    const std::size_t inputs = nodes.front();
    for (std::size_t s = 0; s < static_cast<std::size_t>(table.rows); ++s) {
      // The table rows are read as table.values values each; every value is divided by 255, so 20
      // becomes 0.0784.
      for (std::size_t k = 0; k < inputs; ++k) b.Entradas[s * inputs + k] = table.data[s * inputs + k] / 255.0;
      int32_t cls = 0;
      // One class entry that does not parse refuses the whole table.
      if (!SmpClassNumber(table.class_column[s], cls)) return nullptr;
      b.Clase[s] = cls;
    }
    WeightGenerator generator;
    // Weights are drawn layer by layer, node by node, previous node last, each (n - 500) / 1000
    // within -0.5..0.499, so the same layers always start from the same weights.
    for (uint32_t i = 1; i < b.NumCapas; ++i) {
      for (uint32_t j = 0; j < nodes[i]; ++j) {
        for (uint32_t k = 0; k < nodes[i - 1]; ++k) Weight(b, i, j, k) = (generator.Next() - 500) / 1000.0;
      }
    }
    return Register(std::move(storage));
  } catch (...) {
    return nullptr;
  }
}

static int TrainBakBody(BakRecord* bak, const char* wpath, int MaxIter) {
  // Every check runs before the first iteration, so a refused call writes nothing and leaves the
  // record as it was.
  if (!bak || !bak->Entradas || !bak->Nodos) return kErrBadParameters;
  if (MaxIter > kMaxIterations || MaxIter < 0) return kErrBadParameters;
  if (!(bak->Inclinacion > 0)) return kErrBadParameters;
  if (!wpath || std::string_view(wpath).size() > KEL_PATH_MAX) return kErrFileName;
  std::string fuz;
  if (!FuzNameOfWeights(wpath, fuz)) {
    SetErrorDetail(std::string("el fichero de pesos ") + wpath + " no termina en \".w\"");
    return kErrFileName;
  }
  // The ".fuz" name is checked before training, so a name the rule refuses costs no work.
  if (const int code = NomExtOk(fuz.c_str(), "fuz")) return code;

  BakRecord& b = *bak;
  {
    ProgressReporter progress(b.HWndProg);
    b.Iteracion = 1;
    for (;;) {
      // MaxIter 0 skips training and writes the current weights.
      if (b.Iteracion > MaxIter) break;
      // The percentage comes from the previous iteration's Maxerr; on a fresh record that is 0,
      // which reports 100.
      b.Progreso = TrainingPercent(b.Maxerr, b.ErrorLimite);
      // A stop returns before WriteSet, so no file is written, though the record keeps the weights
      // trained so far.
      if (!progress.Percent(b.Progreso)) return kErrInterrupted;
      b.Maxerr = b.Sumerr = b.Sumecm = 0;
      b.MuestraMaxErr = 0;
      b.SalidaMaxErr = 0;
      int hits = 0;
      for (uint32_t s = 0; s < b.NumMuestras; ++s) TrainSample(b, s, hits);
      // NumMuestras is above 0 for any record from SetMemTrainBak.
      b.Aciertos = hits * 100.0 / b.NumMuestras;
      b.Iteracion += 1;
      // The negated test also ends training when Maxerr is NaN. Iteracion was already advanced, so
      // one iteration leaves it at 2.
      if (!(b.Maxerr > b.ErrorLimite)) {
        b.Progreso = 0;
        break;
      }
    }
  }
  // Both files are built from the final state and committed as one set.
  return WriteSet({{wpath, WeightFileText(b)}, {fuz, FuzText(b)}});
}

extern "C" int TrainBak(BakRecord* bak, const char* wpath, int MaxIter) {
  return Guarded([&] { return TrainBakBody(bak, wpath, MaxIter); });
}

// A null path, an unreadable file and a refused text all give null alike.
extern "C" BakRecord* SetMemWBak(const char* wpath) {
  try {
    if (!wpath) return nullptr;
    std::string text;
    if (!ReadTextFile(wpath, text)) return nullptr;
    return ParseWeightFile(text);
  } catch (...) {
    return nullptr;
  }
}

extern "C" int ClasBakVec(BakRecord* bak, const double* values, int n, unsigned char* Clase,
                          double MinSalida, double MinDiferencia) {
  return Guarded([&]() -> int {
    if (!bak || !bak->Nodos || !values || !Clase) return kErrNodeCount;
    // The vector must have exactly one value per input node.
    if (n < 0 || static_cast<uint32_t>(n) != bak->Nodos[0]) return kErrNodeCount;
    if (!(bak->Inclinacion > 0)) return kErrBadParameters;
    BakRecord& b = *bak;
    const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
    std::vector<double> net, act;
    double* saved_net = b.Net;
    double* saved_act = b.Act;
    // A loaded record has no Net or Act, so local arrays stand in and the record's pointers are
    // restored below, leaving no pointer to them.
    if (!b.Net || !b.Act) {
      net.assign(b.NumCapas * m, 0.0);
      act.assign(b.NumCapas * m, 0.0);
      b.Net = net.data();
      b.Act = act.data();
    }
    ForwardPass(b, values);
    const double* out = b.Act + (b.NumCapas - 1) * m;
    const uint32_t outputs = b.Nodos[b.NumCapas - 1];
    uint32_t first = 0;
    // The strict comparison gives ties to the lowest output.
    for (uint32_t i = 1; i < outputs; ++i) {
      if (out[i] > out[first]) first = i;
    }
    const double largest = out[first];
    // With one output there is no runner-up, so the margin is infinite and only MinSalida can
    // reject.
    double second = -std::numeric_limits<double>::infinity();
    for (uint32_t i = 0; i < outputs; ++i) {
      if (i != first) second = std::max(second, out[i]);
    }
    b.Net = saved_net;
    b.Act = saved_act;
    unsigned cls = first + 1;
    // Example: outputs 0.7 and 0.68 with MinDiferencia 0.05 differ by 0.02, so the class is 0. A
    // largest output not above 0 also gives 0.
    if (!(largest > 0) || largest < MinSalida || largest - second < MinDiferencia) cls = 0;
    *Clase = static_cast<unsigned char>(cls);
    return kOk;
  });
}

static int ClasBakFileBody(const char* wpath, const char* smpin, const char* smpout) {
  Bak bak(SetMemWBak(wpath));
  // Any failure to load the W file is reported with this one code.
  if (!bak) return kErrBufferMemory;
  BakRecord& b = *bak;
  if (!(b.Inclinacion > 0)) return kErrBadParameters;
  if (const int code = NomExtOk(smpout, "SMP")) return code;
  if (const int code = NomExtOk(smpin, "SMP")) return code;
  char prefix[KEL_PATH_MAX + 1];
  if (const int code = ExtPrefi(smpout, prefix)) return code;
  const std::string fuz = std::string(prefix) + ".fuz";
  // Neither output may be the input table or the W file.
  for (const std::string& out : {std::string(smpout), fuz}) {
    if (SameFile(out, smpin) || SameFile(out, wpath)) {
      SetErrorDetail("la salida " + out + " es un fichero de entrada");
      return kErrOpenFile;
    }
  }
  if (SameFile(smpout, fuz)) return kErrFileName;
  SmpTable table;
  if (const int code = ReadSmpTable(smpin, table)) return code;
  // Each row must hold one value per input node.
  if (table.values < 0 || static_cast<uint32_t>(table.values) != b.Nodos[0]) {
    SetErrorDetail(FormatC("la tabla %s tiene %d valores por fila y la red %u entradas", smpin,
                           table.values, b.Nodos[0]));
    return kErrNodeCount;
  }
  const std::size_t m = static_cast<std::size_t>(b.MaxNodos);
  const uint32_t inputs = b.Nodos[0], outputs = b.Nodos[b.NumCapas - 1];
  std::vector<double> net(b.NumCapas * m), act(b.NumCapas * m), x(inputs);
  // These point at local arrays until the loop ends; they are cleared at the end, before the
  // record is released.
  b.Net = net.data();
  b.Act = act.data();
  // Header of the output table: label and sensor, delta and rate, then rows, values and the
  // network's output count in place of the class count (a "2 1 7" table gives "2 1 2").
  std::string text = FormatC("%s %s\n", table.label.c_str(), table.sensor.c_str()) +
                     FormatC("%d %7.3f\n", table.delta, static_cast<double>(table.rate)) +
                     FormatC("%ld %d %d\n", static_cast<long>(table.rows), table.values,
                             static_cast<int>(outputs));
  std::string memberships;
  const double* out = b.Act + (b.NumCapas - 1) * m;
  for (std::size_t s = 0; s < static_cast<std::size_t>(table.rows); ++s) {
    const float* values = table.data.data() + s * inputs;
    // Values are scaled by 1/255 as in training; the raw values are written to the table.
    for (uint32_t k = 0; k < inputs; ++k) x[k] = values[k] / 255.0;
    ForwardPass(b, x.data());
    uint32_t best = 0;
    // The class is the first largest output, with none of the thresholds ClasBakVec applies.
    for (uint32_t i = 1; i < outputs; ++i) {
      if (out[i] > out[best]) best = i;
    }
    const unsigned long cls = best + 1;
    text += FormatC("%3d ", table.ids[s]);
    for (uint32_t k = 0; k < inputs; ++k) text += FormatC("%12.3f ", static_cast<double>(values[k]));
    text += FormatC("%3lu\n", cls);
    memberships += FormatC("%3d ", table.ids[s]);
    for (uint32_t i = 0; i < outputs; ++i) memberships += FormatC("%7.3lf ", out[i]);
    memberships += FormatC("%3lu\n", cls);
  }
  b.Net = nullptr;
  b.Act = nullptr;
  // The table and the outputs file are committed together, and only after every row has been
  // classified.
  return WriteSet({{smpout, text}, {fuz, memberships}});
}

extern "C" int ClasBakFile(const char* wpath, const char* smpin, const char* smpout) {
  return Guarded([&] { return ClasBakFileBody(wpath, smpin, smpout); });
}
