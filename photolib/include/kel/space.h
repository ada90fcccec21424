// Image positions and terrain points of an oriented photograph through the collinearity
// equations, and the lines and planes in space that ray geometry is built from.
#pragma once

#include "kel/orient.h"
#include "kel/photo.h"

#ifdef __cplusplus
extern "C" {
#endif

// A line in space: a point and a direction.
typedef struct Recta3 {
  double x, y, z;
  double dx, dy, dz;
} Recta3;

// A plane A x + B y + C z + D = 0.
typedef struct Plano3 {
  double A, B, C, D;
} Plano3;

// Image position of terrain point (X, Y, Z). 0, or 73 when the point lies on the camera
// plane or the reverse distortion correction fails.
int TerToFot(FotRecord* fot, double X, double Y, double Z, double* col, double* row);
// Terrain point at height Z seen at image position (col, row). 0, or 73 when the ray
// runs parallel to the horizontal plane at Z.
int FotToTer(FotRecord* fot, double col, double row, double* X, double* Y, double Z);
// The line through p towards q. 0, or 74 when p and q coincide.
int SetRec3(const double p[3], const double q[3], Recta3* line);
// The plane of two lines that start at the same point. 0; 74 when the starting points
// differ by more than 1e-6 in any coordinate; 75 when the directions are parallel.
int SetPla3(const double p1[3], const double d1[3], const double p2[3], const double d2[3],
            Plano3* plane);

#ifdef __cplusplus
}

#include <algorithm>
#include <vector>

namespace kel {

// A photograph's elevation model (band 1 of an image of any data type, rows from the
// north) held in memory as a surface: bilinear between the cell centres, the nearest
// centres' height between the outermost centres and the model's edges.
class ElevationModel {
 public:
  // Loads the model image; 0 or the code of the image or band that failed.
  int Load(const char* path);
  // The height at (X, Y); false outside the model.
  bool Height(double X, double Y, double& Z) const;
  double Lowest() const { return lowest_; }
  double Highest() const { return highest_; }
  double Cell() const { return std::min(cell_x_, cell_y_); }

 private:
  std::vector<float> heights_;
  int columns_ = 0, rows_ = 0;
  double min_x_ = 0, max_y_ = 0, cell_x_ = 1, cell_y_ = 1;
  double lowest_ = 0, highest_ = 0;
};

// The ground point that an oriented photograph shows at image position (col, row): the
// ray followed down to the model until a step moves the point less than a centimetre
// (the first surface the ray meets, where the ground is too steep for plain steps). 0;
// 73 when the ray does not go down; 75 when it leaves the model first.
int GroundOnModel(const FotRecord& fot, const ElevationModel& model, double col, double row,
                  double& X, double& Y, double& Z);

}  // namespace kel
#endif
