// Conformal 3-D transforms of whole DBV files (an origin shift and three rotations, no
// scale) and the least-squares plane through a file's vertices with its text report.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Filled by the caller from X0 to Kappa; every transform writes back the reduced angles,
// Escala (1) and Rot (row by row).
typedef struct HelmRecord {
  double X0, Y0, Z0;
  double Omega, Fi, Kappa;  // decimal degrees
  double Escala;
  double Rot[3][3];
} HelmRecord;

// The plane A·x + B·y + C·z + D = 0 (C = -1) fitted to a file's vertices, its centroid,
// residual, levelling angles and extremes.
typedef struct PlanoRecord {
  double A, B, C, D;
  double Xg, Yg, Zg;
  double Rmse;
  double Omega, Fi, Kappa;  // degrees; Kappa 0
  double DistTraza;
  double AngXY, AngXZ, AngYZ;  // degrees
  double MinX, MaxX, MinY, MaxY, MinZ, MaxZ;
} PlanoRecord;

// Direct transform of every vertex (ModoZ 1: Z = z + Z0): 0, 69, CargaVec/GrabaVec codes, 54.
int TradVecHelm(HelmRecord* rec, const char* inpath, const char* outpath, int32_t ModoZ);
// Inverse transform of every vertex (ModoZ 1: Z = z - Z0): the same codes.
int TraiVecHelm(HelmRecord* rec, const char* inpath, const char* outpath, int32_t ModoZ);
// Fits the plane, fills rec and writes the report to txtpath: 0, 16, 69, CargaVec codes.
int FileInfoPlaFit(const char* dbvpath, const char* txtpath, PlanoRecord* rec);
// Moves a file into the system of its fitted plane (origin at the centroid, the plane
// horizontal; Semiespacio 0 turns it upside down): 0, 69, load and write codes.
int SetPlaRef(const char* inpath, const char* outpath, int32_t Semiespacio);

#ifdef __cplusplus
}

namespace kel::vec {
// The plane fit of n vertices into rec (n >= 1).
void FitPlane(const double* x, const double* y, const double* z, uint32_t n, PlanoRecord& rec);
// The rotation setup: angles reduced to -180..180, Rot filled, Escala 1. False for an
// angle that is not finite.
bool SetRotation(HelmRecord& rec);
}  // namespace kel::vec
#endif
