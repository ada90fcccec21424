// Maximum-likelihood classification of vectors and images under normal class models.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kel/classify.h"
#include "kel/errors.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "pixels.h"

namespace kel {
namespace {

// Both limits bound the fixed arrays below: the rows of kQuantiles and the stack vectors of
// Classify and ClassifyVector.
constexpr int kMaxFeatures = 19;
constexpr int kMaxClasses = 19;
constexpr double kTwoPi = 6.2832;        // the class densities' 2 pi, as stored results use it
constexpr double kDistanceCap = 10000;   // the smallest distance is never taken above this
constexpr double kNoRejection = 100000;  // the level 100 rejects nothing

// Chi-square quantiles by number of features, at the levels 90 and 99, two decimals.
constexpr double kQuantiles[kMaxFeatures][2] = {
    {2.71, 6.63},   {4.61, 9.21},   {6.25, 11.34},  {7.78, 13.28},  {9.24, 15.09},
    {10.64, 16.81}, {12.02, 18.48}, {13.36, 20.09}, {14.68, 21.67}, {15.99, 23.21},
    {17.28, 24.72}, {18.55, 26.22}, {19.81, 27.69}, {21.06, 29.14}, {22.31, 30.58},
    {23.54, 32.00}, {24.77, 33.41}, {25.99, 34.81}, {27.20, 36.19}};

// The class models of a record, read once: means, inverse covariances and the densities'
// divisors sqrt(6.2832^n det) in double.
class BayesModel {
 public:
  // 0; 69, 58, 59 or 39 in that order.
  int Prepare(const SmpRecord& smp, int n, int level) {
    // The checks run in the order the error codes are documented, so a record with 20 classes
    // reports 69 even if n is also wrong.
    if (smp.class_count < 1 || smp.class_count > kMaxClasses || smp.value_count < 1 ||
        smp.value_count > kMaxFeatures) {
      return kErrRange;
    }
    if (n != smp.value_count) return kErrCharacteristicsNumber;
    if (!BayesThreshold(n, level, threshold_)) return kErrPercent;
    classes_ = smp.class_count;
    n_ = n;
    mean_.assign(static_cast<std::size_t>(classes_ * n), 0.0);
    inv_.assign(static_cast<std::size_t>(classes_ * n * n), 0.0);
    divisor_.assign(static_cast<std::size_t>(classes_), 0.0);
    // Example: with n = 2, scale is 6.2832² ≈ 39.48, so a class with determinant 4 gets the
    // divisor sqrt(157.9) ≈ 12.57.
    const double scale = std::pow(kTwoPi, n);
    for (int k = 1; k <= classes_; ++k) {
      const double det = smp.determinants[k];
      // Written as !(det > 0) so that NaN is refused along with zero and negative values; the
      // class number goes into the error detail.
      if (!(det > 0) || !std::isfinite(det)) {
        SetErrorDetail(FormatC("la clase %d tiene determinante %g", k, det));
        return kErrSingularMatrix;
      }
      divisor_[k - 1] = std::sqrt(scale * det);
      for (int i = 0; i < n; ++i) {
        // The record keeps class k in row k with stride KEL_SMP_MAX_VALUES, and its inverse
        // covariance in block k with stride KEL_SMP_MATRIX. Both are packed here into dense rows
        // indexed from k - 1.
        mean_[(k - 1) * n + i] = smp.class_means[k * KEL_SMP_MAX_VALUES + i];
        for (int j = 0; j < n; ++j) {
          inv_[((k - 1) * n + i) * n + j] =
              smp.inv_cov[k * KEL_SMP_MATRIX + i * KEL_SMP_MAX_VALUES + j];
        }
      }
    }
    return kOk;
  }

  int classes() const { return classes_; }

  // The class of x (0 when rejected) and the probabilities at prob[1..K].
  int Classify(const double* x, double* prob) const {
    double density[kMaxClasses + 1];
    double d[kMaxFeatures];
    // nearest starts at kDistanceCap, so the smallest distance is never taken above 10000.
    double sum = 0, nearest = kDistanceCap;
    for (int k = 0; k < classes_; ++k) {
      const double* mean = &mean_[static_cast<std::size_t>(k * n_)];
      for (int i = 0; i < n_; ++i) d[i] = x[i] - mean[i];
      const double* inv = &inv_[static_cast<std::size_t>(k * n_ * n_)];
      double distance = 0;
      // distance is the Mahalanobis form dᵀ Σ⁻¹ d, summed row by row of the inverse.
      for (int i = 0; i < n_; ++i) {
        double row = 0;
        for (int j = 0; j < n_; ++j) row += inv[i * n_ + j] * d[j];
        distance += d[i] * row;
      }
      density[k] = std::exp(-distance / 2) / divisor_[k];
      sum += density[k];
      nearest = std::min(nearest, distance);
    }
    // A pixel is rejected when every density underflows to 0, when the sum is NaN, or when even
    // the nearest class is at least the threshold away. For n = 4 at level 90 the threshold is
    // 7.78, so a nearest distance of 8.0 gives class 0 and every probability 0. At level 100 the
    // cap of 10000 stays below 100000, so only the sum can reject.
    const bool rejected = !(sum > 0) || nearest >= threshold_;
    int best = 0;
    double best_p = 0;
    for (int k = 1; k <= classes_; ++k) {
      const double p = rejected ? 0.0 : density[k - 1] / sum;
      prob[k] = p;
      // Of equal probabilities the higher class wins.
      if (!rejected && (best == 0 || p >= best_p)) {
        best = k;
        best_p = p;
      }
    }
    return best;
  }

