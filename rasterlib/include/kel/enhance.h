// Radiometric enhancement and palettes: linear stretch and equalisation of one band into
// a new BYTE image, colour composites, and the palette images with their ".pal" files.
#pragma once

#include "kel/image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Linear stretch of a band: input values low..high go to output values out_low..out_high
// (below and above: the ends); the low 8 bits of the result are written.
// 0 or 36, 38, 15, 25, 24, 52, 70, 27, 66.
int TrLineal(ImgRecord* img, int band, float low, float high, float out_low, float out_high,
             const char* path);

// Histogram equalisation of a band into 256 grey levels; writes the band's ".SUP" table
// as well. 0 or 36, 38, statistics and histogram codes, 15, 25, 24, 52, 70, 27, 66.
int Ecualiz(ImgRecord* img, int band, const char* path);

// Grey levels (16..235) of a one-band BYTE image with a palette.
// 0 or 71, 62, 16, 52, 36, 45, 15, 25, 24, 70, 27, 66.
int ImgpalToImggris(ImgRecord* img, const char* path);

// The image re-expressed with the nearest colours of another palette, which is written
// beside the output as prefix + ".PAL". 0 or 71, 62, 36, 45, 15, 16, 52, 25, 70, 24, 27, 66.
int ImgpalToImgpal(ImgRecord* img, const char* path, const char* palette_path);

// A one-band paletted composite of up to three BYTE bands (0 = colour not used) and its
// palette prefix + ".pal". 0 or 36, 45, 15, 68, 25, 24, 52, 70, 27, 66 or statistics codes.
int CompColor(ImgRecord* img, int red, int green, int blue, const char* path);

#ifdef __cplusplus
}

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kel {

// A palette: 256 entries of red, green, blue, in order of the pixel value.
struct Palette {
  std::array<std::array<uint8_t, 3>, 256> entries{};
};

inline constexpr std::size_t kPaletteBytes = 768;

// Reads a ".pal" file: 0, 16 when it cannot be opened, 52 unless it holds exactly 768 bytes.
int ReadPalette(std::string_view path, Palette& palette);
// Parses the 768 bytes of a palette file: 0, or 52 for any other size.
int ParsePalette(std::string_view bytes, Palette& palette);
// The 768 bytes of a palette file.
std::string PaletteBytes(const Palette& palette);
// Writes a palette file, replacing it only when complete: 0, 25 or 70.
int WritePalette(std::string_view path, const Palette& palette);

// The colour space in which palette colours are compared.
struct ColourXYZ {
  double x, y, z;
};
ColourXYZ ToXYZ(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace kel
#endif
