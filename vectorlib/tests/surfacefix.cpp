/*
 * Builds DBV texts of closed rings and reads image bands back for the surface tests: RingsDbv
 * writes an extent header, one block per ring and a closing "0 0" line; Band loads a header and
 * converts its band file to floats; FilesIn lists a directory sorted by name.
 */
#include "surfacefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel::test {

std::string RingsDbv(const std::vector<std::vector<Xyz>>& rings, double min_x, double max_x,
                     double min_y, double max_y, const std::vector<long>& ids) {
  std::string text = FormatC("RNDEF\n%.3f %.3f\n%.3f %.3f\n1 1\n", min_x, max_x, min_y, max_y);
  for (std::size_t i = 0; i < rings.size(); ++i) {
    // Missing ids fall back to the position: ids {7} for two rings gives 7 and 2.
    const long id = i < ids.size() ? ids[i] : static_cast<long>(i + 1);
    text += FormatC("%ld %zu\n", id, rings[i].size() + 1);
    for (const Xyz& p : rings[i]) text += FormatC("%.9g %.9g %.9g\n", p[0], p[1], p[2]);
    // Repeats the first vertex to close the ring, so each ring needs at least one vertex; a
    // triangle is written with count 4.
    text += FormatC("%.9g %.9g %.9g\n", rings[i][0][0], rings[i][0][1], rings[i][0][2]);
  }
  return text + "0 0\n";
}

std::vector<float> Band(const std::string& header, int band) {
  std::unique_ptr<ImgRecord, decltype(&FreeMemImg)> img(SetMemImg(), FreeMemImg);
  const int code = CargaImg(img.get(), header.c_str());
  EXPECT_EQ(code, 0) << header;
  if (code) return {};
  const CabRecord& cab = *img->cab;
  const std::string bytes = ReadFile(ResolveForReading(cab.file_names[band]));
  std::vector<float> out;
  const std::string type = cab.data_type;
  if (type == "BYTE") {
    for (unsigned char c : bytes) out.push_back(c);
  } else if (type == "INTEGER") {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, bytes.data() + i, 2);
      out.push_back(v);
    }
  } else {
    // Other types are read as raw 4-byte floats: 10 bytes give 2 values.
    out.resize(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
  }
  EXPECT_EQ(out.size(), static_cast<std::size_t>(cab.columns) * cab.rows);
  DescargaImg(img.get());
  return out;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator has no set order; sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kel::test
