// The demo's aerial flight: the photographs are rendered pixel by pixel by following each
// pixel's ray (interior orientation, distortion correction, camera rotation) down to the
// elevation model, and the control points are projected back into the photographs
// exactly, so that orienting a photograph from VUELO.FLY gives back the camera it was
// taken with.
#include "flight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "kel/image.h"
#include "kel/orient.h"
#include "kel/paths.h"
#include "kel/photo.h"
#include "kel/text.h"

namespace kel::demo {
namespace {

constexpr int kPhotoSize = 1024;       // columns and rows of a photograph
constexpr double kResolution = 225.0;  // micrometres per pixel
constexpr double kFocalMm = 152.0;
constexpr double kFrameMm = 230.0;
constexpr double kMarkMm = 106.0;      // fiducial marks at (+-106, +-106) mm
constexpr double kPpXmm = 0.015, kPpYmm = -0.010;
constexpr std::array<double, kFotCoefficients> kK = {2.0, 1.5, 0.0, 0.0};
constexpr std::array<double, kFotCoefficients> kE = {-3.0, -3.0, -11.0, -16.0};
// The scanner turned the photographs a little and did not centre them exactly.
constexpr double kScanAngle[kFlightPhotos] = {0.004, -0.003};
constexpr double kScanCentre[kFlightPhotos][2] = {{511.6, 512.3}, {512.8, 510.9}};
constexpr double kRefHeight = 1000.0;
constexpr double kHighestGround = 2000.0;
constexpr int kRayIterations = 20;
constexpr int kMarkArm = 6;  // half-length of a fiducial cross, pixels

struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};
using FotPtr = std::unique_ptr<FotRecord, FotDeleter>;

// The scene as a surface: bilinear samples of the heights and of a panchromatic band.
class Scene {
 public:
  Scene(const std::vector<std::vector<uint8_t>>& bands, const std::vector<int16_t>& heights,
        const DemoOptions& o, double min_x, double min_y)
      : bands_(bands), heights_(heights), size_(o.size), cell_(o.cell), min_x_(min_x),
        max_y_(min_y + o.size * o.cell) {}

  // Pixel coordinates (column, row from the north) of a ground position.
  double Col(double x) const { return (x - min_x_) / cell_ - 0.5; }
  double Row(double y) const { return (max_y_ - y) / cell_ - 0.5; }
  bool Inside(double x, double y) const {
    return Col(x) >= 0 && Col(x) <= size_ - 1 && Row(y) >= 0 && Row(y) <= size_ - 1;
  }

  double Height(double x, double y) const {
    return Sample([&](std::size_t i) { return static_cast<double>(heights_[i]); }, x, y);
  }

  // Green, red and near infrared as a panchromatic film would see them, stretched.
  double Grey(double x, double y) const {
    const double v = Sample(
        [&](std::size_t i) {
          return 0.3 * bands_[1][i] + 0.3 * bands_[2][i] + 0.4 * bands_[3][i];
        },
        x, y);
    return 2.2 * v - 20;
  }

 private:
  template <typename Value>
  double Sample(Value value, double x, double y) const {
    const double c = std::clamp(Col(x), 0.0, size_ - 1.0);
    const double r = std::clamp(Row(y), 0.0, size_ - 1.0);
    const int c0 = std::min(static_cast<int>(c), size_ - 2 < 0 ? 0 : size_ - 2);
    const int r0 = std::min(static_cast<int>(r), size_ - 2 < 0 ? 0 : size_ - 2);
    const int c1 = std::min(c0 + 1, size_ - 1), r1 = std::min(r0 + 1, size_ - 1);
    const double fc = c - c0, fr = r - r0;
    auto at = [&](int rr, int cc) {
      return value(static_cast<std::size_t>(rr) * static_cast<std::size_t>(size_) +
                   static_cast<std::size_t>(cc));
    };
    return (1 - fr) * ((1 - fc) * at(r0, c0) + fc * at(r0, c1)) +
           fr * ((1 - fc) * at(r1, c0) + fc * at(r1, c1));
  }

