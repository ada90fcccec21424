// Contouring a triangle network level by level, and smoothing lines with cubic pieces.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "dbvread.h"
#include "kel/contour.h"
#include "kel/files.h"
#include "chain.h"
#include "textout.h"

namespace kel::vec {

bool Same(const Vertex& a, const Vertex& b) {
  return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint &&
         std::fabs(a.z - b.z) <= kSamePoint;
}

// Chains the pieces of one level into lines: a line grows from the first free piece;
// after every piece joined the scan starts again from the first piece, taking the first
// free one that touches the line's first point (put in front) or its last (appended).
// This is that rule written as a scan; ChainLines gives the same lines faster.
std::vector<std::deque<Vertex>> ChainLinesByScan(const std::vector<Segment>& segments) {
  std::vector<std::deque<Vertex>> lines;
  std::vector<char> joined(segments.size(), 0);
  std::size_t first_free = 0;
  for (;;) {
    while (first_free < segments.size() && joined[first_free]) ++first_free;
    if (first_free == segments.size()) return lines;
    joined[first_free] = 1;
    std::deque<Vertex> line{segments[first_free].a, segments[first_free].b};
    bool added = true;
    while (added) {
      added = false;
      for (std::size_t j = first_free; j < segments.size() && !added; ++j) {
        if (joined[j]) continue;
        const Segment& s = segments[j];
        if (Same(s.a, line.front())) {
          line.push_front(s.b);
        } else if (Same(s.b, line.front())) {
          line.push_front(s.a);
        } else if (Same(s.a, line.back())) {
          line.push_back(s.b);
        } else if (Same(s.b, line.back())) {
          line.push_back(s.a);
        } else {
          continue;
        }
        joined[j] = 1;
        added = true;
      }
    }
    lines.push_back(std::move(line));
  }
}

// The same rule with the ends of the pieces filed by position: the piece the scan would
// take is the lowest-numbered free piece among those touching either end of the line.
std::vector<std::deque<Vertex>> ChainLines(const std::vector<Segment>& segments) {
  constexpr double kCell = 1e-6;       // wider than twice the tolerance of Same
  constexpr double kFarthest = 1e9;    // beyond, cell numbers would lose precision
  for (const Segment& s : segments) {
    for (const Vertex& v : {s.a, s.b}) {
      if (!(std::fabs(v.x) < kFarthest && std::fabs(v.y) < kFarthest)) return ChainLinesByScan(segments);
    }
  }
  auto cell_key = [](int64_t cx, int64_t cy) {
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
  };
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells;  // piece numbers (twice at most)
  cells.reserve(segments.size() * 2);
  for (uint32_t j = 0; j < segments.size(); ++j) {
    for (const Vertex& v : {segments[j].a, segments[j].b}) {
      auto& list = cells[cell_key(static_cast<int64_t>(std::floor(v.x / kCell)),
                                  static_cast<int64_t>(std::floor(v.y / kCell)))];
      if (list.empty() || list.back() != j) list.push_back(j);
    }
  }
  std::vector<char> joined(segments.size(), 0);
  // The lowest free piece with an end on p, or npos.
  auto lowest_at = [&](const Vertex& p) {
    uint32_t best = UINT32_MAX;
    const int64_t x0 = static_cast<int64_t>(std::floor((p.x - kSamePoint) / kCell));
    const int64_t x1 = static_cast<int64_t>(std::floor((p.x + kSamePoint) / kCell));
    const int64_t y0 = static_cast<int64_t>(std::floor((p.y - kSamePoint) / kCell));
    const int64_t y1 = static_cast<int64_t>(std::floor((p.y + kSamePoint) / kCell));
    for (int64_t cx = x0; cx <= x1; ++cx) {
      for (int64_t cy = y0; cy <= y1; ++cy) {
        const auto it = cells.find(cell_key(cx, cy));
        if (it == cells.end()) continue;
        for (uint32_t j : it->second) {
          if (j < best && !joined[j] && (Same(segments[j].a, p) || Same(segments[j].b, p))) best = j;
        }
      }
    }
    return best;
  };
  std::vector<std::deque<Vertex>> lines;
  std::size_t first_free = 0;
  for (;;) {
    while (first_free < segments.size() && joined[first_free]) ++first_free;
    if (first_free == segments.size()) return lines;
    joined[first_free] = 1;
    std::deque<Vertex> line{segments[first_free].a, segments[first_free].b};
    for (;;) {
      const uint32_t front = lowest_at(line.front());
      const uint32_t back = lowest_at(line.back());
      if (front == UINT32_MAX && back == UINT32_MAX) break;
      const Segment& s = segments[std::min(front, back)];
      if (front <= back) {
        line.push_front(Same(s.a, line.front()) ? s.b : s.a);
      } else {
        line.push_back(Same(s.a, line.back()) ? s.b : s.a);
      }
      joined[std::min(front, back)] = 1;
    }
    lines.push_back(std::move(line));
  }
}

}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

