// Palettes: the ".pal" file, palette images turned into grey levels or into the colours
// of another palette, and colour composites of up to three bands.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "derived.h"
#include "kel/errors.h"
#include "kel/enhance.h"
#include "kel/files.h"
#include "kel/paths.h"
#include "kel/stats.h"
#include "kel/stream.h"
#include "kel/text.h"

namespace kel {

// Accepts exactly kPaletteBytes bytes, read as 256 entries of three bytes with entry e at offset e
// * 3. Any other size returns kErrReadFileData and leaves palette untouched.
int ParsePalette(std::string_view bytes, Palette& palette) {
  if (bytes.size() != kPaletteBytes) return kErrReadFileData;
  for (std::size_t e = 0; e < 256; ++e) {
    for (std::size_t c = 0; c < 3; ++c) palette.entries[e][c] = static_cast<uint8_t>(bytes[e * 3 + c]);
  }
  return kOk;
}

int ReadPalette(std::string_view path, Palette& palette) {
  File file = OpenForReading(path);
  if (!file) return kErrOpenFile;
  // One byte more than a palette holds tells a longer file from a palette.
  char bytes[kPaletteBytes + 1];
  // A short read is not an error here; too few bytes, like too many, fail the size check in
  // ParsePalette.
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
  if (std::ferror(file.get())) return kErrReadFileData;
  return ParsePalette(std::string_view(bytes, got), palette);
}

// Inverse of ParsePalette: the 256 entries as bytes in the same order.
std::string PaletteBytes(const Palette& palette) {
  std::string bytes;
  bytes.reserve(kPaletteBytes);
  for (const auto& e : palette.entries) {
    for (uint8_t c : e) bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

int WritePalette(std::string_view path, const Palette& palette) {
  return WriteFileAtomically(path, PaletteBytes(palette), kErrOpenBandWrite, kErrWriteFile);
}

// Linear map of an RGB byte triple into the space where palette colours are compared by distance.
// White (255, 255, 255) gives y = 255, because the second row's weights sum to 1.
ColourXYZ ToXYZ(uint8_t r, uint8_t g, uint8_t b) {
  return {0.607 * r + 0.174 * g + 0.2 * b, 0.299 * r + 0.587 * g + 0.114 * b,
          0.0 * r + 0.066 * g + 1.111 * b};
}

namespace {

// True only when the header's data type names a known type and that type is BYTE.
bool IsByteImage(const ImgRecord& img) {
  PixelType type;
  return PixelTypeFromName(FieldText(img.cab->data_type, kWordField), type) &&
         type == PixelType::kByte;
}

// The palette of a one-band image (prefix + ".pal"), remembered in palette_path.
int ImagePalette(ImgRecord& img, Palette& palette) {
  // Multi-band images are refused before HayPal is asked whether a palette exists.
  if (img.cab->band_count > 1) return kErrBandCount;
  if (HayPal(&img) != kOk) return kErrWithoutPalette;
  const std::string path = std::string(FieldText(img.prefix, kPathField)) + ".pal";
  // The path is stored in the record first, so it is kept even when reading the palette then
  // fails.
  if (const int code = CopyPath(img.palette_path, path)) return code;
  return ReadPalette(path, palette);
}

// Streams band 1 through a table of 256 output bytes.
int StreamTable(ImgRecord& img, const std::array<uint8_t, 256>& table, DerivedImage& out,
                OutputFiles& owner) {
  const int list[] = {1};
  return StreamBands(
      img, list, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        const uint8_t* v = in.Data<uint8_t>(0);
        uint8_t* bytes = o.Data<uint8_t>(0);
        // v[k] is a byte, so every index falls inside the 256-entry table.
        for (std::size_t k = 0; k < in.pixels; ++k) bytes[k] = table[v[k]];
        return kOk;
      },
      {.owner = &owner});
}

// The stretch of a composite colour: 0 below the band's minimum, 255 above its maximum,
// linear between (0 for a band that does not vary).
struct Stretch {
  int low = 0, high = 0;
  // Example: low 10 and high 200 map 105 to 95 * 255 / 190 = 127, using integer division.
  int operator()(int v) const {
    if (v < low) return 0;
    if (v > high) return 255;
    return high > low ? (v - low) * 255 / (high - low) : 0;
  }
};

// The palette depends on how many bands are used. Three bands give a 6x6x6 cube plus a grey ramp,
// two give a 16x16 grid over two channels, and one gives a 256-level ramp in one channel.
Palette CompositePalette(const ImgRecord& img, const int bands[3], const Stretch stretch[3],
                         int used) {
  Palette palette;
  if (used == 3) {
    // Each level is the band mean shifted by one of these multiples of its standard deviation,
    // then passed through the same stretch used on pixels.
    static constexpr double kSteps[6] = {-1.8, -0.8, -0.2, 0.2, 0.8, 1.8};
    auto level = [&](int c, int i) {
      const int b = bands[c];
      const double v = img.mean[b] + kSteps[i] * img.std_dev[b];
      return static_cast<uint8_t>(stretch[c](static_cast<int>(std::trunc(v))));
    };
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) {
        // Index i*36 + j*6 + k makes red the slowest digit: levels (1, 2, 3) land at entry 36 + 12
        // + 3 = 51.
        for (int k = 0; k < 6; ++k) palette.entries[i * 36 + j * 6 + k] = {level(0, i), level(1, j), level(2, k)};
      }
    }
    // Entries 216 to 255 are greys that step by 6, from 0 up to 234.
    for (int e = 216; e < 256; ++e) {
      const auto grey = static_cast<uint8_t>((e - 216) * 6);
      palette.entries[e] = {grey, grey, grey};
    }
  } else if (used == 2) {
    // first and second become the channels (0 red, 1 green, 2 blue) that have a band, in that
    // order.
    int first = -1, second = -1;
    for (int c = 0; c < 3; ++c) {
      if (bands[c] == 0) continue;
      (first < 0 ? first : second) = c;
    }
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        auto& e = palette.entries[i * 16 + j];
        e = {0, 0, 0};
        // Entry i*16 + j carries (i+1)*16 in the first channel and (j+1)*16 in the second. For i =
        // 15 that would be 256, so it is held at 255.
        e[first] = static_cast<uint8_t>(std::min((i + 1) * 16, 255));
        e[second] = static_cast<uint8_t>(std::min((j + 1) * 16, 255));
      }
    }
  } else {
    // With one band, entry e holds e in the used channel and 0 in the others.
    for (int e = 0; e < 256; ++e) {
      palette.entries[e] = {0, 0, 0};
      for (int c = 0; c < 3; ++c) {
        if (bands[c] != 0) palette.entries[e][c] = static_cast<uint8_t>(e);
      }
    }
  }
  return palette;
}

