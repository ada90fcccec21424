// kelcli operations on images: info.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "kel/bandbuf.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"
#include "operations.h"

namespace kel::cli {
namespace {

// Frees the header record through FreeMemCab when RunInfo's unique_ptr goes out of scope.
struct CabDeleter { void operator()(CabRecord* c) const { FreeMemCab(c); } };

void PrintHeader(const CabRecord& cab) {
  std::printf("Version      : %s\n", cab.version);
  std::printf("Descripcion  :%s\n", cab.description);
  std::printf("Fecha_Img    :%s\n", cab.date);
  std::printf("Sensor       : %s\n", cab.sensor);
  std::printf("Tipo_Datos   : %s\n", cab.data_type);
  std::printf("Columnas     : %d\n", cab.columns);
  std::printf("Filas        : %d\n", cab.rows);
  std::printf("Nbandas      : %d\n", cab.band_count);
  std::printf("Sis_Ref.     : %s\n", cab.ref_system);
  std::printf("Tipo_Coord.  : %s\n", cab.coord_type);
  std::printf("Unidad       : %s\n", cab.unit);
  std::printf("%s", FormatC("Min.X        : %.3f\nMax.X        : %.3f\n"
                            "Min.Y        : %.3f\nMax.Y        : %.3f\n",
                            cab.min_x, cab.max_x, cab.min_y, cab.max_y).c_str());
  // Cell size is extent over count: min_x 0, max_x 300 and 100 columns give 3.000. The guard keeps
  // a zero or negative count from reaching the division.
  if (cab.columns > 0 && cab.rows > 0) {
    std::printf("%s", FormatC("Celda        : %.3f x %.3f\n", (cab.max_x - cab.min_x) / cab.columns,
                              (cab.max_y - cab.min_y) / cab.rows).c_str());
  }
}

// One line per band: its file, its size against the expected size.
void PrintBands(const CabRecord& cab) {
  // Every band file is expected to have the same size, so it is computed once for all bands.
  const int64_t expected = BandFileBytes(cab);
  // Bands are numbered from 1, and file_names is indexed by that number, so slot 0 is not read.
  for (int b = 1; b <= cab.band_count; ++b) {
    const std::string_view path = FieldText(cab.file_names[b], kPathField);
    // A file named VOID.RAW, in any letter case, marks a band without data and is not looked up on
    // disk.
    if (UpperAscii(FileNamePart(path)) == "VOID.RAW") {
      std::printf("Banda%-2d      : VOID (sin archivo)\n", b);
      continue;
    }
    struct stat st {};
    const auto found = ResolveForReading(path);
    // A missing file is reported and the loop goes on, so every band gets its line.
    if (::stat(found.c_str(), &st) != 0) {
      std::printf("Banda%-2d      : %s  FALTA\n", b, found.c_str());
    } else if (st.st_size != expected) {
      std::printf("Banda%-2d      : %s  %lld bytes, se esperaban %lld\n", b, found.c_str(),
                  static_cast<long long>(st.st_size), static_cast<long long>(expected));
    } else {
      std::printf("Banda%-2d      : %s  %lld bytes  correcta\n", b, found.c_str(),
                  static_cast<long long>(st.st_size));
    }
  }
}

// Reads and prints the header, then checks the band files, and only then loads the whole image. A
// damaged image therefore returns its code after the report has been printed.
int RunInfo(const Arguments& args, Context&) {
  const std::string header = args.Text("header");
  std::printf("Cabecera     : %s\n", header.c_str());
  std::unique_ptr<CabRecord, CabDeleter> cab(SetMemCab());
  if (!cab) return kErrGeneric;
  // A header that cannot be read stops before any field is printed.
  if (const int code = LeeCab(cab.get(), header.c_str())) return code;
  PrintHeader(*cab);
  PrintBands(*cab);
  Img img(SetMemImg());
  if (!img) return kErrGeneric;
  const int code = CargaImg(img.get(), header.c_str());
  // Only success is announced; a failure code goes back to the caller with nothing more printed.
  if (code == kOk) std::printf("Estado       : la imagen se carga sin errores\n");
  return code;
}

}  // namespace

std::vector<Operation> ImageOperations() {
  return {
      {"informacion", "Muestra la cabecera de una imagen IMX y comprueba sus archivos de banda",
       {{"header", ParamType::kPath, nullptr, "cabecera de la imagen (.imx)"}},
       RunInfo},
  };
}

}  // namespace kel::cli