 private:
  int classes_ = 0, n_ = 0;
  double threshold_ = 0;
  std::vector<double> mean_, inv_, divisor_;
};

template <class T>
int ClassifyVector(const SmpRecord* smp, const T* x, int n, int32_t* cls, int level,
                   double* prob) {
  // Null pointers are reported as 69, like an out-of-range record.
  if (!smp || !x || !cls || !prob) return kErrRange;
  BayesModel model;
  if (const int code = model.Prepare(*smp, n, level)) return code;
  double v[kMaxFeatures];
  // Prepare has already limited n to 1..19, so the copy stays inside v.
  for (int i = 0; i < n; ++i) v[i] = static_cast<double>(x[i]);
  *cls = model.Classify(v, prob);
  return kOk;
}

// Checks shared by the image classifiers after their own: the output's name and the
// class models against the image's bands.
int PrepareImage(ImgRecord& img, const SmpRecord& smp, int level, BayesModel& model) {
  // The image's band count is passed as n, so a model with a different value_count fails with 58.
  return model.Prepare(smp, img.cab->band_count, level);
}

// Runs the model over every pixel; `emit` receives the pixel index, its class and the
// probabilities.
template <class Emit>
ChunkFunction PixelClassifier(const BayesModel& model, Emit emit) {
  // The model is captured by reference and must outlive the returned function; each caller keeps
  // it on its stack until RunDerived returns. emit is captured by value.
  return [&model, emit](const Chunk& in, OutChunk& out) {
    std::vector<float> values;
    ChunkToFloats(in, values);
    const std::size_t bands = in.raw.size();
    double x[kMaxFeatures];
    double prob[kMaxClasses + 1];
    for (std::size_t k = 0; k < in.pixels; ++k) {
      // values is band-major, so pixel k of band b sits at b * pixels + k. The callers have
      // limited the band count to 19.
      for (std::size_t b = 0; b < bands; ++b) x[b] = values[b * in.pixels + k];
      const int cls = model.Classify(x, prob);
      emit(out, k, cls, prob);
    }
    return kOk;
  };
}

}  // namespace

// An n outside 1..19, or a level other than 90, 99 or 100, returns false and leaves threshold
// untouched.
bool BayesThreshold(int n, int level, double& threshold) {
  if (n < 1 || n > kMaxFeatures) return false;
  switch (level) {
    case 90: threshold = kQuantiles[n - 1][0]; return true;
    case 99: threshold = kQuantiles[n - 1][1]; return true;
    case 100: threshold = kNoRejection; return true;
    default: return false;
  }
}

std::array<std::array<uint8_t, 3>, 256> ClassPalette(const SmpRecord& smp, int n) {
  std::array<std::array<uint8_t, 3>, 256> palette{};
  // Feature numbers are 1-based; the default (5, 4, 3) applies to any n other than 3 and 4.
  int features[3] = {5, 4, 3};
  if (n == 3) features[0] = 3, features[1] = 2, features[2] = 1;
  if (n == 4) features[0] = 3, features[1] = 4, features[2] = 2;
  for (int k = 1; k <= smp.class_count && k <= kMaxClasses; ++k) {
    for (int c = 0; c < 3; ++c) {
      // The mean as "%-3.0f" prints it, read back as an integer.
      const double mean = smp.class_means[k * KEL_SMP_MAX_VALUES + features[c] - 1];
      // Rounding goes through FormatC and strtod: 127.6 prints as "128" and reads back as 128.
      // Negative means and NaN become 0, and anything over 255 is clamped.
      double rounded = std::strtod(FormatC("%.0f", mean).c_str(), nullptr);
      if (!(rounded >= 0)) rounded = 0;
      palette[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] =
          static_cast<uint8_t>(std::min(rounded, 255.0));
    }
  }
  return palette;
}

}  // namespace kel

using namespace kel;

extern "C" int ClasBayVec(const SmpRecord* smp, const int32_t* x, int n, int32_t* cls, int level,
                          double* prob) {
  return Guarded([&] { return ClassifyVector(smp, x, n, cls, level, prob); });
}

