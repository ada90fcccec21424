// Classifiers of pixel vectors and images: maximum likelihood (Bayes) and its fuzzy
// memberships, the rule classifiers (threshold, interval, AND/OR, boxes), linear band
// transforms, and images classified by a trained back-propagation network.
//
// Class models and rule tables come in a SmpRecord (kel/smprecord.h) filled by the sample
// loader and the class statistics; this library only reads it. Every image function
// writes a new image (header and band files prefix + band + ".RAW") as one set that is
// put in place only when the whole image has been written; every check is made before
// anything is created, and no output may be a file of the input image.
#pragma once

#include "kel/image.h"
#include "kel/network.h"
#include "kel/smprecord.h"

#ifdef __cplusplus
extern "C" {
#endif

// Maximum likelihood, one vector of n features. level: 90, 99 (rejection by the chi-square
// quantile of the smallest Mahalanobis distance) or 100 (no rejection). cls: the class
// (1..K) or 0; prob[1..K]: the class probabilities (all 0 when rejected). 0; 69 (K or
// value_count outside 1..19), 58 (n is not value_count), 59 (level), 39 (a class whose
// covariance determinant is not positive and finite).
int ClasBayVec(const SmpRecord* smp, const int32_t* x, int n, int32_t* cls, int level,
               double* prob);
int ClasBayVecReal(const SmpRecord* smp, const float* x, int n, int32_t* cls, int level,
                   double* prob);

// A one-band class image of a BYTE image ("IMAGEN_CLASIFICADA ") and, for three bands or
// more, its palette prefix + ".pal" coloured from the class means. 0; 69, 36, 59, 45, 15,
// 58, 39, 25, 24, 52, 70, 66.
int ClasBayImg(ImgRecord* img, const SmpRecord* smp, const char* path, int level);
// The same for an image of any data type ("IMAGEN_BINARIA"), without palette.
int ClasBayImgReal(ImgRecord* img, const SmpRecord* smp, const char* path, int level);
// One BYTE band per class with trunc(255 p_k) ("IMAGEN_CLASIFICADA_FUZZY"), no rejection.
int ClasBayImgFuz(ImgRecord* img, const SmpRecord* smp, const char* path);

// Rule vectors: x holds the pixel's values, band 1 at x[0].
int ClasCompareVec(const SmpRecord* smp, const float* x, int32_t* out);
int ClasIntervalVec(const SmpRecord* smp, const float* x, int32_t* out);
int ClasParaleVec(const SmpRecord* smp, const float* x, int n, int32_t* cls);
int BoolVec(const int32_t* values, int n, int32_t* result, int type);
int ClasTralinVec(const SmpRecord* smp, const float* x, float* out);
int ClasIndexoverVec(const SmpRecord* smp, const float* x, float* out);
int ClasCalibrVec(const SmpRecord* smp, const float* x, float* out);
// 69 when Tasa is outside 0..90 or Delta outside 0..365; 71 for a row beyond band 6.
int ClasReflecVec(const SmpRecord* smp, const float* x, float* out);

// Rule images (0/1 bands, boxes, REAL transforms) of the open image.
int ClasCompareImg(ImgRecord* img, const SmpRecord* smp, const char* path, int type);
int ClasBoolImg(ImgRecord* img, const char* path, int type);
int ClasParaleImg(ImgRecord* img, const SmpRecord* smp, const char* path);
int ClasTralinIndexImg(ImgRecord* img, const SmpRecord* smp, const char* path, int type);

// Network classification of a BYTE image with the W file at wpath: one class band, or one
// membership band per output.
int ClasBakImg(ImgRecord* img, const char* wpath, const char* path, double MinSalida,
               double MinDiferencia);
int ClasBakFuzImg(ImgRecord* img, const char* wpath, const char* path);

#ifdef __cplusplus
}

#include <array>
#include <cstdint>

namespace kel {

// The rejection threshold of n features (1..19) at a level (90, 99, 100); false otherwise.
bool BayesThreshold(int n, int level, double& threshold);

// The class palette of a model: entry 0 and entries K+1..255 black, entry k the class
// mean's features (3, 2, 1) for n = 3, (3, 4, 2) for n = 4, (5, 4, 3) beyond, rounded and
// clamped to 0..255.
std::array<std::array<uint8_t, 3>, 256> ClassPalette(const SmpRecord& smp, int n);

}  // namespace kel
#endif
