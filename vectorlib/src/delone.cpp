// The angle-criterion triangulation. The network grows depth first from a starting edge:
// each edge takes, on its open side, the point that sees it under the largest angle, and
// hands its two new edges on. The edge array doubles as the stack of the walk (the edges
// made from edge e sit at e + 1 and e + 2); the walk itself keeps an explicit stack, since
// its depth can reach the number of triangles.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dbvread.h"
#include "kel/delone.h"
#include "predicates.h"
#include "textout.h"

using namespace kel;

namespace {

constexpr double kNearZero = 1e-7;   // distances and squared distances below are 0
constexpr double kShortEdge = 1e-8;  // an edge this short is not expanded
constexpr double kSameVertex = 1e-8;

struct Xyz {
  double x, y, z;
};

double Distance(const Xyz& p, const Xyz& q) {
  const double s = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
  return s <= kNearZero ? 0 : std::sqrt(s);
}

// The system's "left" of the edge a→b: (a − b) × (p − b) ≥ 1e-10, which is the
// geometric right; the line itself counts as "right".
bool Left(const Xyz& a, const Xyz& b, const Xyz& p) {
  return vec::LeftOfSide(a.x, a.y, b.x, b.y, p.x, p.y);
}

// The angle at p of the triangle a, b, p, from its side lengths.
double Angle(const Xyz& p, const Xyz& a, const Xyz& b) {
  const double da = Distance(p, a), db = Distance(p, b), dc = Distance(a, b);
  if (da < kNearZero || db < kNearZero || dc < kNearZero) return 0;
  const double s = (da + db + dc) / 2;
  // Rounding can make the product of a flat triangle slightly negative.
  const double product = std::max(0.0, s * (s - da) * (s - db) * (s - dc));
  const double area = std::sqrt(product);
  return std::atan2(4 * area, da * da + db * db - dc * dc);
}

struct Tri {
  Xyz v[3];
};

Tri FromRecord(const DeloneTriangulo& t) {
  return {{{t.X1, t.Y1, t.Z1}, {t.X2, t.Y2, t.Z2}, {t.X3, t.Y3, t.Z3}}};
}

// A point lies in a triangle when it is inside its closed box and on the same side of
// all three sides.
bool Contains(const Tri& t, const Xyz& p) {
  const double min_x = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
  const double max_x = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
  const double min_y = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
  const double max_y = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
  if (p.x < min_x || p.x > max_x || p.y < min_y || p.y > max_y) return false;
  const bool s1 = Left(t.v[0], t.v[1], p), s2 = Left(t.v[1], t.v[2], p), s3 = Left(t.v[2], t.v[0], p);
  return s1 == s2 && s2 == s3;
}

double Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Two sides cross when their interiors cross, or when they lie on one line and overlap
// over more than a point. Sides that only touch, and a side shared by both triangles, do
// not cross.
bool Cross(const Xyz& p1, const Xyz& p2, const Xyz& q1, const Xyz& q2) {
  auto same = [](const Xyz& a, const Xyz& b) { return a.x == b.x && a.y == b.y; };
  if ((same(p1, q1) && same(p2, q2)) || (same(p1, q2) && same(p2, q1))) return false;
  const double o1 = Sign(vec::Orient2d(p1.x, p1.y, p2.x, p2.y, q1.x, q1.y));
  const double o2 = Sign(vec::Orient2d(p1.x, p1.y, p2.x, p2.y, q2.x, q2.y));
  const double o3 = Sign(vec::Orient2d(q1.x, q1.y, q2.x, q2.y, p1.x, p1.y));
  const double o4 = Sign(vec::Orient2d(q1.x, q1.y, q2.x, q2.y, p2.x, p2.y));
  if (o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0) return o1 != o2 && o3 != o4;
  if (o1 != 0 || o2 != 0 || o3 != 0 || o4 != 0) return false;
  // On one line: compare along the axis the sides extend on.
  const bool along_x = std::fabs(p1.x - p2.x) + std::fabs(q1.x - q2.x) >=
                       std::fabs(p1.y - p2.y) + std::fabs(q1.y - q2.y);
  auto key = [&](const Xyz& a) { return along_x ? a.x : a.y; };
  const double lo = std::max(std::min(key(p1), key(p2)), std::min(key(q1), key(q2)));
  const double hi = std::min(std::max(key(p1), key(p2)), std::max(key(q1), key(q2)));
  return hi > lo;
}

bool SameVertex(const Xyz& a, const Xyz& b) {
  return std::fabs(a.x - b.x) < kSameVertex && std::fabs(a.y - b.y) < kSameVertex &&
         std::fabs(a.z - b.z) < kSameVertex;
}

// Would the new triangle t overlap the built triangle u?
bool Conflict(const Tri& t, const Tri& u) {
  auto box = [](const Tri& a, double& x0, double& x1, double& y0, double& y1) {
    x0 = std::min({a.v[0].x, a.v[1].x, a.v[2].x});
    x1 = std::max({a.v[0].x, a.v[1].x, a.v[2].x});
    y0 = std::min({a.v[0].y, a.v[1].y, a.v[2].y});
    y1 = std::max({a.v[0].y, a.v[1].y, a.v[2].y});
  };
  double tx0, tx1, ty0, ty1, ux0, ux1, uy0, uy1;
  box(t, tx0, tx1, ty0, ty1);
  box(u, ux0, ux1, uy0, uy1);
  if (tx1 < ux0 || ux1 < tx0 || ty1 < uy0 || uy1 < ty0) return false;
  auto centroid = [](const Tri& a) {
    return Xyz{(a.v[0].x + a.v[1].x + a.v[2].x) / 3, (a.v[0].y + a.v[1].y + a.v[2].y) / 3,
               (a.v[0].z + a.v[1].z + a.v[2].z) / 3};
  };
  if (Contains(t, centroid(u)) || Contains(u, centroid(t))) return true;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (Cross(t.v[i], t.v[(i + 1) % 3], u.v[j], u.v[(j + 1) % 3])) return true;
    }
  }
  int match[3] = {-1, -1, -1};
  int matched = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (SameVertex(t.v[i], u.v[j])) {
        match[i] = j;
        ++matched;
        break;
      }
    }
  }
  if (matched == 3) return true;
  if (matched != 2) return false;
  // One side shared: a conflict when both third vertices lie on the same side of it.
  int ti = 0;
  while (match[ti] >= 0) ++ti;
  const Xyz& a = t.v[(ti + 1) % 3];
  const Xyz& b = t.v[(ti + 2) % 3];
  int uj = 0;
  while (uj == match[(ti + 1) % 3] || uj == match[(ti + 2) % 3]) ++uj;
  return Left(a, b, t.v[ti]) == Left(a, b, u.v[uj]);
}