namespace {

constexpr double kZLimit = 99999999.9;         // heights beyond are taken as this
constexpr double kZStartMin = 99999999.99;     // the scan for the lowest Z starts here
constexpr double kMinRise = 0.005;             // an edge flatter than this carries no contour
constexpr double kMaxLevels = 100000;

struct Triangle {
  Vertex p[3];
  double low, high;  // clamped extremes of Z
};
// The triangles of the network (the first three vertices of every entity of four) and the
// Z range of all vertices.
int ReadNetwork(const char* path, DbvHeader& header, std::vector<Triangle>& triangles,
                double& z_min, double& z_max) {
  File file = OpenForReading(path ? path : "", "rb");
  if (!file) return kErrOpenFile;
  DbvTokens tokens(file.get());
  if (!ReadDbvHeader(tokens, header)) return kErrReadFileData;
  z_min = kZStartMin;
  z_max = -kZStartMin;
  for (;;) {
    uint32_t id = 0, n = 0;
    if (!tokens.Identifier(id) || !tokens.Count(n)) return kErrReadFileData;
    if (id == 0 && n == 0) return kOk;
    Triangle t{};
    for (uint32_t k = 0; k < n; ++k) {
      Vertex v;
      if (!tokens.Real(v.x) || !tokens.Real(v.y) || !tokens.Real(v.z)) return kErrReadFileData;
      z_min = std::min(z_min, v.z);
      z_max = std::max(z_max, v.z);
      if (n == 4 && k < 3) t.p[k] = v;
    }
    if (n != 4) continue;
    double low = kZLimit, high = -kZLimit;
    for (const Vertex& v : t.p) {
      const double z = std::clamp(v.z, -kZLimit, kZLimit);
      low = std::min(low, z);
      high = std::max(high, z);
    }
    t.low = low;
    t.high = high;
    triangles.push_back(t);
  }
}

bool Reaches(const Vertex& a, const Vertex& b, double z) {
  return std::min(a.z, b.z) <= z && z <= std::max(a.z, b.z);
}
bool Rises(const Vertex& a, const Vertex& b) { return std::fabs(a.z - b.z) > kMinRise; }
Vertex Cut(const Vertex& a, const Vertex& b, double z) {
  const double f = (z - a.z) / (b.z - a.z);
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, z};
}

// The pieces of level z in one triangle: one in general, up to three when z meets a
// vertex height.
void Cuts(const Triangle& t, double z, std::vector<Segment>& out) {
  const Vertex &p1 = t.p[0], &p2 = t.p[1], &p3 = t.p[2];
  const bool r12 = Reaches(p1, p2, z) && Rises(p1, p2);
  const bool r23 = Reaches(p2, p3, z) && Rises(p2, p3);
  const bool r31 = Reaches(p3, p1, z) && Rises(p3, p1);
  if (r12 && r23) out.push_back({Cut(p1, p2, z), Cut(p2, p3, z)});
  if (r12 && r31) out.push_back({Cut(p1, p2, z), Cut(p3, p1, z)});
  if (r23 && r31) out.push_back({Cut(p2, p3, z), Cut(p3, p1, z)});
}

void WriteLines(const std::vector<std::deque<Vertex>>& lines, TextOutput& out) {
  for (const auto& line : lines) {
    out.Printf(" %5.0lf   %d\n", line.front().z, static_cast<int>(line.size()));
    for (const Vertex& v : line) out.Printf("%12.3lf  %12.3lf  %12.3lf \n", v.x, v.y, v.z);
  }
}

int WriteContours(const char* inpath, const char* outpath, double interval) {
  DbvHeader header;
  std::vector<Triangle> triangles;
  double z_min = 0, z_max = 0;
  if (const int code = ReadNetwork(inpath, header, triangles, z_min, z_max)) return code;

  // Levels: every multiple of the interval (nudged so that round heights fall just
  // above a level) from one below the lowest height up to the highest.
  const double c = interval + 0.000005;
  const double q = std::trunc((z_min - c) / c);
  const double z0 = c * (q - 1);
  const double span = std::trunc((z_max - z0) / c);
  if (!std::isfinite(z0) || !std::isfinite(span) || span >= kMaxLevels) return kErrRange;
  const long levels = span < 0 ? 0 : static_cast<long>(span) + 1;

  TextOutput out;
  if (const int code = out.Open(outpath ? outpath : "")) return code;
  out.Printf("%s\n", DbvRefWord(header.ref, sizeof header.ref).c_str());
  out.Printf("%lf %lf\n", header.min_x, header.max_x);
  out.Printf("%lf %lf\n", header.min_y, header.max_y);
  out.Printf("%lf %lf\n", header.res_x, header.res_y);

  // Each triangle enters the sweep at the first level it may span and leaves after the
  // last; the exact test is made level by level, in file order.
  std::vector<std::vector<uint32_t>> entering(static_cast<std::size_t>(levels));
  std::vector<long> last(triangles.size());
  for (uint32_t t = 0; t < triangles.size(); ++t) {
    const double lo = std::floor((triangles[t].low - z0) / c) - 1;
    const double hi = std::ceil((triangles[t].high - z0) / c) + 1;
    if (hi < 0 || lo >= levels) continue;
    const long first = lo < 0 ? 0 : static_cast<long>(lo);
    last[t] = hi >= levels ? levels - 1 : static_cast<long>(hi);
    entering[static_cast<std::size_t>(first)].push_back(t);
  }
  std::vector<uint32_t> active, merged;
  std::vector<Segment> segments;
  for (long i = 0; i < levels; ++i) {
    const double z = z0 + c * static_cast<double>(i);
    const auto& in = entering[static_cast<std::size_t>(i)];
    merged.clear();
    std::merge(active.begin(), active.end(), in.begin(), in.end(), std::back_inserter(merged));
    active.clear();
    segments.clear();
    for (uint32_t t : merged) {
      if (last[t] < i) continue;
      active.push_back(t);
      const Triangle& tri = triangles[t];
      if (tri.low <= z && z <= tri.high) Cuts(tri, z, segments);
    }
    WriteLines(ChainLines(segments), out);
  }
  out.Printf("0 0\n");
  return out.Commit();
}