  const std::vector<std::vector<uint8_t>>& bands_;
  const std::vector<int16_t>& heights_;
  int size_;
  double cell_, min_x_, max_y_;
};

// Calibrated marks in the order the flight file lists them, millimetres in the camera's
// photo axes: x to the right, y upwards.
constexpr double kMarks[kFotMarks][2] = {
    {-kMarkMm, -kMarkMm}, {kMarkMm, -kMarkMm}, {kMarkMm, kMarkMm}, {-kMarkMm, kMarkMm}};

// Where the scanner put a camera-frame position (pixels from the fiducial centre, y up):
// an ordinary positive scan, turned a little, its rows growing downwards.
void Scan(int photo, double x, double y, double& col, double& row) {
  const double c = std::cos(kScanAngle[photo]), s = std::sin(kScanAngle[photo]);
  col = kScanCentre[photo][0] + c * x + s * y;
  row = kScanCentre[photo][1] + s * x - c * y;
}

// A photograph record holding the camera, the photograph's marks and its true orientation.
int MakeRecord(const DemoFlightPlan& plan, int photo, FotPtr& fot) {
  fot.reset(SetMemFot());
  if (!fot) return kErrBufferMemory;
  FotRecord& f = *fot;
  f.Focal = kFocalMm / 1000;
  f.Resol = kResolution;
  f.AltVuelo = plan.flight_height;
  f.CotaRef = plan.ref_height;
  f.Calibrada = 1;
  f.Marcas4 = 1;
  f.PPxmm = kPpXmm;
  f.PPymm = kPpYmm;
  for (int i = 0; i < kFotCoefficients; ++i) {
    f.K[i] = kK[static_cast<std::size_t>(i)];
    f.E[i] = kE[static_cast<std::size_t>(i)];
  }
  for (int i = 0; i < kFotMarks; ++i) {
    f.MarcaCalX[i] = kMarks[i][0] * 1000 / kResolution;
    f.MarcaCalY[i] = kMarks[i][1] * 1000 / kResolution;
    Scan(photo, f.MarcaCalX[i], f.MarcaCalY[i], f.MarcaX[i], f.MarcaY[i]);
  }
  if (const int code = InteriorOrientation(f)) return code;
  const DemoCamera& cam = plan.cameras[photo];
  ExtRecord& e = *f.Ext;
  e.Focal = f.Focal;
  e.X0 = cam.X0;
  e.Y0 = cam.Y0;
  e.Z0 = plan.flight_height + plan.ref_height - cam.elevation;
  e.Omega = cam.omega;
  e.Phi = cam.phi;
  e.Kappa = cam.kappa;
  RotationMatrix(e.Omega, e.Phi, e.Kappa, e.Rot);
  return kOk;
}

// The ground point seen at an image position: the ray is followed down to the surface
// by fixed-point steps on the height (the relief displacement of a vertical photograph
// changes slower than the height itself). False when the ray misses the scene.
bool GroundAt(const FotRecord& f, const Scene& scene, double col, double row, double& X,
              double& Y, double& Z) {
  double x = 0, y = 0;
  ImageToPhoto(f, col, row, x, y);
  x *= f.Resol / 1e6;
  y *= f.Resol / 1e6;
  const ExtRecord& e = *f.Ext;
  const auto& r = e.Rot;
  const double fl = f.Focal;
  const double den = r[2][0] * x + r[2][1] * y + r[2][2] * fl;
  if (!(den > 0)) return false;
  const double kx = (r[0][0] * x + r[0][1] * y + r[0][2] * fl) / den;
  const double ky = (r[1][0] * x + r[1][1] * y + r[1][2] * fl) / den;
  Z = f.CotaRef;
  for (int i = 0; i < kRayIterations; ++i) {
    const double dz = (f.AltVuelo + f.CotaRef - Z) - e.Z0;
    X = e.X0 + dz * kx;
    Y = e.Y0 + dz * ky;
    Z = scene.Height(X, Y);
  }
  const double dz = (f.AltVuelo + f.CotaRef - Z) - e.Z0;
  X = e.X0 + dz * kx;
  Y = e.Y0 + dz * ky;
  return scene.Inside(X, Y);
}

// The exact image position of a ground point (the distortion undone to round-off).
int ImageOf(const FotRecord& f, double X, double Y, double Z, double& col, double& row) {
  const ExtRecord& e = *f.Ext;
  const auto& r = e.Rot;
  const double dx = X - e.X0, dy = Y - e.Y0, dz = (f.AltVuelo + f.CotaRef - Z) - e.Z0;
  const double w = r[0][2] * dx + r[1][2] * dy + r[2][2] * dz;
  if (!(w > 0)) return kErrRaysDivZero;
  const double x = f.Focal * (r[0][0] * dx + r[1][0] * dy + r[2][0] * dz) / w;
  const double y = f.Focal * (r[0][1] * dx + r[1][1] * dy + r[2][1] * dz) / w;
  return PhotoToImageExact(f, x * 1e6 / f.Resol, y * 1e6 / f.Resol, col, row);
}

bool OnPhoto(double col, double row) {
  return col >= 0 && col <= kPhotoSize && row >= 0 && row <= kPhotoSize;
}

std::vector<uint8_t> Render(const FotRecord& f, const Scene& scene) {
  std::vector<uint8_t> pixels(static_cast<std::size_t>(kPhotoSize) * kPhotoSize, 0);
  for (int row = 0; row < kPhotoSize; ++row) {
    for (int col = 0; col < kPhotoSize; ++col) {
      double X, Y, Z;
      if (!GroundAt(f, scene, col + 0.5, row + 0.5, X, Y, Z)) continue;
      pixels[static_cast<std::size_t>(row) * kPhotoSize + col] =
          static_cast<uint8_t>(std::clamp(std::lround(scene.Grey(X, Y)), 1L, 254L));
    }
  }
  // White fiducial crosses centred on the marks.
  for (int i = 0; i < kFotMarks; ++i) {
    const int mc = static_cast<int>(std::floor(f.MarcaX[i])), mr = static_cast<int>(std::floor(f.MarcaY[i]));
    for (int d = -kMarkArm; d <= kMarkArm; ++d) {
      for (auto [c, r] : {std::pair{mc + d, mr}, std::pair{mc, mr + d}}) {
        if (c >= 0 && c < kPhotoSize && r >= 0 && r < kPhotoSize) {
          pixels[static_cast<std::size_t>(r) * kPhotoSize + c] = 255;
        }
      }
    }
  }
  return pixels;
}

// A ground point rounded as the flight file stores it: whole metres in X and Y, the
// model's height to the millimetre.
bool StoredPoint(const Scene& scene, double X, double Y, FlyPoint& p) {
  p.x = std::round(X);
  p.y = std::round(Y);
  if (!scene.Inside(p.x, p.y)) return false;
  p.z = std::round(scene.Height(p.x, p.y) * 1000) / 1000;
  return true;
}

int WritePhotoHeader(const std::string& header, const std::string& band) {
  CabRecord* cab = SetMemCab();
  if (!cab) return kErrGeneric;
  std::unique_ptr<CabRecord, int (*)(CabRecord*)> owned(cab, FreeMemCab);
  std::strcpy(cab->version, "1.0");
  CopyField(cab->description, kTextField, "Fotografia aerea sintetica de demostracion");
  std::strcpy(cab->date, "12/12/2026");
  std::strcpy(cab->sensor, "MONO");
  std::strcpy(cab->data_type, "BYTE");
  cab->columns = cab->rows = kPhotoSize;
  cab->band_count = 1;
  if (const int code = CopyPath(cab->file_names[1], band)) return code;
  std::strcpy(cab->ref_system, "RNDEF");
  std::strcpy(cab->coord_type, "CNDEF");
  std::strcpy(cab->unit, "PIXEL");
  cab->min_x = 0;
  cab->max_x = kPhotoSize;
  cab->min_y = 0;
  cab->max_y = kPhotoSize;
  return CreaCab(cab, header.c_str());
}

}  // namespace

