// Images classified by a trained back-propagation network: a class band, or one
// membership band per network output.
#include <cmath>
#include <memory>
#include <vector>

#include "kel/classify.h"
#include "kel/errors.h"
#include "kel/network.h"
#include "kel/vocabulary.h"
#include "pixels.h"

namespace kel {
namespace {

// The membership classifier refuses networks with more than 20 outputs, since it writes one output
// band per output.
constexpr int kMaxOutputs = 20;

// Lets the unique_ptr release the network record through FreeMemBak.
struct BakDeleter {
  void operator()(BakRecord* b) const { FreeMemBak(b); }
};
using Bak = std::unique_ptr<BakRecord, BakDeleter>;

// A loaded network with the working arrays of its forward pass.
struct Network {
  Bak bak;
  std::vector<double> net, act;

  // Gives the forward pass one NumCapas × MaxNodos array each for net input and activation, and
  // points the record at the vectors' storage. Call it only after the record is loaded and before
  // any pass.
  void Attach() {
    const std::size_t size = static_cast<std::size_t>(bak->NumCapas) * bak->MaxNodos;
    net.assign(size, 0.0);
    act.assign(size, 0.0);
    bak->Net = net.data();
    bak->Act = act.data();
  }
  // The record's pointers are cleared before the vectors and then the record are destroyed, so
  // FreeMemBak never sees pointers into this struct's storage.
  ~Network() {
    if (bak) bak->Net = bak->Act = nullptr;
  }
  // The first layer's node count is the input count; the last layer's is the output count.
  uint32_t inputs() const { return bak->Nodos[0]; }
  uint32_t outputs() const { return bak->Nodos[bak->NumCapas - 1]; }
};

// The checks both classifiers make first: loaded, BYTE, the output's name.
int CheckByteImage(const ImgRecord& img, const char* path) {
  PixelType type;
  if (!ImageType(img, type) || type != PixelType::kByte) return kErrTypeNotAllowed;
  return NomOk(path);
}

// A chunk's pixels scaled to 0..1 as the network's inputs, pixel after pixel.
template <class Each>
ChunkFunction ScaledPixels(std::size_t inputs, Each each) {
  return [inputs, each](const Chunk& in, OutChunk& out) {
    std::vector<double> x(inputs);
    for (std::size_t k = 0; k < in.pixels; ++k) {
      // Each byte is scaled to 0..1, so 51 becomes 0.2. The bytes are read from in.raw directly,
      // which is why both classifiers demand a BYTE image.
      for (std::size_t b = 0; b < inputs; ++b) x[b] = in.raw[b][k] / 255.0;
      // A non-zero code from the per-pixel function stops the chunk, and that code is returned.
      if (const int code = each(x.data(), out, k)) return code;
    }
    return static_cast<int>(kOk);
  };
}

}  // namespace
}  // namespace kel

using namespace kel;

static int ClasBakImgBody(ImgRecord* img, const char* wpath, const char* path, double MinSalida,
                          double MinDiferencia) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  // Both thresholds must lie in 0.1..1; NaN fails the comparisons and is refused too.
  if (!(MinSalida >= 0.1 && MinSalida <= 1) || !(MinDiferencia >= 0.1 && MinDiferencia <= 1)) {
    return kErrBadParameters;
  }
  if (const int code = CheckByteImage(*img, path)) return code;
  Network network;
  // A null wpath, or a network that cannot be loaded, is reported as kErrBufferMemory.
  network.bak.reset(wpath ? SetMemWBak(wpath) : nullptr);
  if (!network.bak) return kErrBufferMemory;
  if (!(network.bak->Inclinacion > 0)) return kErrBadParameters;
  // The network's input count must equal the image's band count; otherwise the result is
  // kErrNodeCount.
  if (static_cast<int64_t>(network.inputs()) != img->cab->band_count) return kErrNodeCount;
  network.Attach();
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "IMAGEN_CLASIFICADA ")) {
    return code;
  }
  BakRecord* bak = network.bak.get();
  const int n = static_cast<int>(network.inputs());
  return RunDerived(*img, out, ScaledPixels(network.inputs(), [=](const double* x, OutChunk& o,
                                                                  std::size_t k) {
    // ClasBakVec writes the pixel's class straight into its byte of the output band.
    return ClasBakVec(bak, x, n, o.Data<uint8_t>(0) + k, MinSalida, MinDiferencia);
  }));
}

extern "C" int ClasBakImg(ImgRecord* img, const char* wpath, const char* path, double MinSalida,
                          double MinDiferencia) {
  return Guarded([&] { return ClasBakImgBody(img, wpath, path, MinSalida, MinDiferencia); });
}

static int ClasBakFuzImgBody(ImgRecord* img, const char* wpath, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (const int code = CheckByteImage(*img, path)) return code;
  Network network;
  network.bak.reset(wpath ? SetMemWBak(wpath) : nullptr);
  if (!network.bak) return kErrBufferMemory;
  if (!(network.bak->Inclinacion > 0)) return kErrBadParameters;
  const uint32_t outputs = network.outputs();
  if (outputs > kMaxOutputs) return kErrTooManyClasses;
  if (static_cast<int64_t>(network.inputs()) != img->cab->band_count) return kErrNodeCount;
  network.Attach();
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, static_cast<int>(outputs), PixelType::kByte,
                                   "IMAGEN_CLASIFICADA_FUZZY")) {
    return code;
  }
  BakRecord* bak = network.bak.get();
  // The offset of the last layer's activations in Act, whose rows are MaxNodos wide.
  const std::size_t last = static_cast<std::size_t>(bak->NumCapas - 1) * bak->MaxNodos;
  return RunDerived(*img, out, ScaledPixels(network.inputs(), [=](const double* x, OutChunk& o,
                                                                  std::size_t k) {
    ForwardPass(*bak, x);
    const double* act = bak->Act + last;
    double sum = 0;
    for (uint32_t i = 0; i < outputs; ++i) sum += act[i];
    // Memberships are the outputs normalised to sum 1: activations 0.2 and 0.6 sum to 0.8 and give
    // 63 and 191. A sum that is not positive or not finite gives 0 in every band.
    const bool usable = sum > 0 && std::isfinite(sum);
    for (uint32_t i = 0; i < outputs; ++i) {
      o.Data<uint8_t>(i)[k] = usable ? static_cast<uint8_t>(act[i] / sum * 255) : 0;
    }
    return static_cast<int>(kOk);
  }));
}

extern "C" int ClasBakFuzImg(ImgRecord* img, const char* wpath, const char* path) {
  return Guarded([&] { return ClasBakFuzImgBody(img, wpath, path); });
}