// The palette entry nearest to a colour (squared distance in the comparison space, the
// lowest entry on a tie), each colour searched once.
class NearestEntry {
 public:
  // memo_ holds one int16 per 24-bit colour (16777216 entries), with -1 meaning not yet searched.
  // Each palette colour is converted once, here.
  explicit NearestEntry(const Palette& palette) : memo_(1u << 24, -1) {
    for (int e = 0; e < 256; ++e) {
      const auto& c = palette.entries[e];
      xyz_[e] = ToXYZ(c[0], c[1], c[2]);
    }
  }
  uint8_t operator()(int r, int g, int b) {
    // The key packs r, g and b into 24 bits, so each argument must lie in 0..255.
    int16_t& m = memo_[(static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b];
    if (m < 0) m = Search(ToXYZ(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
    return static_cast<uint8_t>(m);
  }

 private:
  // A linear scan that keeps only strictly smaller distances, so the lowest index wins a tie.
  // Entry 0 is returned when no distance falls below the starting bound.
  int16_t Search(const ColourXYZ& c) const {
    double best = 16000000.0;
    int16_t found = 0;
    for (int e = 0; e < 256; ++e) {
      const double dx = c.x - xyz_[e].x, dy = c.y - xyz_[e].y, dz = c.z - xyz_[e].z;
      const double d = dx * dx + dy * dy + dz * dz;
      if (d < best) {
        best = d;
        found = static_cast<int16_t>(e);
      }
    }
    return found;
  }
  std::vector<int16_t> memo_;
  ColourXYZ xyz_[256];
};

}  // namespace
}  // namespace kel

using namespace kel;

// Turns a one-band BYTE palette image into grey levels. Each palette entry is mapped to one grey
// byte, and the band is streamed through that 256-entry table into a new BYTE image.
static int ImgpalToImggrisBody(ImgRecord* img, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  Palette palette;
  if (const int code = ImagePalette(*img, palette)) return code;
  if (!IsByteImage(*img)) return kErrTypeNotAllowed;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "TRANSF. LINEAL")) return code;
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int c[3];
    // Worked example: entry (255, 255, 255) gives c = 235 in each channel, then (77 + 150 + 29) *
    // 235 / 256 = 235; entry (0, 0, 0) gives 16.
    for (int k = 0; k < 3; ++k) c[k] = palette.entries[v][k] * 219 / 255 + 16;
    table[v] = static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2]) / 256);
  }
  OutputFiles& owner = out.files();
  // The band is written before the header, and the outputs are committed only after both succeed.
  if (const int code = StreamTable(*img, table, out, owner)) return code;
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

