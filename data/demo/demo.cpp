#include "demo.h"
#include "unreferenced.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kel/enhance.h"
#include "kel/files.h"
#include "controldbv.h"
#include "kel/image.h"
#include "flight.h"
#include "kel/paths.h"
#include "kel/sampling.h"
#include "points.h"
#include "sheets.h"
#include "surfaces.h"
#include "terrain.h"

namespace kel::demo {
namespace {

constexpr int kTmBands = 7;
constexpr double kMinX = 380000.0;  // UTM30N, ED50: the south-west corner of the scene
constexpr double kMinY = 4449280.0;
constexpr double kWaterLevel = 300.0;

// Mean digital numbers of each land cover in TM bands 1..7 (band 6 is thermal).
constexpr std::array<std::array<double, kTmBands>, kLandCovers + 1> kSignatures = {{
    {0, 0, 0, 0, 0, 0, 0},
    {62, 24, 18, 11, 5, 112, 3},        // water
    {56, 23, 21, 78, 52, 122, 21},      // forest
    {68, 31, 37, 72, 88, 136, 47},      // shrub and pasture
    {61, 29, 25, 112, 72, 126, 29},     // irrigated crops
    {86, 41, 54, 62, 118, 150, 82},     // dry crops and stubble
    {96, 49, 67, 71, 132, 156, 104},    // bare soil
    {91, 43, 51, 56, 92, 160, 77},      // urban
    {104, 52, 64, 67, 112, 142, 88},    // rock
}};

struct UrbanArea { double column, row, radius; };

LandCover CoverAt(const Terrain& t, int r, int c, uint64_t seed) {
  const std::size_t i = static_cast<std::size_t>(r) * t.size + c;
  const double z = t.elevation[i], slope = t.slope[i];
  const double s = t.size;
  if (z < kWaterLevel) return kWater;
  // A town on the plain, with ragged edges.
  const UrbanArea town{s * 0.72, s * 0.70, s * 0.07};
  const double dt = std::hypot(c - town.column, r - town.row);
  if (dt < town.radius * (1 + 0.35 * FractalNoise(c, r, 4, 40, seed + 3))) return kUrban;
  if (z > 1650 + 150 * FractalNoise(c, r, 3, 60, seed + 4) || slope > 38) return kRock;
  const double wild = FractalNoise(c, r, 5, s / 6, seed + 5);
  if (slope < 6 && z < 900) {
    // Fields: rectangular parcels whose crop is drawn per parcel.
    const int pc = static_cast<int>(std::floor((c + 9 * std::sin(r / 90.0)) / 34));
    const int pr = static_cast<int>(std::floor((r + 0.15 * c) / 26.0));
    const double h = Hash01(pc, pr, seed + 6);
    if (wild > 0.45) return kForest;
    if (h < 0.36) return kIrrigated;
    if (h < 0.72) return kDryCrops;
    if (h < 0.86) return kBareSoil;
    return kShrub;
  }
  if (wild + (z - 900) / 2500.0 > 0.05 || slope > 20) return kForest;
  return wild < -0.35 ? kBareSoil : kShrub;
}

// The colours of the land covers in CLASES.pal; values without a cover are black.
Palette CoverPalette() {
  Palette palette;
  palette.entries[kWater] = {30, 90, 200};
  palette.entries[kForest] = {20, 100, 40};
  palette.entries[kShrub] = {150, 160, 80};
  palette.entries[kIrrigated] = {90, 220, 70};
  palette.entries[kDryCrops] = {230, 210, 110};
  palette.entries[kBareSoil] = {170, 120, 70};
  palette.entries[kUrban] = {200, 40, 40};
  palette.entries[kRock] = {160, 160, 160};
  return palette;
}

// OTRA.pal: a second palette to re-express paletted images in: a 6 x 6 x 6 colour cube
// followed by a grey ramp.
Palette CubePalette() {
  Palette palette;
  constexpr uint8_t kLevels[] = {0, 51, 102, 153, 204, 255};
  std::size_t i = 0;
  for (uint8_t r : kLevels) {
    for (uint8_t g : kLevels) {
      for (uint8_t b : kLevels) palette.entries[i++] = {r, g, b};
    }
  }
  for (int k = 0; i < palette.entries.size(); ++i, ++k) {
    const auto grey = static_cast<uint8_t>(8 + k * 6);
    palette.entries[i] = {grey, grey, grey};
  }
  return palette;
}

// CLASES.txt: the names of the values of CLASES.IMX, one "value name" line per class,
// which the program shows as the legend of the class image.
std::string ClassNames() {
  std::string text;
  for (int c = 1; c <= kLandCovers; ++c) text += std::to_string(c) + " " + LandCoverName(c) + "\n";
  return text;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// One header of the scene: every field but the name, type, sensor and bands.
int WriteHeader(const std::string& path, const char* sensor, const char* type,
                const std::vector<std::string>& band_files, const DemoOptions& o,
                const char* description) {
  CabRecord* cab = SetMemCab();
  if (!cab) return kErrGeneric;
  std::unique_ptr<CabRecord, int (*)(CabRecord*)> owned(cab, FreeMemCab);
  std::strcpy(cab->version, "1.0");
  CopyField(cab->description, kTextField, description);
  std::strcpy(cab->date, "12/12/2026");
  std::strcpy(cab->sensor, sensor);
  std::strcpy(cab->data_type, type);
  cab->columns = cab->rows = o.size;
  cab->band_count = static_cast<int32_t>(band_files.size());
  for (std::size_t b = 0; b < band_files.size(); ++b) {
    if (const int code = CopyPath(cab->file_names[b + 1], band_files[b])) return code;
  }
  std::strcpy(cab->ref_system, "UTM30N");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  cab->min_x = kMinX;
  cab->max_x = kMinX + o.size * o.cell;
  cab->min_y = kMinY;
  cab->max_y = kMinY + o.size * o.cell;
  return CreaCab(cab, path.c_str());
}

// ENTRENA.SMP and ENTRENA.DBV: the mode samples of the scene, as the sampler takes them
// (grid step size/64, 5 x 5 windows), each classed by the land cover of the pixel whose
// values it holds, with the number of covers as K on line 3: a training table for the
// classifiers. The point file holds the grid points, as the sampler writes them.
int WriteTrainingSamples(const std::string& dir, const std::vector<std::vector<uint8_t>>& bands,
                         const std::vector<uint8_t>& covers, const DemoOptions& o,
                         OutputFiles& outputs) {
  const int side = 5;
  const SampleGrid grid{o.size, o.size, std::max(2, o.size / 64), side};
  CabRecord cab{};
  std::strcpy(cab.ref_system, "UTM30N");
  cab.rows = cab.columns = o.size;
  cab.min_x = kMinX;
  cab.max_x = kMinX + o.size * o.cell;
  cab.min_y = kMinY;
  cab.max_y = kMinY + o.size * o.cell;
  cab.cell_x = cab.cell_y = o.cell;
  std::string table = ModeTableHeader("TM", side, grid.Percentage(), grid.Count(), kTmBands,
                                      kLandCovers);
  std::string points = PointFileHeader(cab, true);
  GridWindows windows(grid, kTmBands);
  int64_t number = 0;
  std::array<int, kTmBands> values{};
  std::vector<const uint8_t*> rows(kTmBands);
  for (int r = 0; r < o.size; ++r) {
    for (int b = 0; b < kTmBands; ++b) {
      rows[static_cast<std::size_t>(b)] = bands[static_cast<std::size_t>(b)].data() +
                                          static_cast<std::size_t>(r) * static_cast<std::size_t>(o.size);
    }
    windows.AddRow(r, rows, [&](int64_t column, int64_t row, const uint8_t* window) {
      const int64_t m = ModalPosition(window, kTmBands, side);
      for (int b = 0; b < kTmBands; ++b) values[static_cast<std::size_t>(b)] = window[b * side * side + m];
      const int64_t c = column + m % side - side / 2, rr = row + m / side - side / 2;
      const bool inside = c >= 0 && rr >= 0 && c < o.size && rr < o.size;
      const int cover = inside ? covers[static_cast<std::size_t>(rr * o.size + c)] : 0;
      ++number;
      table += ModeTableRow(number, values, cover);
      points += PointEntry(number, cab, column, row);
      return 0;
    });
  }
  points += "0  0\n";
  for (const auto& [name, bytes] : {std::pair<const char*, const std::string&>{"ENTRENA.SMP", table},
                                    {"ENTRENA.DBV", points}}) {
    const std::string temp = outputs.Add(dir + name);
    if (temp.empty()) return kErrOpenFile;
    if (const int code = WriteFileAtomically(temp, bytes, kErrOpenFile, kErrWriteFile)) return code;
  }
  return kOk;
}

int WriteBand(const std::string& path, const void* data, std::size_t bytes, OutputFiles& outputs) {
  File f = outputs.Create(path);
  if (!f) return kErrOpenBandWrite;
  if (std::fwrite(data, 1, bytes, f.get()) != bytes) return kErrWriteFile;
  return CloseChecked(f) ? kOk : kErrCloseFile;
}

}  // namespace

const char* LandCoverName(int cover) {
  static constexpr std::array<const char*, kLandCovers + 1> kNames = {
      "", "agua", "bosque", "matorral", "regadio", "secano", "suelo desnudo", "urbano", "roca"};
  return cover >= 1 && cover <= kLandCovers ? kNames[static_cast<std::size_t>(cover)] : "";
}

int WriteDemo(const std::string& directory, const DemoOptions& o) {
  if (o.size <= 0 || o.size > 16384 || !(o.cell > 0)) return kErrBadParameters;
  std::string dir = NativePath(directory);
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  ProgressReporter progress(o.progress);
  // The scene is written as one set: a failed or cancelled run leaves the scene that was
  // there before, a successful one replaces it whole.
  OutputFiles outputs;
  for (const char* header : {"ESCENA.IMX", "MDT.IMX", "CLASES.IMX", "FOTO1.IMX", "FOTO2.IMX",
                             "HOJA1.IMX", "HOJA2.IMX", "HOJA3.IMX", "HOJA4.IMX", "DESPLAZ.IMX"}) {
    if (const int code = outputs.LockHeader(dir + header)) return code;
  }

  const Terrain terrain = MakeTerrain(o.size, o.cell, o.seed);
  progress.Percent(20);
  const auto n = static_cast<std::size_t>(o.size) * static_cast<std::size_t>(o.size);
  std::vector<uint8_t> covers(n);
  std::vector<std::vector<uint8_t>> bands(kTmBands, std::vector<uint8_t>(n));
  std::vector<int16_t> heights(n);
  const double flat_shade = std::cos((90 - 40.0) * 3.14159265358979 / 180);
  for (int r = 0; r < o.size; ++r) {
    if (r % 64 == 0 && !progress.Step(20 * o.size + 70 * r, 100 * o.size)) return kErrInterrupted;
    for (int c = 0; c < o.size; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * o.size + c;
      const LandCover cover = CoverAt(terrain, r, c, o.seed);
      covers[i] = cover;
      heights[i] = static_cast<int16_t>(std::lround(terrain.elevation[i]));
      // Reflected light follows the slope's illumination; water shows little of it.
      const double light = cover == kWater ? 1.0
                                           : std::clamp(terrain.shade[i] / flat_shade, 0.25, 1.45);
      const double texture = 1 + 0.06 * FractalNoise(c, r, 3, 6, o.seed + 11 + cover);
      for (int b = 0; b < kTmBands; ++b) {
        const double noise = (Hash01(c, r, o.seed + 100 + static_cast<uint64_t>(b)) +
                              Hash01(r, c, o.seed + 200 + static_cast<uint64_t>(b)) - 1.0) * 4.0;
        double v = kSignatures[cover][static_cast<std::size_t>(b)];
        if (b == 5) {
          // Thermal: warmer on sunlit slopes, cooler with height.
          v += 18 * (light - 1) - terrain.elevation[i] * 0.012;
        } else {
          // Haze adds most to the blue band; the rest scales with the light.
          const double path = b == 0 ? 22 : b == 1 ? 8 : b == 2 ? 4 : 0;
          v = path + (v - path) * light * texture;
        }
        bands[static_cast<std::size_t>(b)][i] = ToByte(v + noise);
      }
    }
  }

  std::vector<std::string> tm_files;
  for (int b = 1; b <= kTmBands; ++b) {
    tm_files.push_back(dir + "ESCENA" + std::to_string(b) + ".RAW");
    if (const int code = WriteBand(tm_files.back(), bands[static_cast<std::size_t>(b - 1)].data(), n, outputs)) return code;
  }
  if (const int code = WriteBand(dir + "MDT1.RAW", heights.data(), n * 2, outputs)) return code;
  if (const int code = WriteBand(dir + "CLASES1.RAW", covers.data(), n, outputs)) return code;
  progress.Percent(95);

  const struct { const char* header; const char* sensor; const char* type;
                 std::vector<std::string> files; const char* description; } headers[] = {
      {"ESCENA.IMX", "TM", "BYTE", tm_files, "Escena sintetica TM de demostracion"},
      {"MDT.IMX", "MONO", "INTEGER", {dir + "MDT1.RAW"}, "Modelo digital del terreno (m)"},
      {"CLASES.IMX", "MONO", "BYTE", {dir + "CLASES1.RAW"}, "Cubiertas del suelo de la escena"},
  };
  for (const auto& h : headers) {
    const std::string temp = outputs.AddHeader(dir + h.header);
    if (temp.empty()) return kErrOpenHeader;
    if (const int code = WriteHeader(temp, h.sensor, h.type, h.files, o, h.description)) {
      return code;
    }
  }
  // Small files are written whole to their temporaries, which the commit puts in place.
  const struct { const char* name; std::string bytes; } small_files[] = {
      {"CLASES.pal", PaletteBytes(CoverPalette())},
      {"CLASES.txt", ClassNames()},
      {"OTRA.pal", PaletteBytes(CubePalette())},
  };
  for (const auto& f : small_files) {
    const std::string temp = outputs.Add(dir + f.name);
    if (temp.empty()) return kErrOpenFile;
    if (const int code = WriteFileAtomically(temp, f.bytes, kErrOpenFile, kErrWriteFile)) {
      return code;
    }
  }
  if (const int code = WriteTrainingSamples(dir, bands, covers, o, outputs)) return code;
  if (const int code = WriteDemoControlPoints(dir, o, kMinX, kMinY, outputs)) return code;
  std::vector<FlyPoint> control;
  if (const int code = WriteDemoFlight(dir, bands, heights, o, kMinX, kMinY, outputs, &control)) {
    return code;
  }
  if (const int code = WriteDemoControlDbvs(dir, control, outputs)) return code;
  if (const int code = WriteDemoSheets(dir, bands[3], o, kMinX, kMinY, outputs)) return code;
  if (const int code = WriteDemoUnreferenced(dir, bands, o, kMinX, kMinY, outputs)) return code;
  if (const int code = WriteDemoSurfaceData(dir, heights, o, kMinX, kMinY, outputs)) return code;
  if (!progress.Percent(100)) return kErrInterrupted;
  if (const int code = outputs.Commit()) return code;
  // The point file is written by the vector writer, which replaces it whole on its own.
  return WriteDemoPoints(dir, heights, o, kMinX, kMinY);
}

}  // namespace kel::demo
