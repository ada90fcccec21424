// Principal components and the tasseled cap: linear transforms of the bands of a BYTE
// image into new bands scaled to bytes, and the eigen analysis behind the components.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the first m principal components (2 <= m <= band_count) to a new BYTE image.
// 0 or 36, 38, 45, 46, 15, 35, 54, 8, 25, 24, 52, 70, 27, 66, or a header code.
int ComPrin(ImgRecord* img, int components, const char* path);

// Writes brightness, greenness and wetness of a "TM" or "TM6" image (bands 1, 2, 3, 4, 5, 7)
// to a new three-band BYTE image. 0 or 36, 37, 45, 46, 15, 54, 8, 25, 24, 52, 70, 27, 66.
int TassCap(ImgRecord* img, const char* path);

#ifdef __cplusplus
}

namespace kel {

// Cyclic Jacobi rotations on a symmetric n x n matrix (row-major, single precision):
// `values` receives the eigenvalues from largest to smallest and `vectors` (row-major)
// their eigenvectors as columns. `matrix` is used as work space. 0, or 35 when the
// rotations do not converge in 50 sweeps or meet a value that is not a number.
int JacobiEigen(int n, float* matrix, float* values, float* vectors);

// The eigen analysis of the image's covariance matrix: eigenvalues and eigenvectors
// (component i is column i), pca_done. 0, 36, or 35 without statistics or convergence.
int EigenAnalysis(ImgRecord& img);

// The tasseled cap weights: output m (brightness, greenness, wetness) of TM bands
// 1, 2, 3, 4, 5, 7.
extern const float kTasseledCapWeights[3][6];

}  // namespace kel
#endif
