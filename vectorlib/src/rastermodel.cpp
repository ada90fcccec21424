// Raster models from vectors: heights and slope classes from triangle networks, polygon
// identifiers, and nearest-point heights.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "grid.h"
#include "kel/errors.h"
#include "kel/surface.h"
#include "neighbours.h"
#include "predicates.h"

namespace kel::vec {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = 180.0 / kPi;
// Every height Height returns is clamped to ±kZLimit.
constexpr double kZLimit = 999999.999;

struct Triangle {
  double x[3], y[3], z[3];
  double min_x, max_x, min_y, max_y, min_z, max_z;
  // nz is twice the signed plan area. CollectTriangles drops triangles where it is zero or not
  // finite, so Height always divides by a nonzero finite value.
  double nx, ny, nz;  // (V2 − V1) × (V3 − V1)

  // The box test rejects most cells cheaply. A point strictly inside gives the same answer on all
  // three sides for either vertex order. A point on a side counts as right of it, so edge points
  // are inside only for the vertex order whose interior lies right of every side.
  bool Contains(double px, double py) const {
    if (px < min_x || px > max_x || py < min_y || py > max_y) return false;
    const bool a = LeftOfSide(x[0], y[0], x[1], y[1], px, py);
    const bool b = LeftOfSide(x[1], y[1], x[2], y[2], px, py);
    const bool c = LeftOfSide(x[2], y[2], x[0], y[0], px, py);
    return a == b && b == c;
  }
  // The plane's height at (px, py), clamped to the triangle's heights.
  double Height(double px, double py) const {
    // This follows from n · (p − V1) = 0 on the plane. The clamp to the triangle's own Z range
    // matters for cells assigned from a shifted point outside the triangle: with heights 10 to 20
    // and the plane giving 23 there, 20 is returned.
    double z0 = z[0] - (nx * (px - x[0]) + ny * (py - y[0])) / nz;
    if (std::isnan(z0)) z0 = min_z;
    z0 = std::clamp(z0, min_z, max_z);
    return std::clamp(z0, -kZLimit, kZLimit);
  }
};

// The triangles of a network: every entity must be a polygon of at least four vertices
// (84); its first three vertices make the triangle. Triangles without plan area are left
// out.
int CollectTriangles(const VecRecord& vec, std::vector<Triangle>& out) {
  // Every entity is checked before any triangle is collected, so one bad entity fails the whole
  // network.
  for (uint32_t e = 0; e < vec.NumEnt; ++e) {
    if (vec.Tipo[e] != kTipoPoligono || vec.NumPunEnt[e] < 4) return kErrApplyTriangulation;
  }
  for (uint32_t e = 0; e < vec.NumEnt; ++e) {
    const uint32_t s = vec.IniEnt[e];
    Triangle t{};
    for (int i = 0; i < 3; ++i) {
      t.x[i] = vec.X[s + i];
      t.y[i] = vec.Y[s + i];
      t.z[i] = vec.Z[s + i];
    }
    const double ux = t.x[1] - t.x[0], uy = t.y[1] - t.y[0], uz = t.z[1] - t.z[0];
    const double vx = t.x[2] - t.x[0], vy = t.y[2] - t.y[0], vz = t.z[2] - t.z[0];
    t.nx = uy * vz - uz * vy;
    t.ny = uz * vx - ux * vz;
    t.nz = ux * vy - uy * vx;
    // A triangle collinear in plan has nz 0 and no defined height; it is skipped and never owns a
    // cell.
    if (t.nz == 0 || !std::isfinite(t.nz)) continue;
    t.min_x = std::min({t.x[0], t.x[1], t.x[2]});
    t.max_x = std::max({t.x[0], t.x[1], t.x[2]});
    t.min_y = std::min({t.y[0], t.y[1], t.y[2]});
    t.max_y = std::max({t.y[0], t.y[1], t.y[2]});
    t.min_z = std::min({t.z[0], t.z[1], t.z[2]});
    t.max_z = std::max({t.z[0], t.z[1], t.z[2]});
    out.push_back(t);
  }
  return kOk;
}

// Column and row ranges of the cells whose centres lie within [lo, hi] boxes.
struct CellRange {
  int64_t c0, c1, r0, r1;  // inclusive; empty when c0 > c1 or r0 > r1
};

// Bounds are rounded outward, floor below and ceil above, so the range may take one extra cell on
// a side and Contains decides. Clamping to [−1, count] before the cast keeps far boxes in int64
// range, and a box wholly off the grid leaves c0 > c1 or r0 > r1. For min_x = MinX and max_x =
// MinX + 2·Res, c0 = floor(−0.5) = −1, raised to 0, and c1 = ceil(1.5) = 2.
CellRange CentresIn(const GridGeometry& g, double min_x, double max_x, double min_y,
                    double max_y) {
  auto clampc = [&](double v, int64_t hi) {
    return static_cast<int64_t>(std::clamp(v, -1.0, static_cast<double>(hi)));
  };
  CellRange r;
  r.c0 = clampc(std::floor((min_x - g.min_x) / g.res - 0.5) , g.columns);
  r.c1 = clampc(std::ceil((max_x - g.min_x) / g.res - 0.5), g.columns);
  // Row r's centre lies at MinY + (Rows − r − ½)·Res.
  r.r0 = clampc(std::floor(static_cast<double>(g.rows) - (max_y - g.min_y) / g.res - 0.5), g.rows);
  r.r1 = clampc(std::ceil(static_cast<double>(g.rows) - (min_y - g.min_y) / g.res - 0.5), g.rows);
  r.c0 = std::max<int64_t>(r.c0, 0);
  r.r0 = std::max<int64_t>(r.r0, 0);
  r.c1 = std::min<int64_t>(r.c1, g.columns - 1);
  r.r1 = std::min<int64_t>(r.r1, g.rows - 1);
  return r;
}

// Which triangle each cell takes: the last (in file order) holding its centre; for a cell
// whose centre lies in none, the last whose area one of the twelve points around the
// centre falls in (the first of them in their fixed order decides). -1 for no triangle.
int AssignTriangles(const std::vector<Triangle>& tris, const GridGeometry& g,
                    ProgressReporter& progress, std::vector<int64_t>& owner) {
  owner.assign(g.Cells(), -1);
  std::vector<uint8_t> inside(g.Cells(), 0);
  // Progress runs over both passes: steps 0 to n − 1 for the first and n to 2n − 1 for the second.
  const int64_t total = static_cast<int64_t>(tris.size()) * 2;
  // In pass one, later triangles overwrite earlier ones, so the last one containing a centre owns
  // it. The inside flag tells pass two to leave that cell alone.
  for (std::size_t t = 0; t < tris.size(); ++t) {
    if (!progress.Step(static_cast<int64_t>(t), total)) return kErrInterrupted;
    const Triangle& tri = tris[t];
    const CellRange r = CentresIn(g, tri.min_x, tri.max_x, tri.min_y, tri.max_y);
    for (int64_t row = r.r0; row <= r.r1; ++row) {
      const double y = g.CentreY(row);
      for (int64_t c = r.c0; c <= r.c1; ++c) {
        if (!tri.Contains(g.CentreX(c), y)) continue;
        const std::size_t cell = static_cast<std::size_t>(row * g.columns + c);
        owner[cell] = static_cast<int64_t>(t);
        inside[cell] = 1;
      }
    }
  }
  // The shifts reach at most one Res in x and y, which is why pass two widens each box by d. Their
  // listed order is the order in which a matching point is searched for.
  const double d = g.res;
  const std::array<std::array<double, 2>, 12> shifts = {{{d, d}, {-d, -d}, {-d, d}, {d, -d},
      {0, d}, {d, 0}, {0, -d}, {-d, 0}, {d / 2, d / 2}, {d / 2, -d / 2}, {-d / 2, d / 2},
      {-d / 2, -d / 2}}};
  // In pass two, each triangle in file order claims any cell not yet inside a triangle if one of
  // the cell's shifted points falls in it, so again the last such triangle wins.
  for (std::size_t t = 0; t < tris.size(); ++t) {
    if (!progress.Step(static_cast<int64_t>(tris.size() + t), total)) return kErrInterrupted;
    const Triangle& tri = tris[t];
    const CellRange r =
        CentresIn(g, tri.min_x - d, tri.max_x + d, tri.min_y - d, tri.max_y + d);
    for (int64_t row = r.r0; row <= r.r1; ++row) {
      const double y = g.CentreY(row);
      for (int64_t c = r.c0; c <= r.c1; ++c) {
        const std::size_t cell = static_cast<std::size_t>(row * g.columns + c);
        if (inside[cell]) continue;
        const double x = g.CentreX(c);
        for (const auto& s : shifts) {
          if (tri.Contains(x + s[0], y + s[1])) {
            owner[cell] = static_cast<int64_t>(t);
            break;
          }
        }
      }
    }
  }
  return kOk;
}

int RasterTri(VecRecord& vec, const char* path, double res, double z_default, int ext_datos) {
  std::vector<Triangle> tris;
  if (const int code = CollectTriangles(vec, tris)) return code;
  GridGeometry g;
  if (const int code = MakeGeometry(vec, res, ext_datos, g)) return code;
  GridImage image;
  if (const int code = image.Begin(path, 1, "REAL")) return code;
  ProgressReporter progress(vec.HWndProg, &vec.Progreso);
  std::vector<int64_t> owner;
  if (const int code = AssignTriangles(tris, g, progress, owner)) return code;
  // Cells that no triangle owns keep z_default.
  LargeVector<float> grid = FilledGrid(g, static_cast<float>(z_default));
  for (int64_t row = 0; row < g.rows; ++row) {
    for (int64_t c = 0; c < g.columns; ++c) {
      const std::size_t cell = static_cast<std::size_t>(row * g.columns + c);
      if (owner[cell] < 0) continue;
      grid[cell] = static_cast<float>(
          tris[static_cast<std::size_t>(owner[cell])].Height(g.CentreX(c), g.CentreY(row)));
    }
  }
  if (const int code = image.WriteBand(1, grid.data(), grid.size() * sizeof(float))) return code;
  // This check comes after the band is written and before Finish is called.
  if (progress.Stopped()) return kErrInterrupted;
  return image.Finish(g);
}

// Slope percent, aspect class and shading of a plane with normal n (any orientation).
std::array<uint8_t, 3> SlopeClasses(double nx, double ny, double nz) {
  // Flipping the normal upward makes the result independent of vertex order.
  if (nz < 0) {
    nx = -nx;
    ny = -ny;
    nz = -nz;
  }
  const double horizontal = std::sqrt(nx * nx + ny * ny);
  double slope_percent = 255;
  // Slope percent is 100·horizontal/nz rounded up and capped at 255. The −1e-9 keeps a value meant
  // to be exactly 50, but landing a hair above, at 50. A vertical plane (nz = 0) stays at 255.
  if (nz > 0) slope_percent = std::min(255.0, std::ceil(100.0 * horizontal / nz - 1e-9));
  // For a flat plane, which has no aspect, band 2 stays 0 and band 3 stays 191.
  std::array<uint8_t, 3> out{static_cast<uint8_t>(std::max(0.0, slope_percent)), 0, 191};
  const double s = std::acos(std::clamp(nz / std::sqrt(horizontal * horizontal + nz * nz), -1.0, 1.0)) * kDeg;
  if (s > 0 && s < 90 && horizontal > 0) {
    // The angle runs from +y towards +x, in [0, 360). Aspect uses eight 45° sectors centred on 0°,
    // 45°, and so on. For a = 100, 122.5 / 45 truncates to 2, giving class 3. For a = 350, 8.28
    // truncates to 8, giving 9, which wraps to class 1.
    double a = std::atan2(nx, ny) * kDeg;
    if (a < 0) a += 360;
    int aspect = static_cast<int>((a + 22.5) / 45) + 1;
    if (aspect >= 9) aspect = 1;
    // For a = 315 and s = 45 both cosines are 1, so theta is 0 and the shade is 255; theta 180
    // would give 0.
    const double theta =
        std::acos(std::clamp(std::cos((a + 45) / kDeg) * std::cos((s - 45) / kDeg), -1.0, 1.0)) * kDeg;
    out[1] = static_cast<uint8_t>(aspect);
    out[2] = static_cast<uint8_t>(std::clamp(std::trunc(255 - theta * 255 / 180), 0.0, 255.0));
  }
  return out;
}

int RasterPenOri(VecRecord& vec, const char* path, double res, int ext_datos) {
  std::vector<Triangle> tris;
  if (const int code = CollectTriangles(vec, tris)) return code;
  GridGeometry g;
  if (const int code = MakeGeometry(vec, res, ext_datos, g)) return code;
  GridImage image;
  if (const int code = image.Begin(path, 3, "BYTE")) return code;
  ProgressReporter progress(vec.HWndProg, &vec.Progreso);
  std::vector<int64_t> owner;
  if (const int code = AssignTriangles(tris, g, progress, owner)) return code;
  std::vector<std::array<uint8_t, 3>> classes;
  classes.reserve(tris.size());
  // Classes depend only on the triangle, so each is computed once and looked up per cell.
  for (const Triangle& t : tris) classes.push_back(SlopeClasses(t.nx, t.ny, t.nz));
  // Uncovered cells get 0 in bands 1 and 2 and 128 in band 3, unlike the 191 of a flat triangle.
  const uint8_t initial[3] = {0, 0, 128};
  for (int b = 0; b < 3; ++b) {
    std::vector<uint8_t> band(g.Cells(), initial[b]);
    for (std::size_t cell = 0; cell < band.size(); ++cell) {
      if (owner[cell] >= 0) band[cell] = classes[static_cast<std::size_t>(owner[cell])][b];
    }
    if (const int code = image.WriteBand(b + 1, band.data(), band.size())) return code;
  }
  if (progress.Stopped()) return kErrInterrupted;
  return image.Finish(g);
}

// ---- Polygon identifiers ----

struct Point2 {
  double x, y;
};

// Two sides cross when their boxes are not the same box (within 1e-5 on each of the four
// extents) and the meeting point of their lines lies inside both boxes by more than 1e-5
// on every side; sides on one line cross when their closed boxes overlap. A vertical or
// horizontal side has a box without interior and never crosses a side it is not in line
// with, which is why polygon sides are nudged off the axes first.
bool SidesCross(Point2 p1, Point2 p2, Point2 q1, Point2 q2) {
  const double ax0 = std::min(p1.x, p2.x), ax1 = std::max(p1.x, p2.x);
  const double ay0 = std::min(p1.y, p2.y), ay1 = std::max(p1.y, p2.y);
  const double bx0 = std::min(q1.x, q2.x), bx1 = std::max(q1.x, q2.x);
  const double by0 = std::min(q1.y, q2.y), by1 = std::max(q1.y, q2.y);
  constexpr double kTol = 1e-5;
  if (std::fabs(ax0 - bx0) < kTol && std::fabs(ax1 - bx1) < kTol && std::fabs(ay0 - by0) < kTol &&
      std::fabs(ay1 - by1) < kTol) {
    return false;
  }
  const double dx1 = p2.x - p1.x, dy1 = p2.y - p1.y, dx2 = q2.x - q1.x, dy2 = q2.y - q1.y;
  // den is the cross product of the two directions. Zero means the sides are parallel, and then
  // only sides on one line whose closed boxes touch cross.
  const double den = dx1 * dy2 - dy1 * dx2;
  if (den == 0) {
    const bool same_line = (q1.x - p1.x) * dy1 - (q1.y - p1.y) * dx1 == 0;
    return same_line && ax0 <= bx1 && bx0 <= ax1 && ay0 <= by1 && by0 <= ay1;
  }
  // t places the meeting point along p1→p2. That point must lie strictly inside both boxes by the
  // 1e-5 margin, so sides that meet at an end do not cross.
  const double t = ((q1.x - p1.x) * dy2 - (q1.y - p1.y) * dx2) / den;
  const double x = p1.x + t * dx1, y = p1.y + t * dy1;
  auto inside = [&](double lo_x, double hi_x, double lo_y, double hi_y) {
    return x > lo_x + kTol && x < hi_x - kTol && y > lo_y + kTol && y < hi_y - kTol;
  };
  return inside(ax0, ax1, ay0, ay1) && inside(bx0, bx1, by0, by1);
}

// One entity prepared for containment tests: thinned when long, sides nudged off the axes,
// its box. Made once per entity from a copy; the caller's record is never changed.
struct Region {
  std::vector<Point2> v;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  bool usable = false;

