// The matcher's point-file reader on arbitrary bytes, alone and through SampleCorMaskVec
// on a small image: any input gives one of the documented codes, never a read outside the
// bands, whatever coordinates the points hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/matching.h"

namespace {

// Created once by LLVMFuzzerInitialize and ending in "/"; every run overwrites the same IN.DBV and
// OUT.DBV inside it, so runs leave no files of their own.
std::string g_dir;
// Loaded once and shared by every run: the 16 x 16 image with two bands that SampleCorMaskVec
// reads.
ImgRecord* g_img = nullptr;

// Any failure to open, write in full or close aborts, so a broken setup never passes as a reader
// result; empty data gives an empty file.
void WriteBytes(const std::string& path, std::string_view data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_matchpoints.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  // The last argument 0 keeps a KEL_REF_FILE already set in the environment and only fills it when
  // it is absent.
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 0);
  WriteBytes(g_dir + "IMG.IMX",
             "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : par \nFecha_Img   : 1/1/2026 \n"
             "Sensor      : SNDEF \nTipo_Datos  : BYTE \nColumnas    : 16 \nFilas       : 16 \n"
             "Nbandas     : 2 \nBanda1      : IMG1\nBanda2      : IMG2\nSis_Ref.    : UTM30N \n"
             "Tipo_Coord. : PLANAS \nUnidad      : METRO \nMin.X : 0 \nMax.X : 160 \n"
             "Min.Y : 0 \nMax.Y : 160 \n");
  std::string band(256, '\0');
  // Each byte is (k * 37) % 251, so values vary across the band, e.g. k = 7 gives 259 % 251 = 8;
  // both bands get the same bytes.
  for (int k = 0; k < 256; ++k) band[static_cast<std::size_t>(k)] = static_cast<char>((k * 37) % 251);
  WriteBytes(g_dir + "IMG1.RAW", band);
  WriteBytes(g_dir + "IMG2.RAW", band);
  g_img = SetMemImg();
  if (!g_img || CargaImg(g_img, (g_dir + "IMG.IMX").c_str()) != kOk) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kel::MapPoint> points;
  const int parsed = kel::ParseMatchPoints(text, points);
  if (parsed != kOk && parsed != kErrReadFileData && parsed != kErrRange) std::abort();
  // The point count must stay within kMaxMatchPoints even when the reader fails part way.
  if (points.size() > static_cast<std::size_t>(kel::kMaxMatchPoints)) std::abort();

  const std::string in = g_dir + "IN.DBV";
  WriteBytes(in, text);
  const int code =
      SampleCorMaskVec(g_img, 1, 2, in.c_str(), 5, 3, 3, 1, 0.5, (g_dir + "OUT.DBV").c_str());
  // The matcher, given the same bytes as a file, must return exactly the reader's code, so a read
  // error comes through unchanged.
  if (code != parsed) std::abort();
  return 0;
}