Xyz First(const DeloneLado& l) { return {l.X1, l.Y1, l.Z1}; }
Xyz Second(const DeloneLado& l) { return {l.X2, l.Y2, l.Z2}; }
Xyz At(const DelonePunto& p) { return {p.X, p.Y, p.Z}; }

DeloneLado MakeEdge(const Xyz& a, const Xyz& b, int32_t estado) {
  return {a.x, a.y, a.z, b.x, b.y, b.z, estado};
}

void ReleaseArrays(DeloneRecord& d) {
  std::free(d.Puntos);
  std::free(d.Lados);
  std::free(d.Triangulos);
  d.Puntos = nullptr;
  d.Lados = nullptr;
  d.Triangulos = nullptr;
}

// The starting edge: from point 0 to the farther of the first two points whose segment
// to point 0 has no other point strictly inside the sphere drawn on it.
int StartingEdge(DeloneRecord& d) {
  const uint32_t n = d.NumPun;
  if (n == 0) return kErrShortControlPoints;
  const Xyz p0 = At(d.Puntos[0]);
  int qualifying = 0;
  double best = kNearZero;
  uint32_t chosen = 0;
  for (uint32_t j = 1; j < n && qualifying < 2; ++j) {
    const Xyz pj = At(d.Puntos[j]);
    const Xyz mid{(p0.x + pj.x) / 2, (p0.y + pj.y) / 2, (p0.z + pj.z) / 2};
    const double radius = Distance(p0, pj) / 2;
    bool empty = true;
    for (uint32_t k = 1; k < n && empty; ++k) {
      if (k != j && Distance(At(d.Puntos[k]), mid) < radius) empty = false;
    }
    if (!empty) continue;
    ++qualifying;
    const double length = Distance(p0, pj);
    if (length > best) {
      best = length;
      chosen = j;
    }
  }
  if (chosen == 0) return kErrShortControlPoints;
  d.Lados[0] = MakeEdge(p0, At(d.Puntos[chosen]), 0);
  d.Puntos[0].Usado = 1;
  d.Puntos[chosen].Usado = 1;
  d.NumUsados = 2;
  d.NumLados = 1;
  d.NumTri = 0;
  d.Estancado = 0;
  d.UsadosAnt = d.UsadosAct = 0;
  return kOk;
}

