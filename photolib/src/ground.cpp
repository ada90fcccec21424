// The ground seen at an image position of an oriented photograph over its elevation
// model: the model's band held in memory as a surface between its cell centres, and the
// ray followed down to that surface.
#include <algorithm>
#include <cmath>
#include <memory>

#include "kel/bandbuf.h"
#include "kel/image.h"
#include "kel/space.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel {
namespace {

struct ImgDeleter {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
struct BufDeleter {
  void operator()(BufRecord* buf) const { FreeMemBuf(buf); }
};

// The ground point is taken as found once a step moves it less than this, metres.
constexpr double kGroundTolerance = 0.01;
constexpr int kFixedPointSteps = 60;
constexpr int kBisectionSteps = 80;

// The ray of an image position: the ground point at height Z is
// (X0 + depth(Z) kx, Y0 + depth(Z) ky), depth(Z) = AltVuelo + CotaRef - Z - Z0.
struct Ray {
  double kx = 0, ky = 0;
  double X0 = 0, Y0 = 0, top = 0;  // top: the height of the camera
  void At(double Z, double& X, double& Y) const {
    X = X0 + (top - Z) * kx;
    Y = Y0 + (top - Z) * ky;
  }
};

int MakeRay(const FotRecord& fot, double col, double row, Ray& ray) {
  const ExtRecord& e = *fot.Ext;
  const auto& r = e.Rot;
  double x = 0, y = 0;
  if (const int code = ImageToPhoto(fot, col, row, x, y)) return code;
  x *= fot.Resol / 1e6;
  y *= fot.Resol / 1e6;
  const double f = fot.Focal;
  const double den = r[2][0] * x + r[2][1] * y + r[2][2] * f;
  // A ray that does not go down never meets the ground.
  if (!(den > 0) || !std::isfinite(den)) {
    SetErrorDetail("la visual no baja hacia el terreno");
    return kErrRaysDivZero;
  }
  ray.kx = (r[0][0] * x + r[0][1] * y + r[0][2] * f) / den;
  ray.ky = (r[1][0] * x + r[1][1] * y + r[1][2] * f) / den;
  ray.X0 = e.X0;
  ray.Y0 = e.Y0;
  ray.top = fot.AltVuelo + fot.CotaRef - e.Z0;
  return std::isfinite(ray.kx) && std::isfinite(ray.ky) ? kOk : kErrRaysDivZero;
}

int OffModel(double X, double Y) {
  SetErrorDetail(FormatC("la visual sale del MDT en X=%.3f Y=%.3f", X, Y));
  return kErrRayPlane;
}

}  // namespace

int ElevationModel::Load(const char* path) {
  std::unique_ptr<ImgRecord, ImgDeleter> img(SetMemImg());
  std::unique_ptr<BufRecord, BufDeleter> buf(IniBuf());
  if (!img || !buf) return kErrBufferMemory;
  if (const int code = CargaImg(img.get(), path)) return code;
  const CabRecord& cab = *img->cab;
  buf->limit_memory = 0;
  char type[kWordField];
  CopyField(type, kWordField, FieldText(cab.data_type, kWordField));
  if (const int code = SetByBuf(buf.get(), cab.columns, cab.rows, 1, type)) return code;
  if (const int code = LoadBanBuf(img.get(), buf.get(), 1)) return code;
  PixelType pixel_type;
  if (!PixelTypeFromName(FieldText(cab.data_type, kWordField), pixel_type)) {
    return kErrDataTypeField;
  }
  columns_ = cab.columns;
  rows_ = cab.rows;
  heights_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  ElementsToFloat(buf->data[1], pixel_type, heights_.size(), heights_.data());
  min_x_ = cab.min_x;
  max_y_ = cab.max_y;
  cell_x_ = (cab.max_x - cab.min_x) / columns_;
  cell_y_ = (cab.max_y - cab.min_y) / rows_;
  if (!(cell_x_ > 0) || !(cell_y_ > 0) || heights_.empty()) {
    SetErrorDetail("el MDT no tiene una extension valida");
    return kErrBadParameters;
  }
  const auto [lo, hi] = std::minmax_element(heights_.begin(), heights_.end());
  lowest_ = *lo;
  highest_ = *hi;
  return kOk;
}

bool ElevationModel::Height(double X, double Y, double& Z) const {
  if (heights_.empty()) return false;
  // Cell centres sit half a cell inside the model's edges; between the outermost centres
  // and the edges the height of the nearest centres holds.
  const double c = (X - min_x_) / cell_x_ - 0.5, r = (max_y_ - Y) / cell_y_ - 0.5;
  if (!(c >= -0.5 && c <= columns_ - 0.5 && r >= -0.5 && r <= rows_ - 0.5)) return false;
  const double cc = std::clamp(c, 0.0, columns_ - 1.0), rc = std::clamp(r, 0.0, rows_ - 1.0);
  const int c0 = std::min(static_cast<int>(cc), std::max(columns_ - 2, 0));
  const int r0 = std::min(static_cast<int>(rc), std::max(rows_ - 2, 0));
  const int c1 = std::min(c0 + 1, columns_ - 1), r1 = std::min(r0 + 1, rows_ - 1);
  const double fc = cc - c0, fr = rc - r0;
  auto at = [&](int rr, int col) {
    return static_cast<double>(heights_[static_cast<std::size_t>(rr) * columns_ + col]);
  };
  Z = (1 - fr) * ((1 - fc) * at(r0, c0) + fc * at(r0, c1)) +
      fr * ((1 - fc) * at(r1, c0) + fc * at(r1, c1));
  return true;
}

int GroundOnModel(const FotRecord& fot, const ElevationModel& model, double col, double row,
                  double& X, double& Y, double& Z) {
  Ray ray;
  if (const int code = MakeRay(fot, col, row, ray)) return code;
  // Fixed-point steps: the height under the ground point found at the previous height,
  // until the point moves less than a centimetre. They converge where the ground is
  // flatter than the ray is steep, as it is almost everywhere under a vertical photograph;
  // where the two come close the steps shrink slowly, and the way still to go (the last
  // step times q / (1 - q), q the ratio of the last two steps) must be under a centimetre
  // too.
  bool found = false;
  double z = std::clamp(fot.CotaRef, model.Lowest(), model.Highest());
  double x = 0, y = 0, last = HUGE_VAL;
  ray.At(z, x, y);
  for (int i = 0; i < kFixedPointSteps && !found; ++i) {
    double h = 0;
    if (!model.Height(x, y, h)) break;
    double nx = 0, ny = 0;
    ray.At(h, nx, ny);
    const double moved = std::sqrt((nx - x) * (nx - x) + (ny - y) * (ny - y) + (h - z) * (h - z));
    const double q = moved / last;
    last = moved;
    found = moved < kGroundTolerance && q < 1 && moved * q / (1 - q) < kGroundTolerance;
    x = nx;
    y = ny;
    z = h;
  }
  if (found) {
    X = x;
    Y = y;
    Z = z;
  }
  // The photograph shows the first surface the ray meets. Walk down the ray from the
  // highest ground, in steps of half a cell, to the point found (or to the lowest ground
  // when the steps did not converge: steep ground, or a step off the model), and halve
  // the first step that passes below the surface. Where the ray is off the model there is
  // no ground to meet.
  const double top = model.Highest();
  const double floor = found ? Z + kGroundTolerance : model.Lowest();
  const double run = std::hypot(ray.kx, ray.ky);
  const double step_z = run > 0 ? 0.5 * model.Cell() / run : top - floor;
  const double along = std::sqrt(1 + run * run);  // metres of ray per metre of height
  auto under = [&](double height) {
    double h = 0;
    ray.At(height, x, y);
    return model.Height(x, y, h) && h >= height;
  };
  double above = top;
  for (double below = top; below >= floor;) {
    if (under(below)) {
      if (below < top) {
        // The surface lies between `above` (over it) and `below` (on or under it).
        for (int i = 0; i < kBisectionSteps && (above - below) * along >= kGroundTolerance; ++i) {
          const double mid = (above + below) / 2;
          (under(mid) ? below : above) = mid;
        }
      }
      // The point on the ray: on steep ground the model's height a centimetre aside can
      // be metres off.
      Z = below;
      ray.At(Z, X, Y);
      return kOk;
    }
    if (below <= floor || !(step_z > 0)) break;
    above = below;
    below = std::max(below - step_z, floor);
  }
  return found ? kOk : OffModel(x, y);
}

}  // namespace kel
