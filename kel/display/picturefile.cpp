/*
 * Writes an indexed window picture to disk as a one-band BYTE image made of a band file, a palette
 * and a header. Each file is registered with an OutputFiles set before it is written: the band and
 * palette go to the paths Create and Add return, the header to the path AddHeader returns after
 * them, and Commit finishes the set; any error returns before Commit.
 */
#include "picturefile.h"

#include <cstring>
#include <memory>

#include "imagewindow.h"
#include "kel/enhance.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/paths.h"
#include "kel/vocabulary.h"

namespace kel::ui {
namespace {

struct CabDeleter {
  // Lets the unique_ptr below release the header record on every return path.
  void operator()(CabRecord* c) const { FreeMemCab(c); }
};

int WriteRows(const QImage& picture, File file) {
  if (!file) return kErrOpenBandWrite;
  for (int r = 0; r < picture.height(); ++r) {
    // Writes width bytes per row, so the padding QImage keeps at the end of each scan line stays
    // out of the file.
    if (std::fwrite(picture.constScanLine(r), 1, static_cast<std::size_t>(picture.width()), file.get()) !=
        static_cast<std::size_t>(picture.width())) {
      return kErrWriteFile;
    }
  }
  // The close is checked too, since buffered data can still fail to reach the file there.
  return CloseChecked(file) ? kOk : kErrCloseFile;
}

}  // namespace

int SavePicture(const ImageWindow& window, const QString& header_path) {
  const QImage& picture = window.picture();
  // Only indexed pictures have one byte per pixel to write; colour composites are refused.
  if (picture.format() != QImage::Format_Indexed8) return kErrTypeNotAllowed;
  const std::string header = header_path.toStdString();
  if (const int code = NomOk(header.c_str())) return code;
  char prefix[kPathField];
  if (const int code = ExtPrefi(header.c_str(), prefix)) return code;
  const std::string band_path = std::string(prefix) + "1.RAW";
  // The source band file is never written over, whatever the names say.
  const std::string source = window.source().toStdString();
  // Compared both as files and as native path strings, so two spellings of one file are caught.
  if (SameFile(band_path, source) || NativePath(band_path) == NativePath(source)) {
    return kErrOpenBandWrite;
  }
  // The picture's files are one set: the header appears last, an old image of that name
  // is replaced whole, and another image's band is never taken.
  OutputFiles outputs;
  const std::string bands[] = {band_path};
  if (const int code = ClaimImageOutput(outputs, header, bands, nullptr)) return code;
  if (const int code = WriteRows(picture, outputs.Create(band_path))) return code;

  Palette palette;
  for (int i = 0; i < 256; ++i) {
    // Entries past the picture's colour table are filled with grey (i, i, i), so the palette
    // always has 256 entries.
    const QRgb c = i < picture.colorCount() ? picture.color(i) : qRgb(i, i, i);
    palette.entries[static_cast<std::size_t>(i)] = {static_cast<uint8_t>(qRed(c)),
                                                    static_cast<uint8_t>(qGreen(c)),
                                                    static_cast<uint8_t>(qBlue(c))};
  }
  const std::string palette_path = std::string(prefix) + ".pal";
  const std::string palette_temp = outputs.Add(palette_path);
  if (palette_temp.empty()) return kErrOpenBandWrite;
  if (const int code = WritePalette(palette_temp, palette)) return code;

  std::unique_ptr<CabRecord, CabDeleter> cab(SetMemCab());
  if (!cab) return kErrGeneric;
  const ViewGeometry& g = window.geometry();
  std::strcpy(cab->version, "1.0");
  CopyField(cab->description, kTextField, "Imagen guardada desde una ventana");
  std::strcpy(cab->date, "-");
  std::strcpy(cab->sensor, "MONO");
  std::strcpy(cab->data_type, "BYTE");
  cab->columns = picture.width();
  cab->rows = picture.height();
  cab->band_count = 1;
  if (const int code = CopyPath(cab->file_names[1], band_path)) return code;
  CopyField(cab->ref_system, kWordField, g.ref_system.toStdString());
  CopyField(cab->coord_type, kWordField, g.coord_type.toStdString());
  CopyField(cab->unit, kWordField, g.unit.toStdString());
  cab->min_x = g.min_x;
  cab->min_y = g.min_y;
  // Corner plus cell size times cell count: min_x 500, cell 30 and 100 columns give max_x 3500.
  cab->max_x = g.min_x + g.cell_x * g.columns;
  cab->max_y = g.min_y + g.cell_y * g.rows;
  // A zero, negative or NaN cell size leaves max not above min; one unit per pixel is used
  // instead, so min_x 0 and a width of 640 give 640.
  if (!(cab->max_x > cab->min_x)) cab->max_x = cab->min_x + picture.width();
  if (!(cab->max_y > cab->min_y)) cab->max_y = cab->min_y + picture.height();
  const std::string header_temp = outputs.AddHeader(header);
  if (header_temp.empty()) return kErrOpenHeader;
  // The header is written last, after the band and the palette.
  if (const int code = CreaCab(cab.get(), header_temp.c_str())) return code;
  return outputs.Commit();
}

}  // namespace kel::ui