extern "C" int ClasBayVecReal(const SmpRecord* smp, const float* x, int n, int32_t* cls,
                              int level, double* prob) {
  return Guarded([&] { return ClassifyVector(smp, x, n, cls, level, prob); });
}

static int ClasBayImgBody(ImgRecord* img, const SmpRecord* smp, const char* path, int level) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  // smp is checked before anything else is read from it. A class_count of 20 or more, or more than
  // 19 bands, is out of range here.
  if (!smp || smp->class_count >= 20 || img->cab->band_count > kMaxFeatures) return kErrRange;
  if (!img->loaded) return kErrImgNotLoaded;
  double threshold = 0;
  // Only the level is checked here, with n = 1, so a bad level reports 59 before the name check
  // and before any output exists.
  if (!BayesThreshold(1, level, threshold)) return kErrPercent;
  PixelType type;
  if (!ImageType(*img, type) || type != PixelType::kByte) return kErrTypeNotAllowed;
  // The output name is checked before the model is prepared or any file is created.
  if (const int code = NomOk(path)) return code;
  BayesModel model;
  if (const int code = PrepareImage(*img, *smp, level, model)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "IMAGEN_CLASIFICADA ")) {
    return code;
  }
  const int n = img->cab->band_count;
  // Only images of three bands or more get a palette: 256 entries of 3 bytes, 768 bytes in all. It
  // is written as a file owned by the output set, so it is committed or dropped with the image.
  if (n > 2) {
    const auto palette = ClassPalette(*smp, n);
    std::string bytes;
    for (const auto& entry : palette) bytes.append(reinterpret_cast<const char*>(entry.data()), 3);
    if (const int code = WriteOwnedFile(out.files(), out.prefix() + ".pal", bytes, kErrOpenFile)) {
      return code;
    }
  }
  return RunDerived(*img, out,
                    PixelClassifier(model, [](OutChunk& o, std::size_t k, int cls, const double*) {
                      // Classes are 0..19, so the cast to a byte keeps them.
                      o.Data<uint8_t>(0)[k] = static_cast<uint8_t>(cls);
                    }));
}

extern "C" int ClasBayImg(ImgRecord* img, const SmpRecord* smp, const char* path, int level) {
  return Guarded([&] { return ClasBayImgBody(img, smp, path, level); });
}

static int ClasBayImgRealBody(ImgRecord* img, const SmpRecord* smp, const char* path, int level) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  // This version also requires a positive sample_count, and it accepts any data type that the
  // chunk loop converts to floats.
  if (!smp || smp->class_count >= 20 || img->cab->band_count >= 20 || smp->sample_count <= 0) {
    return kErrRange;
  }
  if (!img->loaded) return kErrImgNotLoaded;
  double threshold = 0;
  if (!BayesThreshold(1, level, threshold)) return kErrPercent;
  BayesModel model;
  if (const int code = PrepareImage(*img, *smp, level, model)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "IMAGEN_BINARIA")) return code;
  return RunDerived(*img, out,
                    PixelClassifier(model, [](OutChunk& o, std::size_t k, int cls, const double*) {
                      o.Data<uint8_t>(0)[k] = static_cast<uint8_t>(cls);
                    }));
}

extern "C" int ClasBayImgReal(ImgRecord* img, const SmpRecord* smp, const char* path, int level) {
  return Guarded([&] { return ClasBayImgRealBody(img, smp, path, level); });
}

static int ClasBayImgFuzBody(ImgRecord* img, const SmpRecord* smp, const char* path) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  PassProgress progress(*img, 1);
  if (!smp || smp->class_count > kMaxClasses || img->cab->band_count > kMaxFeatures) {
    return kErrRange;
  }
  if (!img->loaded) return kErrImgNotLoaded;
  BayesModel model;
  // Level 100 turns off distance rejection, so only a zero or NaN density sum leaves a pixel with
  // all memberships 0.
  if (const int code = PrepareImage(*img, *smp, 100, model)) return code;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, model.classes(), PixelType::kByte,
                                   "IMAGEN_CLASIFICADA_FUZZY")) {
    return code;
  }
  const int classes = model.classes();
  return RunDerived(*img, out,
                    PixelClassifier(model, [classes](OutChunk& o, std::size_t k, int,
                                                     const double* prob) {
                      for (int c = 1; c <= classes; ++c) {
                        o.Data<uint8_t>(static_cast<std::size_t>(c - 1))[k] =
                            static_cast<uint8_t>(prob[c] * 255);
                      }
                    }));
}

extern "C" int ClasBayImgFuz(ImgRecord* img, const SmpRecord* smp, const char* path) {
  return Guarded([&] { return ClasBayImgFuzBody(img, smp, path); });
}