extern "C" int ImgpalToImggris(ImgRecord* img, const char* path) {
  return Guarded([&] { return ImgpalToImggrisBody(img, path); });
}

// Recolours a palette image with another palette. Each source entry becomes the index of the
// closest target entry in ToXYZ space, the band is streamed through that table, and the target
// palette is stored with the new image.
static int ImgpalToImgpalBody(ImgRecord* img, const char* path, const char* palette_path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (img->cab->band_count > 1) return kErrBandCount;
  if (HayPal(img) != kOk) return kErrWithoutPalette;
  if (!IsByteImage(*img)) return kErrTypeNotAllowed;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "TRANSF. LINEAL")) return code;
  Palette source, target;
  if (const int code = ImagePalette(*img, source)) return code;
  // A null palette path is refused only after the output is prepared and the source palette has
  // been read.
  if (!palette_path) return kErrOpenFile;
  if (const int code = ReadPalette(palette_path, target)) return code;
  ColourXYZ to[256];
  for (int t = 0; t < 256; ++t) {
    const auto& c = target.entries[t];
    to[t] = ToXYZ(c[0], c[1], c[2]);
  }
  std::array<uint8_t, 256> table{};
  for (int s = 0; s < 256; ++s) {
    const auto& c = source.entries[s];
    const ColourXYZ from = ToXYZ(c[0], c[1], c[2]);
    // Only a strictly smaller distance replaces the best, so on a tie the lowest target index is
    // kept.
    double best = 999999999.999;
    for (int t = 0; t < 256; ++t) {
      const double d = std::sqrt((from.x - to[t].x) * (from.x - to[t].x) +
                                 (from.y - to[t].y) * (from.y - to[t].y) +
                                 (from.z - to[t].z) * (from.z - to[t].z));
      if (d < best) {
        best = d;
        table[s] = static_cast<uint8_t>(t);
      }
    }
  }
  OutputFiles& owner = out.files();
  if (const int code = StreamTable(*img, table, out, owner)) return code;
  // The target palette is written under the output's prefix, in the same commit as the band and
  // header.
  const std::string written = out.prefix() + ".PAL";
  if (const int code = WriteOwnedFile(owner, written, PaletteBytes(target), kErrOpenBandWrite)) {
    return code;
  }
  if (const int code = out.WriteHeader(owner)) return code;
  return owner.Commit();
}

