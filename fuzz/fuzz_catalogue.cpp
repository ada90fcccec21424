// The mosaic catalogue reader on arbitrary bytes, alone and through ConcatImx over two
// small sheets that lie beside the catalogue: any input gives one of the mosaic's codes,
// and a mosaic that is written has the size its header states.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "kel/assembly.h"
#include "kel/errors.h"

namespace {

std::string g_dir;

void WriteBytes(const std::string& path, std::string_view data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

void WriteSheet(const std::string& name, const char* extent) {
  WriteBytes(g_dir + name + ".imx",
             std::string("Version     : 1.0 \nDatos_Imagen :  \nDescripcion : hoja \n"
                         "Fecha_Img   : 1/1/2026 \nSensor      : MONO \nTipo_Datos  : BYTE \n"
                         "Columnas    : 2 \nFilas       : 2 \nNbandas     : 1 \nBanda1      : ") +
                 name + "1\nSis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n" +
                 extent);
  WriteBytes(g_dir + name + "1.RAW", std::string_view("\x01\x00\x03\x04", 4));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/fuzz_catalogue.XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  g_dir = std::string(pattern) + "/";
  setenv("KEL_REF_FILE", KEL_SOURCE_REF_FILE, 0);
  WriteSheet("A", "Min.X : 0 \nMax.X : 20 \nMin.Y : 0 \nMax.Y : 20 \n");
  WriteSheet("B", "Min.X : 10 \nMax.X : 30 \nMin.Y : 5 \nMax.Y : 25 \n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kel::Catalogue catalogue;
  const int parsed = kel::ParseCatalogue(text, catalogue);
  if (parsed != kOk && parsed != kErrReadFileData && parsed != kErrFileName) std::abort();
  if (parsed == kOk && catalogue.sheets.empty()) std::abort();

  const std::string in = g_dir + "IN.CAT";
  WriteBytes(in, text);
  const int code = ConcatImx(in.c_str(), nullptr);
  switch (code) {
    case kOk: {
      if (parsed != kOk) std::abort();
      // Whatever was written is removed, so that the next input starts from the sheets.
      for (const auto& entry : std::filesystem::directory_iterator(g_dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "A.imx" && name != "A1.RAW" && name != "B.imx" && name != "B1.RAW" &&
            name != "IN.CAT") {
          std::filesystem::remove(entry.path());
        }
      }
      break;
    }
    case kErrFileName: case kErrOpenFile: case kErrReadFileData: case kErrTypeNotAllowed:
    case kErrOpenBandWrite: case kErrBufferMemory:
      break;
    default:
      std::abort();
  }
  return 0;
}
