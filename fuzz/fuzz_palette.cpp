// Palettes on arbitrary bytes. The parser refuses anything but 768 bytes with 52, and a
// palette that reads writes back to the same bytes. The bytes are then read from disk as
// colour tables: as the palette beside a one-band image (its conversion to grey) and as
// the target palette of a palette-to-palette reassignment; inputs of another length are
// also tried cut or repeated to 768 bytes, so every input reaches the colour tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kel/enhance.h"
#include "kel/image.h"

namespace {

std::string g_dir;
ImgRecord* g_img = nullptr;  // PAL.IMX: 16 x 16 BYTE pixels 0..255, one band

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// The palette file in both of its roles; the outputs must be whole images or nothing.
void UseAsColourTable(std::string_view bytes) {
  const std::string pal = g_dir + "PAL.pal", target = g_dir + "TARGET.PAL";
  WriteBytes(pal, bytes);
  WriteBytes(target, bytes);
  kel::Palette palette;
  const int read = kel::ReadPalette(target, palette);
  kel::Palette parsed;
  if (read != kel::ParsePalette(bytes, parsed)) std::abort();
  if (read == kOk && kel::PaletteBytes(palette) != bytes) std::abort();

  const int grey = ImgpalToImggris(g_img, (g_dir + "GREY.IMX").c_str());
  const int mapped = ImgpalToImgpal(g_img, (g_dir + "MAPPED.IMX").c_str(), target.c_str());
  if ((grey == kOk) != (read == kOk) || (mapped == kOk) != (read == kOk)) std::abort();
  if (mapped == kOk) {
    // The reassigned image carries the target palette.
    std::string written;
    if (std::FILE* f = std::fopen((g_dir + "MAPPED.PAL").c_str(), "rb")) {
      char buffer[1024];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) written.append(buffer, n);
      std::fclose(f);
    }
    if (written != bytes) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 1);
  char pattern[] = "/tmp/fuzz_palette.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  WriteBytes(g_dir + "PAL.IMX",
             "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Paleta \nFecha_Img   :  \n"
             "Sensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : 16 \nFilas       : 16 \n"
             "Nbandas     : 1 \nBanda1      : PAL1\nSis_Ref.    : UTM30N \n"
             "Tipo_Coord. : PLANAS \nUnidad      : METRO \nMin.X       :        0.000 \n"
             "Max.X       :       16.000 \nMin.Y       :        0.000 \nMax.Y       :       16.000 \n");
  std::string pixels(256, '\0');
  for (int v = 0; v < 256; ++v) pixels[v] = static_cast<char>(v);
  WriteBytes(g_dir + "PAL1.RAW", pixels);
  WriteBytes(g_dir + "PAL.pal", std::string(kel::kPaletteBytes, '\0'));
  g_img = SetMemImg();
  if (!g_img || CargaImg(g_img, (g_dir + "PAL.IMX").c_str()) != kOk) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kel::Palette palette;
  const int code = kel::ParsePalette(bytes, palette);
  if ((code == kOk) != (size == kel::kPaletteBytes)) std::abort();
  if (code == kOk && kel::PaletteBytes(palette) != bytes) std::abort();
  if (code != kOk && code != kErrReadFileData) std::abort();

  UseAsColourTable(bytes);
  if (size != kel::kPaletteBytes && size > 0) {
    std::string whole;
    while (whole.size() < kel::kPaletteBytes) whole.append(bytes);
    whole.resize(kel::kPaletteBytes);
    UseAsColourTable(whole);
  }
  return 0;
}
