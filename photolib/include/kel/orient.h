// Exterior orientation of a photograph by space resection: the camera position (X0, Y0,
// Z0) and its rotation (omega, phi, kappa) from the photograph's control points through
// the collinearity equations, and the orientation report.
//
// Object space: X and Y are the terrain coordinates; the third axis is the depth below the
// flight level (CotaRef + AltVuelo), so a control point sits at Hrel = AltVuelo + CotaRef
// - Z and the camera at depth Z0. A point lies in front of the camera when the third
// camera coordinate W = r13 dX + r23 dY + r33 dZ is positive.
#pragma once

#include "kel/photo.h"

#ifdef __cplusplus
extern "C" {
#endif

// Loads the photograph (CargaFot) and orients it with iterations + 1 resection steps.
int OriFotExt(FotRecord* fot, int32_t strip, int32_t photo, const char* fly_path,
              int32_t iterations);
// Writes the orientation report of an oriented record to report_path.
int FileExt(FotRecord* fot, const char* report_path);

#ifdef __cplusplus
}

#include <string>

namespace kel {

// Control points that take part in a resection: the first 500 at most.
int ResectionPoints(const FotRecord& fot);

// The rotation matrix of (omega, phi, kappa) into rot.
void RotationMatrix(double omega, double phi, double kappa, double rot[3][3]);

// Start values of the resection into fot.Ext: Escala and PixTer from the farthest pair of
// control points, Kappa from the azimuths of the points with the largest and smallest
// photo x, X0 and Y0 at the middle of the control, Omega = Phi = Z0 = 0. 0 or 41.
int ResectionStart(FotRecord& fot);

// iterations + 1 resection steps from the orientation held in fot.Ext, then the rotation,
// computed photo coordinates and residuals of the final orientation. 0, 41, 39 (singular
// or not finite), 73 (a control point on or behind the camera plane: the error detail
// names it, or says that every point is).
int Resect(FotRecord& fot, int iterations);

// The report's text.
std::string FormatExtReport(const FotRecord& fot);

}  // namespace kel
#endif