struct VecDeleter {
  void operator()(VecRecord* v) const { DeleteVec(v); }
};

constexpr std::size_t kMaxBlendPoints = 100000;

// X Y Z fields of 12 columns; a wider value gets a blank before it so that two values
// never run together.
void BlendPoint(TextOutput& out, double x, double y, double z) {
  const double values[] = {x, y, z};
  for (int k = 0; k < 3; ++k) {
    char field[64];
    const int width = std::snprintf(field, sizeof field, "%12.3lf", values[k]);
    out.Printf("%s%s%s", width > 12 ? " " : "", field, k == 2 ? "\n" : "");
  }
}

int BlendLines(double Paso, const char* inpath, const char* outpath) {
  if (const int code = CheckDbvName(outpath)) return code;
  if (!(Paso > 0) || !std::isfinite(Paso)) return kErrRange;
  std::unique_ptr<VecRecord, VecDeleter> vec(SetMemVec());
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), inpath)) return code;
  TextOutput out;
  if (const int code = out.Open(outpath)) return code;
  out.Printf("%s\n", DbvRefWord(vec->SisRef, sizeof vec->SisRef).c_str());
  out.Printf(" %12.3lf %12.3lf\n", vec->MinX, vec->MaxX);
  out.Printf(" %12.3lf %12.3lf\n", vec->MinY, vec->MaxY);
  out.Printf(" %12.3lf %12.3lf\n", vec->ResX, vec->ResY);
  std::vector<std::array<double, 2>> points;
  for (uint32_t e = 0; e < vec->NumEnt; ++e) {
    const uint32_t n = vec->NumPunEnt[e];
    const uint32_t s = vec->IniEnt[e];
    const int id = static_cast<int>(vec->Id[e]);
    if (n < 4) {
      out.Printf("%d %d\n", id, static_cast<int>(n));
      for (uint32_t k = s; k < s + n; ++k) BlendPoint(out, vec->X[k], vec->Y[k], vec->Z[k]);
      continue;
    }
    points.clear();
    // Groups of four vertices sharing their end vertices: V0-V3, V3-V6, …; vertices after
    // the last whole group are not used.
    for (uint32_t g = 1; g + 2 < n; g += 3) {
      const double* x = vec->X + s + g - 1;
      const double* y = vec->Y + s + g - 1;
      for (double t = -1; t <= 2; t += Paso) {
        const double w0 = -t * (t - 1) * (t - 2) / 6;
        const double w1 = (t + 1) * (t - 1) * (t - 2) / 2;
        const double w2 = -t * (t + 1) * (t - 2) / 2;
        const double w3 = t * (t + 1) * (t - 1) / 6;
        if (points.size() == kMaxBlendPoints) return kErrBufferMemory;
        points.push_back({w0 * x[0] + w1 * x[1] + w2 * x[2] + w3 * x[3],
                          w0 * y[0] + w1 * y[1] + w2 * y[2] + w3 * y[3]});
      }
    }
    // The last point computed is left out.
    const std::size_t written = points.size() - 1;
    // "0 0" would end the list: an entity with identifier 0 and nothing left is dropped.
    if (id == 0 && written == 0) continue;
    out.Printf("%d %d\n", id, static_cast<int>(written));
    const double z = vec->Z[s];
    for (std::size_t k = 0; k < written; ++k) BlendPoint(out, points[k][0], points[k][1], z);
  }
  out.Printf("0 0\n");
  return out.Commit();
}

}  // namespace

extern "C" int SetCurFile(const char* inpath, const char* outpath, double Equidistancia) {
  if (!(Equidistancia > 0) || !std::isfinite(Equidistancia)) return kErrRange;
  return Guarded([&] { return WriteContours(inpath, outpath, Equidistancia); });
}

extern "C" int DbvBlend(double Paso, const char* inpath, const char* outpath) {
  return Guarded([&] { return BlendLines(Paso, inpath, outpath); });
}
