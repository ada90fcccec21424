/*
 * Writes the demo's control points as two DBV point files sharing ids: one of image positions
 * (column, row, Z 0) and one of ground coordinates. Each file goes to a temporary taken from the
 * OutputFiles set, so it is put in place only when the whole scene commits. A file holds a
 * reference line, the x and y ranges, a fixed pair of ones, then a block per point, and ends with
 * "0 0".
 */
#include "controldbv.h"

#include <algorithm>

#include "kel/text.h"

namespace kel::demo {

namespace {

std::string PointsText(const char* ref, const std::vector<FlyPoint>& points, bool ground) {
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const double x = ground ? points[k].x : points[k].col, y = ground ? points[k].y : points[k].row;
    // The first point starts each range. An empty list writes ranges of 0.
    min_x = k ? std::min(min_x, x) : x;
    max_x = k ? std::max(max_x, x) : x;
    min_y = k ? std::min(min_y, y) : y;
    max_y = k ? std::max(max_y, y) : y;
  }
  std::string text = FormatC("%s\n%12.3lf %12.3lf\n%12.3lf %12.3lf\n%12.3lf %12.3lf\n", ref, min_x,
                             max_x, min_y, max_y, 1.0, 1.0);
  for (const FlyPoint& p : points) {
    text += FormatC("%u 1\n%12.3lf %12.3lf %7.3lf\n", p.id, ground ? p.x : p.col,
                    ground ? p.y : p.row, ground ? p.z : 0.0);
  }
  return text + "0 0\n";
}

}  // namespace

int WriteDemoControlDbvs(const std::string& dir, const std::vector<FlyPoint>& points,
                         OutputFiles& outputs) {
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"APOYOF1.DBV", PointsText("RNDEF", points, false)},
      {"APOYOT.DBV", PointsText("UTM30N", points, true)},
  };
  for (const auto& f : files) {
    // An empty temporary path means the set refused this output.
    const std::string temp = outputs.Add(dir + f.name);
    if (temp.empty()) return kErrOpenFile;
    if (const int code = WriteFileAtomically(temp, f.text, kErrOpenFile, kErrWriteFile)) return code;
  }
  return kOk;
}

}  // namespace kel::demo