// The built triangles filed by the cells of a grid their boxes cover. Two triangles can
// conflict only when their closed boxes overlap, so the conflict test needs to look only
// at the triangles filed in the cells the new triangle's box covers.
class TriangleGrid {
 public:
  explicit TriangleGrid(const DeloneRecord& d) {
    if (d.NumPun == 0) return;
    min_x_ = max_x_ = d.Puntos[0].X;
    min_y_ = max_y_ = d.Puntos[0].Y;
    for (uint32_t i = 1; i < d.NumPun; ++i) {
      min_x_ = std::min(min_x_, d.Puntos[i].X);
      max_x_ = std::max(max_x_, d.Puntos[i].X);
      min_y_ = std::min(min_y_, d.Puntos[i].Y);
      max_y_ = std::max(max_y_, d.Puntos[i].Y);
    }
    side_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(d.NumPun)) / 2));
    cells_.resize(static_cast<std::size_t>(side_) * side_);
  }

  void Add(const Tri& t, uint32_t index) {
    int x0, x1, y0, y1;
    Cells(t, x0, x1, y0, y1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) cells_[static_cast<std::size_t>(y) * side_ + x].push_back(index);
    }
    seen_.push_back(0);
  }

  // True when t conflicts with some filed triangle.
  template <typename Test>
  bool Any(const Tri& t, Test conflict) {
    ++stamp_;
    int x0, x1, y0, y1;
    Cells(t, x0, x1, y0, y1);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        for (uint32_t k : cells_[static_cast<std::size_t>(y) * side_ + x]) {
          if (seen_[k] == stamp_) continue;
          seen_[k] = stamp_;
          if (conflict(k)) return true;
        }
      }
    }
    return false;
  }

 private:
  int Cell(double v, double lo, double hi) const {
    if (!(hi > lo)) return 0;
    const double c = std::floor((v - lo) / (hi - lo) * side_);
    return c < 0 ? 0 : c >= side_ ? side_ - 1 : static_cast<int>(c);
  }
  void Cells(const Tri& t, int& x0, int& x1, int& y0, int& y1) const {
    x0 = Cell(std::min({t.v[0].x, t.v[1].x, t.v[2].x}), min_x_, max_x_);
    x1 = Cell(std::max({t.v[0].x, t.v[1].x, t.v[2].x}), min_x_, max_x_);
    y0 = Cell(std::min({t.v[0].y, t.v[1].y, t.v[2].y}), min_y_, max_y_);
    y1 = Cell(std::max({t.v[0].y, t.v[1].y, t.v[2].y}), min_y_, max_y_);
  }

  double min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
  int side_ = 1;
  std::vector<std::vector<uint32_t>> cells_{1};
  std::vector<uint64_t> seen_;
  uint64_t stamp_ = 0;
};

