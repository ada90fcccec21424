// Least-squares polynomial fit between two coordinate systems from control points.
//
// Control points pair initial coordinates (usually image positions) with final ones
// (usually map coordinates). A fit holds polynomials of degree 1 to 3 both ways:
// CoefA/CoefB give the initial X/Y from the final (u, v) = (XFin, YFin), CoefC/CoefD the
// final X/Y from the initial (u, v) = (XIni, YIni). The terms, in this order, are
// 1, u, v, u^2, uv, v^2, u^3, u^2v, uv^2, v^3 (3, 6 or 10 for degree 1, 2, 3), and each
// stored coefficient is the true one times its term's scale (kFitScale): every evaluator
// computes sum over k of (stored_k / scale_k) * term_k.
#pragma once

#include <stdint.h>

#include "kel/errors.h"
#include "kel/paths.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kFitWordField = 20,  // SisRef, TipoCoor, Unidad: 19 characters
  kFitCoefSlots = 11,
  kFitMaxTerms = 10
};

typedef struct FitRecord {
  char NomFile[KEL_PATH_MAX + 1];  // path of the control-point file
  int32_t NumPun;                  // number of control points (0 in a new record)
  char SisRef[kFitWordField];      // reference system of the final coordinates
  char TipoCoor[kFitWordField];    // their coordinate type
  char Unidad[kFitWordField];      // their unit
  // NumPun entries each, owned by the record and released by FreeMemFit with free();
  // callers that fill a record themselves allocate them with malloc.
  uint32_t* Id;
  double* XFin;
  double* YFin;
  double* XIni;
  double* YIni;
  double* ResX;  // residuals of the last fit, initial units
  double* ResY;
  double CoefA[kFitCoefSlots];
  double CoefB[kFitCoefSlots];
  double CoefC[kFitCoefSlots];
  double CoefD[kFitCoefSlots];
  int32_t Grado;  // polynomial degree 1..3
  double Emc;     // root-mean-square error of the last fit, initial units
} FitRecord;

// A new empty record (NumPun 0), or null when memory is exhausted.
FitRecord* SetMemFit(void);
// Reads a control-point file (.REC) and fits polynomials of `degree`.
int CargaFit(FitRecord* fit, const char* path, int32_t degree);
// Fits both directions from the points the record holds.
int CalcFit(FitRecord* fit);
// Writes the report (.FIT) beside the control-point file.
int Fileadjustlib(FitRecord* fit);
// Releases the record and its arrays; null is accepted. 0.
int FreeMemFit(FitRecord* fit);

#ifdef __cplusplus
}

#include <string>
#include <string_view>

namespace kel {

// Scale of each term's stored coefficient: constant, u and v, second degree, third degree.
inline constexpr double kFitScale[kFitMaxTerms] = {0.001, 1e3, 1e3, 1e6, 1e6,
                                                   1e6,   1e9, 1e9, 1e9, 1e9};

// Terms used by a degree: 3, 6, 10; 0 outside 1..3.
int FitTermCount(int degree);

// The value of a stored polynomial at (u, v), as every evaluator computes it.
double EvalFit(const double* coef, int degree, double u, double v);

// The control-point file read from text (fuzzing and tests): the header lines and the
// points into `fit`, without fitting. Codes as CargaFit.
int ReadRecText(std::string_view text, FitRecord& fit);

// The report's text.
std::string FormatFitReport(const FitRecord& fit);

}  // namespace kel
#endif