  bool Contains(double x, double y) const {
    if (!usable) return false;
    if (x < min_x || x > max_x || y < min_y || y > max_y) return false;
    const double w = max_x - min_x, h = max_y - min_y;
    const Point2 p{x, y};
    // When the box has width, x ± 2w lies beyond it in x, so every ray ends outside the polygon's
    // box. Four rays run diagonally and four at a shallower slope.
    const Point2 ends[8] = {{x + 2 * w, y + 2 * h}, {x + 2 * w, y - 2 * h}, {x - 2 * w, y - 2 * h},
                            {x - 2 * w, y + 2 * h}, {x + 2 * w, y + h},     {x + 2 * w, y - h},
                            {x - 2 * w, y - h},     {x - 2 * w, y + h}};
    // The result is a vote over eight rays: the point is inside when at least four of them cross
    // the sides an odd number of times.
    int odd = 0;
    for (const Point2& e : ends) {
      int crossings = 0;
      // v is walked as an open path of consecutive vertices, so a closing side exists only when
      // the entity repeats its first vertex at the end.
      for (std::size_t i = 0; i + 1 < v.size(); ++i) crossings += SidesCross(p, e, v[i], v[i + 1]);
      odd += crossings & 1;
    }
    return odd >= 4;
  }
};

Region Prepare(const VecRecord& vec, uint32_t e, double res) {
  Region r;
  const uint32_t n = vec.NumPunEnt[e], s = vec.IniEnt[e];
  if (n < 2) return r;
  // Long entities are thinned. A vertex is kept only when it lies at least Res / k from the last
  // kept one, with k falling from 5 to 1 as the count rises, so more vertices mean a coarser step.
  // With 2500 vertices and Res 10 the step is 2. The first and last vertices are always kept.
  if (n >= 2000) {
    const double k = n <= 3000 ? 5 : n <= 4000 ? 4 : n <= 5000 ? 3 : n <= 6000 ? 2 : 1;
    const double step = res / k;
    r.v.push_back({vec.X[s], vec.Y[s]});
    for (uint32_t i = 1; i + 1 < n; ++i) {
      const Point2 p{vec.X[s + i], vec.Y[s + i]};
      if (std::hypot(p.x - r.v.back().x, p.y - r.v.back().y) >= step) r.v.push_back(p);
    }
    r.v.push_back({vec.X[s + n - 1], vec.Y[s + n - 1]});
  } else {
    for (uint32_t i = 0; i < n; ++i) r.v.push_back({vec.X[s + i], vec.Y[s + i]});
  }
  // A side whose ends differ by less than 0.0001 in x or y has its later end moved by 0.1, so
  // SidesCross sees a box with interior. Each check compares against the already moved previous
  // vertex.
  for (std::size_t i = 0; i + 1 < r.v.size(); ++i) {
    if (std::fabs(r.v[i + 1].x - r.v[i].x) < 0.0001) r.v[i + 1].x += 0.1;
    if (std::fabs(r.v[i + 1].y - r.v[i].y) < 0.0001) r.v[i + 1].y += 0.1;
  }
  r.min_x = r.max_x = r.v[0].x;
  r.min_y = r.max_y = r.v[0].y;
  for (std::size_t i = 1; i + 1 < r.v.size(); ++i) {
    r.min_x = std::min(r.min_x, r.v[i].x);
    r.max_x = std::max(r.max_x, r.v[i].x);
    r.min_y = std::min(r.min_y, r.v[i].y);
    r.max_y = std::max(r.max_y, r.v[i].y);
  }
  r.usable = true;
  return r;
}

int RasterPol(VecRecord& vec, const char* path, double res, int data_type, int ext_datos) {
  if (vec.NumPol == 0) return kErrNoPolygons;
  // Only data_type 1 to 3 pass the check below, and type_word is used only after it.
  const char* type_word = data_type == 1 ? "BYTE" : data_type == 2 ? "INTEGER" : "REAL";
  if (data_type < 1 || data_type > 3) return kErrTypeNotAllowed;
  GridGeometry g;
  if (const int code = MakeGeometry(vec, res, ext_datos, g)) return code;
  GridImage image;
  if (const int code = image.Begin(path, 1, type_word)) return code;
  ProgressReporter progress(vec.HWndProg, &vec.Progreso);
  std::vector<Region> regions;
  regions.reserve(vec.NumEnt);
  for (uint32_t e = 0; e < vec.NumEnt; ++e) regions.push_back(Prepare(vec, e, g.res));
  // Bytes per cell are 1 for BYTE, 2 for INTEGER and 4 for REAL.
  const std::size_t width = data_type == 1 ? 1 : data_type == 2 ? 2 : 4;
  std::vector<unsigned char> row_bytes(static_cast<std::size_t>(g.columns) * width);
  // Rows go out one at a time through Append between OpenBand and CloseBand, so only one row is
  // held in memory.
  if (const int code = image.OpenBand(1)) return code;
  for (int64_t row = 0; row < g.rows; ++row) {
    if (!progress.Step(row, g.rows)) return kErrInterrupted;
    const double y = g.CentreY(row);
    for (int64_t c = 0; c < g.columns; ++c) {
      const double x = g.CentreX(c);
      uint32_t id = 0;
      // The first entity in file order that holds the centre gives the identifier, unlike the
      // triangle rasters where the last one wins. The value is 0 when none does.
      for (uint32_t e = 0; e < vec.NumEnt; ++e) {
        if (regions[e].Contains(x, y)) {
          id = vec.Id[e];
          break;
        }
      }
      unsigned char* out = row_bytes.data() + static_cast<std::size_t>(c) * width;
      if (data_type == 1) {
        // Identifiers wrap at 255: 300 is written as 45, and 255 as 0, the same value as no
        // polygon.
        out[0] = static_cast<uint8_t>(id % 255);
      } else if (data_type == 2) {
        // Only the low 16 bits are kept, read as signed, so 40000 becomes −25536.
        const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(id));
        std::memcpy(out, &v, 2);
      } else {
        // The identifier is read as signed 32-bit and then converted to float, which holds every
        // integer exactly only up to 2^24.
        const float v = static_cast<float>(static_cast<int32_t>(id));
        std::memcpy(out, &v, 4);
      }
    }
    if (const int code = image.Append(row_bytes.data(), row_bytes.size())) return code;
  }
  if (const int code = image.CloseBand()) return code;
  return image.Finish(g);
}