struct Frame {
  uint32_t edge;
  bool second;  // the first child is done: make and expand edge + 2
  Xyz chosen;
};

int Expand(DeloneRecord& d, int32_t limit, ProgressReporter& progress) {
  std::vector<Frame> stack{{0, false, {}}};
  TriangleGrid grid(d);
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    if (f.second) {
      if (f.edge + 2 >= d.MaxLados) return kErrDeloneOverflow;
      const DeloneLado& l = d.Lados[f.edge];
      const Xyz a = First(l), b = Second(l);
      d.Lados[f.edge + 2] = MakeEdge(f.chosen, a, Left(f.chosen, a, b) ? 1 : 2);
      stack.push_back({f.edge + 2, false, {}});
      continue;
    }
    const uint32_t e = f.edge;
    if (!progress.Percent(static_cast<int>(uint64_t{d.NumTri} * 100 / d.MaxTri))) {
      return kErrInterrupted;
    }
    // A run without new points for Limite triangles ends the whole network.
    if (d.Estancado >= limit) return kOk;
    DeloneLado& edge = d.Lados[e];
    const Xyz a = First(edge), b = Second(edge);
    if (edge.Estado == 3 || Distance(a, b) <= kShortEdge) continue;

    double best = 0;
    int64_t candidate = -1;
    for (uint32_t i = 0; i < d.NumPun; ++i) {
      const Xyz p = At(d.Puntos[i]);
      const bool left = Left(a, b, p);
      if ((edge.Estado == 1 && left) || (edge.Estado == 2 && !left)) continue;
      const double angle = Angle(p, a, b);
      if (angle > 0 && angle >= best) {
        best = angle;
        candidate = i;
      }
    }
    if (candidate < 0) continue;
    const Xyz p = At(d.Puntos[candidate]);
    const Tri t{{a, b, p}};
    if (grid.Any(t, [&](uint32_t k) { return Conflict(t, FromRecord(d.Triangulos[k])); })) continue;

    if (d.NumTri >= d.MaxTri || e + 1 >= d.MaxLados) return kErrDeloneOverflow;
    d.UsadosAnt = d.UsadosAct;
    d.UsadosAct = d.NumUsados;
    d.Estancado = d.UsadosAnt == d.UsadosAct ? d.Estancado + 1 : 0;
    d.NumLados += 2;
    if (!d.Puntos[candidate].Usado) {
      d.Puntos[candidate].Usado = 1;
      ++d.NumUsados;
    }
    const bool left = Left(a, b, p);
    if (e == 0) edge.Estado = left ? 1 : 2;
    d.Triangulos[d.NumTri] = {a.x, a.y, a.z, b.x, b.y, b.z, p.x, p.y, p.z, left ? 1 : 0};
    grid.Add(t, d.NumTri);
    if ((left && edge.Estado == 2) || (!left && edge.Estado == 1)) edge.Estado = 3;
    ++d.NumTri;

    d.Lados[e + 1] = MakeEdge(b, p, Left(b, p, a) ? 1 : 2);
    stack.push_back({e, true, p});
    stack.push_back({e + 1, false, {}});
  }
  return kOk;
}

