// Band 4 of the demo scene as overlapping sheets with their catalogue, and moved by a
// whole number of pixels.
#include "sheets.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kel/errors.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/text.h"

namespace kel::demo {
namespace {

// A one-band BYTE image of `columns` x `rows` whose north-west pixel is (c0, r0) of the
// scene, written into the set.
int WriteOneBand(const std::string& dir, const std::string& name, const char* description,
                 const std::vector<uint8_t>& pixels, int c0, int r0, int columns, int rows,
                 const DemoOptions& o, double min_x, double min_y, OutputFiles& outputs) {
  // The band file takes the image name plus "1.RAW", for example HOJA11.RAW for HOJA1.
  const std::string band = dir + name + "1.RAW";
  {
    // The scope closes the band file before the header that names it is written. CloseChecked
    // reports failures that happen at close.
    File f = outputs.Create(band);
    if (!f) return kErrOpenBandWrite;
    if (std::fwrite(pixels.data(), 1, pixels.size(), f.get()) != pixels.size()) return kErrWriteFile;
    if (!CloseChecked(f)) return kErrCloseFile;
  }
  auto cab = std::make_unique<CabRecord>();
  std::strcpy(cab->version, "1.0");
  CopyField(cab->description, kTextField, description);
  std::strcpy(cab->date, "12/12/2026");
  std::strcpy(cab->sensor, "MONO");
  std::strcpy(cab->data_type, "BYTE");
  cab->columns = columns;
  cab->rows = rows;
  cab->band_count = 1;
  // Slot 1 holds the path of the only band.
  if (const int code = CopyPath(cab->file_names[1], band)) return code;
  std::strcpy(cab->ref_system, "UTM30N");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  // Rows count from the north, so the top edge lies size - r0 cells above min_y. For example, with
  // size 256, r0 = 0 and 160 rows, max_y = min_y + 256 * cell and min_y becomes min_y + 96 * cell.
  cab->min_x = min_x + c0 * o.cell;
  cab->max_x = min_x + (c0 + columns) * o.cell;
  cab->max_y = min_y + (o.size - r0) * o.cell;
  cab->min_y = min_y + (o.size - r0 - rows) * o.cell;
  std::string text;
  if (const int code = FormatHeader(*cab, nullptr, text)) return code;
  const std::string temp = outputs.AddHeader(dir + name + ".IMX");
  if (temp.empty()) return kErrOpenHeader;
  return WriteFileAtomically(temp, text, kErrOpenHeader, kErrWriteFile);
}

}  // namespace

int WriteDemoSheets(const std::string& dir, const std::vector<uint8_t>& band,
                    const DemoOptions& o, double min_x, double min_y, OutputFiles& outputs) {
  // For example, n = 256 gives half 128 and overlap 32, so the quarters span 0..160 and 96..256 in
  // each direction. For small n the overlap is at least 1, and min and max keep every range inside
  // the scene.
  const int n = o.size, half = n / 2, overlap = std::max(1, n / 8);
  const struct { int c0, c1, r0, r1; } quarters[] = {
      {0, std::min(n, half + overlap), 0, std::min(n, half + overlap)},
      {std::max(0, half - overlap), n, 0, std::min(n, half + overlap)},
      {0, std::min(n, half + overlap), std::max(0, half - overlap), n},
      {std::max(0, half - overlap), n, std::max(0, half - overlap), n},
  };
  // The catalogue is the mosaic's name, then the number of sheets, then one sheet name per line.
  std::string catalogue = "MOSAICO\n4\n";
  for (int k = 0; k < 4; ++k) {
    const auto& q = quarters[k];
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(q.c1 - q.c0) * (q.r1 - q.r0));
    for (int r = q.r0; r < q.r1; ++r) {
      // The sheet copies columns c0..c1 of each scene row from r0 to r1 in order, so its pixels
      // are row-major from its own north-west corner.
      const auto row = band.begin() + static_cast<std::ptrdiff_t>(r) * n;
      pixels.insert(pixels.end(), row + q.c0, row + q.c1);
    }
    const std::string name = "HOJA" + std::to_string(k + 1);
    if (const int code = WriteOneBand(dir, name, "Hoja de la banda 4 de la escena", pixels, q.c0,
                                      q.r0, q.c1 - q.c0, q.r1 - q.r0, o, min_x, min_y, outputs)) {
      return code;
    }
    catalogue += name + "\n";
  }
  // The catalogue is written only after all four sheets. A failure at any step returns at once,
  // and the files already written stay in outputs.
  const std::string temp = outputs.Add(dir + "HOJAS.CAT");
  if (temp.empty()) return kErrOpenFile;
  if (const int code = WriteFileAtomically(temp, catalogue, kErrOpenFile, kErrWriteFile)) {
    return code;
  }

  // Pixel (r, c) takes the scene pixel (r - kShiftRows, c - kShiftColumns), so the content moves
  // south and east. The first kShiftRows rows and kShiftColumns columns keep the zeros of the
  // initialisation.
  std::vector<uint8_t> moved(band.size(), 0);
  for (int r = kShiftRows; r < n; ++r) {
    for (int c = kShiftColumns; c < n; ++c) {
      moved[static_cast<std::size_t>(r) * n + c] =
          band[static_cast<std::size_t>(r - kShiftRows) * n + c - kShiftColumns];
    }
  }
  // The moved band keeps the scene's full extent (c0 = r0 = 0), so matching it against band 4
  // should find a shift of whole pixels.
  return WriteOneBand(dir, "DESPLAZ", "Banda 4 desplazada 3 columnas al este y 2 filas al sur",
                      moved, 0, 0, n, n, o, min_x, min_y, outputs);
}

}  // namespace kel::demo