// ---- Nearest points ----

int PointEntities(const VecRecord& vec) {
  // This fails only when there are entities and every one is a polygon; an empty record passes.
  if (vec.NumEnt > 0 && vec.NumPol == vec.NumEnt) return kErrApplySetDbvForMod;
  return kOk;
}

int RasterShepard(VecRecord& vec, const char* path, double res, double z_default,
                  int ext_datos, uint32_t neighbours) {
  if (const int code = PointEntities(vec)) return code;
  // k never exceeds the point count, so Find returns exactly k neighbours and the mean below never
  // divides by zero. A request above 20 becomes 19: 25 gives 19, while 20 stays 20.
  uint32_t k = std::min(neighbours, vec.NumCoor);
  if (k == 0) return kErrTypeNotAllowed;
  if (k > 20) k = 19;
  GridGeometry g;
  if (const int code = MakeGeometry(vec, res, ext_datos, g)) return code;
  GridImage image;
  if (const int code = image.Begin(path, 1, "REAL")) return code;
  ProgressReporter progress(vec.HWndProg, &vec.Progreso);
  LargeVector<float> grid = FilledGrid(g, static_cast<float>(z_default));
  // The index keeps pointers to vec.X and vec.Y, which must stay unchanged while it is used.
  const NearestPoints search(vec.X, vec.Y, vec.NumCoor);
  std::vector<Neighbour> near;
  for (int64_t row = 0; row < g.rows; ++row) {
    if (!progress.Step(row, g.rows)) return kErrInterrupted;
    const double y = g.CentreY(row);
    for (int64_t c = 0; c < g.columns; ++c) {
      search.Find(g.CentreX(c), y, k, near);
      // Each cell gets the unweighted mean of its k nearest heights. Every cell is overwritten, so
      // the z_default fill never reaches the output here.
      double sum = 0;
      for (const Neighbour& n : near) sum += vec.Z[n.index];
      grid[static_cast<std::size_t>(row * g.columns + c)] =
          static_cast<float>(sum / static_cast<double>(near.size()));
    }
  }
  if (const int code = image.WriteBand(1, grid.data(), grid.size() * sizeof(float))) return code;
  return image.Finish(g);
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

// A null record fails with kErrRange before any work is done, and TipoDato is ignored.
extern "C" int SetRawTri(VecRecord* vec, const char* path, double Res, double ZDefecto,
                         int /*TipoDato*/, int ExtDatos) {
  return Guarded([&]() -> int {
    if (!vec) return kErrRange;
    return RasterTri(*vec, path, Res, ZDefecto, ExtDatos);
  });
}

extern "C" int SetRawPenOriTri(VecRecord* vec, const char* path, double Res, double /*ZDefecto*/,
                               int /*TipoDato*/, int ExtDatos) {
  return Guarded([&]() -> int {
    if (!vec) return kErrRange;
    return RasterPenOri(*vec, path, Res, ExtDatos);
  });
}

extern "C" int SetRawPol(VecRecord* vec, const char* path, double Res, double /*ZDefecto*/,
                         int TipoDato, int ExtDatos) {
  return Guarded([&]() -> int {
    if (!vec) return kErrRange;
    return RasterPol(*vec, path, Res, TipoDato, ExtDatos);
  });
}

extern "C" int SetRawShepard(VecRecord* vec, const char* path, double Res, double ZDefecto,
                             int /*TipoDato*/, int ExtDatos, uint32_t Vecinos) {
  return Guarded([&]() -> int {
    if (!vec) return kErrRange;
    return RasterShepard(*vec, path, Res, ZDefecto, ExtDatos, Vecinos);
  });
}