// The network as a DBV file of closed four-vertex triangles, in order of creation.
int WriteTriangles(const DeloneRecord& delone, const VecRecord& vec, const char* path) {
  vec::TextOutput out;
  if (const int code = out.Open(path ? path : "")) return code;
  out.Printf("%s\n", vec::DbvRefWord(vec.SisRef, sizeof vec.SisRef).c_str());
  out.Printf("%12.3lf %12.3lf\n", vec.MinX, vec.MaxX);
  out.Printf("%12.3lf %12.3lf\n", vec.MinY, vec.MaxY);
  out.Printf("%7.3lf %7.3lf\n", vec.ResX, vec.ResY);
  for (uint32_t i = 0; i < delone.NumTri; ++i) {
    const DeloneTriangulo& t = delone.Triangulos[i];
    out.Printf("%ld 4\n", static_cast<long>(i) + 1);
    out.Printf("%10.3lf  %10.3lf  %10.3lf\n", t.X1, t.Y1, t.Z1);
    out.Printf("%10.3lf  %10.3lf  %10.3lf\n", t.X2, t.Y2, t.Z2);
    out.Printf("%10.3lf  %10.3lf  %10.3lf\n", t.X3, t.Y3, t.Z3);
    out.Printf("%10.3lf  %10.3lf  %10.3lf\n", t.X1, t.Y1, t.Z1);
  }
  out.Printf("0 0\n");
  return out.Commit();
}

}  // namespace

extern "C" DeloneRecord* SetMemDelone(void) {
  return static_cast<DeloneRecord*>(std::calloc(1, sizeof(DeloneRecord)));
}

extern "C" int FreeMemDelone(DeloneRecord* delone) {
  if (!delone) return kOk;
  ReleaseArrays(*delone);
  std::free(delone);
  return kOk;
}

extern "C" int CargaDelone(DeloneRecord* delone, VecRecord* vec) {
  if (!delone || !vec) return kErrDelonePointer;
  const uint32_t total = vec->NumCoor;
  if (total > kDeloneMaxEntrada) return kErrControlPointsNumber;
  // Above 35000 vertices every a-th one (index 0 first) is left out.
  const uint32_t step = total > kDeloneMaxPuntos ? total / (total - kDeloneMaxPuntos) : 0;
  uint32_t n = 0;
  for (uint32_t j = 0; j < total; ++j) n += step == 0 || j % step != 0;
  ReleaseArrays(*delone);
  const uint32_t max_tri = 2 * n + 20, max_lados = 3 * n + 30;
  delone->Puntos = static_cast<DelonePunto*>(std::calloc(n == 0 ? 1 : n, sizeof(DelonePunto)));
  delone->Lados = static_cast<DeloneLado*>(std::calloc(max_lados, sizeof(DeloneLado)));
  delone->Triangulos = static_cast<DeloneTriangulo*>(std::calloc(max_tri, sizeof(DeloneTriangulo)));
  if (!delone->Puntos || !delone->Lados || !delone->Triangulos) {
    ReleaseArrays(*delone);
    return kErrBufferMemory;
  }
  uint32_t k = 0;
  for (uint32_t j = 0; j < total; ++j) {
    if (step != 0 && j % step == 0) continue;
    delone->Puntos[k++] = {vec->X[j], vec->Y[j], vec->Z[j], 0};
  }
  delone->NumPun = n;
  delone->MaxTri = max_tri;
  delone->MaxLados = max_lados;
  delone->NumUsados = delone->NumTri = 0;
  delone->NumLados = 0;
  delone->Estancado = 0;
  delone->UsadosAnt = delone->UsadosAct = 0;
  delone->Progreso = 0;
  return kOk;
}

extern "C" int SetTrian(DeloneRecord* delone, int32_t Limite) {
  if (!delone || !delone->Puntos || !delone->Lados || !delone->Triangulos) return kErrDelonePointer;
  for (uint32_t i = 0; i < delone->NumPun; ++i) delone->Puntos[i].Usado = 0;
  if (const int code = StartingEdge(*delone)) return code;
  ProgressReporter progress(delone->HWndProg, &delone->Progreso);
  const int code = Guarded([&] { return Expand(*delone, Limite, progress); });
  delone->Progreso = 0;
  return code;
}

extern "C" int PrintDelone(DeloneRecord* delone, VecRecord* vec, const char* path) {
  if (!delone || !vec || (delone->NumTri > 0 && !delone->Triangulos)) return kErrDelonePointer;
  return Guarded([&] { return WriteTriangles(*delone, *vec, path); });
}