extern "C" int ImgpalToImgpal(ImgRecord* img, const char* path, const char* palette_path) {
  return Guarded([&] { return ImgpalToImgpalBody(img, path, palette_path); });
}

// Builds a one-band palette image from up to three bands. Each used band is stretched from its
// minimum to its maximum, and a palette is built for the number of bands used. Each pixel then
// becomes the palette entry nearest to its stretched colour.
static int CompColorBody(ImgRecord* img, int red, int green, int blue, const char* path) {
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  if (!IsByteImage(*img)) return kErrTypeNotAllowed;
  DerivedImage out;
  if (const int code = out.Prepare(*img, path, 1, PixelType::kByte, "COLOR_COMPOSIT")) return code;
  // A band number of 0 leaves that colour channel empty; any other number must lie in
  // 1..band_count.
  const int bands[3] = {red, green, blue};
  int used = 0;
  for (int b : bands) {
    if (b < 0 || b > img->cab->band_count) return kErrBadParameters;
    if (b > 0) ++used;
  }
  if (used == 0) return kErrBadParameters;
  PassProgress progress(*img, 2);
  // Per-band minimum, maximum, mean and deviation come from FullStatistics unless they are already
  // computed.
  if (img->stats_done != 1) {
    if (const int code = FullStatistics(*img)) return code;
  }
  Stretch stretch[3];
  std::vector<int> list;
  for (int c = 0; c < 3; ++c) {
    if (bands[c] == 0) continue;
    stretch[c] = {static_cast<int>(std::trunc(img->minimum[bands[c]])),
                  static_cast<int>(std::trunc(img->maximum[bands[c]]))};
    // list holds the bands in red, green, blue order without the zeros, which is the slot order
    // the callback reads back.
    list.push_back(bands[c]);
  }
  const Palette palette = CompositePalette(*img, bands, stretch, used);
  // Per band, the stretched level of each byte value.
  std::array<std::array<int, 256>, 3> level{};
  for (int c = 0; c < 3; ++c) {
    // Precomputed so the pixel loop only looks values up; unused channels stay 0.
    for (int v = 0; v < 256; ++v) level[c][v] = bands[c] ? stretch[c](v) : 0;
  }
  // Allocated on the heap because its memo takes 32 MiB.
  auto nearest = std::make_unique<NearestEntry>(palette);
  progress.BeginPass(1);
  OutputFiles& owner = out.files();
  int code = StreamBands(
      *img, list, out.bands(),
      [&](const Chunk& in, OutChunk& o) {
        const uint8_t* v[3] = {nullptr, nullptr, nullptr};
        std::size_t slot = 0;
        for (int c = 0; c < 3; ++c) {
          if (bands[c]) v[c] = in.Data<uint8_t>(slot++);
        }
        uint8_t* bytes = o.Data<uint8_t>(0);
        for (std::size_t k = 0; k < in.pixels; ++k) {
          const int r = v[0] ? level[0][v[0][k]] : 0;
          const int g = v[1] ? level[1][v[1][k]] : 0;
          const int b = v[2] ? level[2][v[2][k]] : 0;
          // Results are memoised across chunks, so each distinct colour is searched at most once
          // per call.
          bytes[k] = (*nearest)(r, g, b);
        }
        return kOk;
      },
      {.budget = Budget::kPixels, .owner = &owner});
  if (code) return code;
  const std::string palette_file = out.prefix() + ".pal";
  if ((code = WriteOwnedFile(owner, palette_file, PaletteBytes(palette), kErrOpenBandWrite))) {
    return code;
  }
  if ((code = out.WriteHeader(owner))) return code;
  return owner.Commit();
}

extern "C" int CompColor(ImgRecord* img, int red, int green, int blue, const char* path) {
  return Guarded([&] { return CompColorBody(img, red, green, blue, path); });
}