DemoFlightPlan PlanDemoFlight(const DemoOptions& o, double min_x, double min_y) {
  const double extent = o.size * o.cell;
  // A photograph covers 55 % of the scene at the reference elevation, and the camera
  // flies clear of the highest ground.
  const double footprint = 0.55 * extent;
  const double height = std::max(std::round(footprint * kFocalMm / kFrameMm / 10) * 10,
                                 kHighestGround - kRefHeight + 1000);
  DemoFlightPlan plan{};
  plan.flight_height = height;
  plan.ref_height = kRefHeight;
  // Two exposures 60 % overlapping along an east-west strip, the cameras a little off the
  // nominal flight level, tilted and turned a little from the north: the photographs show
  // the north at the top and the east on the right.
  const double base = 0.4 * footprint;
  plan.cameras[0] = {min_x + 0.5 * extent - base / 2, min_y + 0.505 * extent,
                     kRefHeight + height + 35.0, 0.012, -0.008, 0.021};
  plan.cameras[1] = {min_x + 0.5 * extent + base / 2, min_y + 0.495 * extent,
                     kRefHeight + height - 20.0, -0.006, 0.010, -0.012};
  return plan;
}

int WriteDemoFlight(const std::string& dir, const std::vector<std::vector<uint8_t>>& bands,
                    const std::vector<int16_t>& heights, const DemoOptions& o, double min_x,
                    double min_y, OutputFiles& outputs,
                    std::vector<FlyPoint>* photo1_points) {
  const DemoFlightPlan plan = PlanDemoFlight(o, min_x, min_y);
  const Scene scene(bands, heights, o, min_x, min_y);
  FotPtr records[kFlightPhotos];
  for (int p = 0; p < kFlightPhotos; ++p) {
    if (const int code = MakeRecord(plan, p, records[p])) return code;
  }

  Flight flight;
  flight.flight_height = plan.flight_height;
  flight.ref_height = plan.ref_height;
  flight.focal_mm = kFocalMm;
  flight.resolution = kResolution;
  flight.sisref = "UTM30N";
  flight.coord_type = "PLANAS";
  flight.unit = "METRO";
  flight.calibrated = true;
  flight.line8_word = {"Calibracion", ':'};
  flight.line8_value = 1;
  for (int i = 0; i < kFotMarks; ++i) flight.cal_marks.push_back({i + 1, kMarks[i][0], kMarks[i][1]});
  flight.pp_x_mm = kPpXmm;
  flight.pp_y_mm = kPpYmm;
  flight.k = kK;
  flight.e = kE;
  flight.strips.push_back({1, kFlightPhotos});

  for (int p = 0; p < kFlightPhotos; ++p) {
    const FotRecord& f = *records[p];
    const FotRecord& partner = *records[1 - p];
    const std::string name = "FOTO" + std::to_string(p + 1);
    const std::string band = dir + name + "1.RAW";
    const std::vector<uint8_t> pixels = Render(f, scene);
    File out = outputs.Create(band);
    if (!out) return kErrOpenBandWrite;
    if (std::fwrite(pixels.data(), 1, pixels.size(), out.get()) != pixels.size()) return kErrWriteFile;
    if (!CloseChecked(out)) return kErrCloseFile;
    const std::string header = outputs.AddHeader(dir + name + ".IMX");
    if (header.empty()) return kErrOpenHeader;
    if (const int code = WritePhotoHeader(header, band)) return code;

    FlyBlock b;
    b.strip = 1;
    b.photo = p + 1;
    b.image = name + ".IMX";
    b.model = "MDT.IMX";
    for (int i = 0; i < kFotMarks; ++i) b.marks[static_cast<std::size_t>(i)] = {i + 1, f.MarcaX[i], f.MarcaY[i]};
    // Control points where a 4 x 4 grid of image positions meets the ground, each at
    // its stored ground coordinates projected back into the photograph.
    uint32_t id = static_cast<uint32_t>(100 * (p + 1));
    for (int gy = 0; gy < 4; ++gy) {
      for (int gx = 0; gx < 4; ++gx) {
        double X, Y, Z;
        FlyPoint point;
        if (!GroundAt(f, scene, 120 + gx * 260, 120 + gy * 260, X, Y, Z) ||
            !StoredPoint(scene, X, Y, point) ||
            ImageOf(f, point.x, point.y, point.z, point.col, point.row) != kOk ||
            !OnPhoto(point.col, point.row)) {
          continue;
        }
        point.id = ++id;
        b.points.push_back(point);
      }
    }
    // Relative points: ground points of the overlap seen in this photograph (first pair)
    // and in its partner (second pair).
    b.partner_strip = 1;
    b.partner_photo = 2 - p;
    for (int gy = 0; gy < 3; ++gy) {
      for (int gx = 0; gx < 2; ++gx) {
        const double X = (plan.cameras[0].X0 + plan.cameras[1].X0) / 2 + (gx - 0.5) * 0.3 * (plan.cameras[1].X0 - plan.cameras[0].X0);
        const double Y = (plan.cameras[0].Y0 + plan.cameras[1].Y0) / 2 + (gy - 1) * 0.8 * (plan.cameras[1].X0 - plan.cameras[0].X0);
        FlyPoint g;
        if (!StoredPoint(scene, X, Y, g)) continue;
        FlyRelPoint rp;
        rp.number = static_cast<int64_t>(b.rel_points.size() + 1);
        if (ImageOf(f, g.x, g.y, g.z, rp.x1, rp.y1) != kOk ||
            ImageOf(partner, g.x, g.y, g.z, rp.x2, rp.y2) != kOk || !OnPhoto(rp.x1, rp.y1) ||
            !OnPhoto(rp.x2, rp.y2)) {
          continue;
        }
        b.rel_points.push_back(rp);
      }
    }
    if (p == 0 && photo1_points) *photo1_points = b.points;
    flight.blocks.push_back(std::move(b));
  }
  const std::string fly = outputs.Add(dir + "VUELO.FLY");
  if (fly.empty()) return kErrOpenFile;
  return WriteFileAtomically(fly, FormatFlight(flight), kErrOpenFile, kErrWriteFile);
}

}  // namespace kel::demo
