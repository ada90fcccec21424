// The mosaic of one-band map sheets listed in a catalogue (".CAT"), and the catalogue's
// reader.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kel/assembly.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/nearest.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/text.h"
#include "kel/vocabulary.h"

namespace kel {
namespace {

// Output bytes composed in memory at a time: whole rows, at least one.
constexpr int64_t kStripBytes = 64 << 20;
// Sheet bytes read at a time.
constexpr int64_t kReadBytes = 4 << 20;

// A plain base name within the catalogue's directory, whose header name keeps the
// file-name rule.
bool PlainBaseName(std::string_view name) {
  // Rejects an empty name, any slash, backslash or colon and any "..", so the name cannot leave
  // the catalogue's directory; the header name it would get is then checked by NomOk.
  if (name.empty() || name.find_first_of("/\\:") != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return false;
  }
  const std::string header = "./" + std::string(name) + ".imx";
  return NomOk(header.c_str()) == kOk;
}

// One catalogue sheet. ReadSheet fills the header fields. ConcatImxBody fills the two index maps
// once the mosaic grid is known, and PlaceSheet reads them.
struct Sheet {
  std::string header;
  std::string band;
  int64_t columns = 0;
  int64_t rows = 0;
  // Extent in map units as the header gives it; each cell size is the extent divided by the column
  // or row count.
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0, cell_x = 0, cell_y = 0;
  std::vector<int64_t> out_columns;  // per sheet column: the output column, or -1 outside
  std::vector<int64_t> out_rows;     // per sheet row: the output row (may lie outside)
};

// Fills sheet from its header after checking, in order, that the file exists, that the header
// reads, that the image is one-band BYTE and that its cells have a usable size. On failure the
// error detail names the sheet, and sheet may be left partly filled.
int ReadSheet(const std::string& header, Sheet& sheet) {
  auto cab = std::make_unique<CabRecord>();
  std::error_code ec;
  if (!std::filesystem::exists(ResolveForReading(header), ec)) {
    SetErrorDetail("no se encuentra la hoja " + header);
    return kErrOpenFile;
  }
  if (LeeCab(cab.get(), header.c_str()) != kOk) {
    SetErrorDetail("la cabecera de la hoja " + header + " no se puede leer");
    return kErrReadFileData;
  }
  if (UpperAscii(FieldText(cab->data_type, kWordField)) != "BYTE" || cab->band_count != 1) {
    SetErrorDetail("la hoja " + header + " no es una imagen BYTE de una banda");
    return kErrTypeNotAllowed;
  }
  sheet.header = header;
  // Entry 1 of the header's file names is the band file; entry 0 is where ConcatImxBody stores a
  // header path.
  sheet.band = std::string(FieldText(cab->file_names[1], kPathField));
  sheet.columns = cab->columns;
  sheet.rows = cab->rows;
  sheet.min_x = cab->min_x;
  sheet.max_x = cab->max_x;
  sheet.min_y = cab->min_y;
  sheet.max_y = cab->max_y;
  // Example: min_x 1000, max_x 2000 and 400 columns give cells 2.5 wide.
  sheet.cell_x = (cab->max_x - cab->min_x) / static_cast<double>(cab->columns);
  sheet.cell_y = (cab->max_y - cab->min_y) / static_cast<double>(cab->rows);
  // Written as !(x > 0) so that NaN fails as well; a zero count or an empty or inverted extent
  // gives zero, negative or non-finite sizes.
  if (!(sheet.cell_x > 0) || !(sheet.cell_y > 0) || !std::isfinite(sheet.cell_x) ||
      !std::isfinite(sheet.cell_y)) {
    SetErrorDetail("la hoja " + header + " no tiene un tamano de celda valido");
    return kErrReadFileData;
  }
  return kOk;
}

// Places the sheet rows that fall in output rows first..first + strip_rows - 1: each
// pixel by its centre, a non-zero value over what is there.
int PlaceSheet(const Sheet& sheet, std::FILE* band, int64_t first, int64_t strip_rows,
               int64_t columns, std::vector<uint8_t>& strip, std::vector<uint8_t>& buffer) {
  // lower_bound needs out_rows in ascending order. Sheet rows begin..end are those whose output
  // row lies in [first, first + strip_rows), so rows mapped above row 0 or past the strip are
  // never read.
  const auto begin = std::lower_bound(sheet.out_rows.begin(), sheet.out_rows.end(), first);
  const auto end = std::lower_bound(begin, sheet.out_rows.end(), first + strip_rows);
  int64_t s = begin - sheet.out_rows.begin();
  const int64_t s_end = end - sheet.out_rows.begin();
  // Rows per read, at least one: a 1000-column sheet reads 4194 rows at a time (4194304 / 1000).
  const int64_t block_rows = std::max<int64_t>(1, kReadBytes / sheet.columns);
  // The buffer holds one read, shrunk to the run's length when that is shorter, but never to zero
  // rows.
  buffer.resize(static_cast<std::size_t>(std::min(block_rows, std::max<int64_t>(s_end - s, 1)) *
                                         sheet.columns));
  while (s < s_end) {
    const int64_t n = std::min(block_rows, s_end - s);
    // The band is read as headerless rows of one byte per pixel, so sheet row s starts at byte s *
    // columns.
    if (!ReadFullyAt(band, buffer.data(), static_cast<std::size_t>(n * sheet.columns),
                     s * sheet.columns)) {
      SetErrorDetail("el fichero de banda " + sheet.band + " es mas corto que la hoja");
      return kErrReadFileData;
    }
    for (int64_t t = 0; t < n; ++t) {
      const uint8_t* values = buffer.data() + t * sheet.columns;
      // The output row relative to the strip, times the mosaic width, gives where that row starts
      // in the strip.
      uint8_t* out = strip.data() + (sheet.out_rows[static_cast<std::size_t>(s + t)] - first) * columns;
      for (int64_t w = 0; w < sheet.columns; ++w) {
        const int64_t c = sheet.out_columns[static_cast<std::size_t>(w)];
        // Zero is never written, so a later sheet in the catalogue overwrites an earlier one only
        // where its own value is non-zero. Columns mapped to -1 lie outside the mosaic.
        if (values[w] != 0 && c >= 0) out[c] = values[w];
      }
    }
    s += n;
  }
  return kOk;
}

}  // namespace

// Reads the output base name, then a positive sheet count, then that many sheet base names; tokens
// after the last listed sheet are not read. catalogue is cleared first, so after an error it holds
// only what was parsed before the failure.
int ParseCatalogue(std::string_view text, Catalogue& catalogue) {
  catalogue = {};
  TokenReader tokens(text);
  std::string_view word;
  if (!tokens.Word(word)) {
    SetErrorDetail("el catalogo no tiene nombre de salida");
    return kErrReadFileData;
  }
  if (!PlainBaseName(word)) {
    SetErrorDetail("el nombre de salida " + std::string(word) + " no es un nombre simple");
    return kErrFileName;
  }
  catalogue.output = std::string(word);
  int64_t count = 0;
  if (!tokens.Int(count) || count <= 0) {
    SetErrorDetail("el numero de hojas del catalogo no es valido");
    return kErrReadFileData;
  }
  for (int64_t k = 0; k < count; ++k) {
    if (!tokens.Word(word)) {
      // The detail tells how many names were found before the list ran out, for example 3 of 5.
      SetErrorDetail(FormatC("el catalogo lista %lld de %lld hojas", static_cast<long long>(k),
                             static_cast<long long>(count)));
      return kErrReadFileData;
    }
    if (!PlainBaseName(word)) {
      SetErrorDetail("el nombre de hoja " + std::string(word) + " no es un nombre simple");
      return kErrFileName;
    }
    catalogue.sheets.emplace_back(word);
  }
  return kOk;
}

// Builds the text header of a one-band mosaic: fixed descriptive lines, then the given type, size
// and band name, then the extent printed with three decimals.
std::string MosaicHeaderText(const char* data_type, int64_t columns, int64_t rows,
                             std::string_view band_name, double min_x, double max_x,
                             double min_y, double max_y) {
  std::string text = "Version     : 1.0\nDatos_Imagen :  \nDescripcion : HOJA\n"
                     "Fecha_Img   :       \nSensor      : SNDEF\n";
  text += FormatC("Tipo_Datos  : %s\n", data_type);
  text += FormatC("Columnas    : %lld \n", static_cast<long long>(columns));
  text += FormatC("Filas       : %lld \n", static_cast<long long>(rows));
  text += "Nbandas     : 1\n";
  text += "Banda1      : " + std::string(band_name) + "\n";
  text += "Sis_Ref.    : RNDEF \nTipo_Coord. : PLANAS \nUnidad      : METRO \n";
  text += FormatC("Min.X       : %12.3lf \n", min_x);
  text += FormatC("Max.X       : %12.3lf \n", max_x);
  text += FormatC("Min.Y       : %12.3lf \n", min_y);
  text += FormatC("Max.Y       : %12.3lf \n", max_y);
  return text;
}

}  // namespace kel

using namespace kel;

// Reads every sheet header and takes the union of their extents, with the mean cell size, as the
// grid. It then writes the band strip by strip, placing every sheet in catalogue order, and
// finally writes the header and commits. mosaic, when given, supplies the progress target and
// receives the header record.
static int ConcatImxBody(const char* path, ImgRecord* mosaic) {
  if (!path) return kErrFileName;
  const std::string catalogue_path(path);
  // Only paths ending in ".CAT", in any letter case, are accepted; a path shorter than the suffix
  // is refused.
  if (catalogue_path.size() < 4 ||
      UpperAscii(std::string_view(catalogue_path).substr(catalogue_path.size() - 4)) != ".CAT") {
    return kErrFileName;
  }
  std::string text;
  if (!ReadTextFile(catalogue_path, text)) {
    SetErrorDetail("no se puede abrir " + catalogue_path);
    return kErrOpenFile;
  }
  Catalogue catalogue;
  if (const int code = ParseCatalogue(text, catalogue)) return code;
  // Sheet and output names are base names joined to this directory.
  const std::string directory(DirectoryPart(catalogue_path));

  std::vector<Sheet> sheets(catalogue.sheets.size());
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    if (const int code = ReadSheet(directory + catalogue.sheets[k] + ".imx", sheets[k])) return code;
  }
  // ParseCatalogue refuses a zero count, so sheets[0] exists.
  double min_x = sheets[0].min_x, max_x = sheets[0].max_x;
  double min_y = sheets[0].min_y, max_y = sheets[0].max_y;
  double cell_x = 0, cell_y = 0;
  for (const Sheet& s : sheets) {
    min_x = std::min(min_x, s.min_x);
    max_x = std::max(max_x, s.max_x);
    min_y = std::min(min_y, s.min_y);
    max_y = std::max(max_y, s.max_y);
    cell_x += s.cell_x;
    cell_y += s.cell_y;
  }
  // The grid's cell size is the mean over the sheets: cells of 2.5 and 3.5 give 3.0.
  cell_x /= static_cast<double>(sheets.size());
  cell_y /= static_cast<double>(sheets.size());
  // Truncation drops a last partial cell: an extent of 1000 with cells of 3 gives 333 columns,
  // covering 999.
  const double columns_real = std::trunc((max_x - min_x) / cell_x);
  const double rows_real = std::trunc((max_y - min_y) / cell_y);
  // Refuses an empty grid and sizes beyond INT32_MAX; the isfinite tests also catch NaN or
  // infinite ratios.
  if (!std::isfinite(columns_real) || !std::isfinite(rows_real) || columns_real < 1 ||
      rows_real < 1 || columns_real > INT32_MAX || rows_real > INT32_MAX) {
    SetErrorDetail("el mosaico no tiene un tamano valido");
    return kErrReadFileData;
  }
  const auto columns = static_cast<int64_t>(columns_real);
  const auto rows = static_cast<int64_t>(rows_real);
  // The extent written describes exactly the grid of cells written.
  const double out_max_x = min_x + static_cast<double>(columns) * cell_x;
  const double out_max_y = min_y + static_cast<double>(rows) * cell_y;

  const std::string header = directory + catalogue.output + ".imx";
  const std::string band = directory + catalogue.output + ".raw";
  // Neither output may be a sheet's header or band file, because sheets are read while the output
  // is written.
  for (const Sheet& s : sheets) {
    for (const std::string& output : {header, band}) {
      if (SameFile(output, s.header) || SameFile(output, s.band)) {
        SetErrorDetail("la salida " + output + " es un fichero de la hoja " + s.header);
        return kErrOpenBandWrite;
      }
    }
  }
  OutputFiles files;
  const std::string bands[1] = {band};
  // Header and band are claimed in files before any pixel is written.
  if (const int code = ClaimImageOutput(files, header, bands, nullptr)) return code;

  for (Sheet& s : sheets) {
    // Column offsets are measured from the mosaic's left edge. Any index outside 0..columns-1
    // becomes -1, which PlaceSheet skips.
    s.out_columns = NearestIndices(s.min_x - min_x, s.cell_x, s.columns, cell_x, columns, false);
    for (auto& c : s.out_columns) {
      if (c >= columns) c = -1;
      if (c < 0) c = -1;
    }
    // Rows are measured down from the top edge out_max_y, because output row 0 is the top row.
    // These indices are not clipped; PlaceSheet's search leaves out those outside each strip.
    s.out_rows = NearestIndices(out_max_y - s.max_y, s.cell_y, s.rows, cell_y, rows, false);
  }

  ProgressReporter progress(mosaic ? mosaic->progress_wnd : nullptr,
                            mosaic ? &mosaic->progress : nullptr);
  File out = files.Create(band);
  if (!out) return kErrOpenFile;
  // Rows per strip, between 1 and rows: 10000 columns give 6710 rows (67108864 / 10000).
  const int64_t strip_rows = std::clamp<int64_t>(kStripBytes / columns, 1, rows);
  std::vector<uint8_t> strip(static_cast<std::size_t>(strip_rows * columns));
  std::vector<uint8_t> buffer;
  for (int64_t first = 0; first < rows; first += strip_rows) {
    // A false Step stops with kErrInterrupted, before the header is written or the outputs are
    // committed.
    if (!progress.Step(first, rows)) return kErrInterrupted;
    const int64_t n = std::min(strip_rows, rows - first);
    // Each strip starts at zero, so cells that no sheet covers stay 0.
    std::fill(strip.begin(), strip.end(), 0);
    for (const Sheet& s : sheets) {
      // Sheet rows by output row: those of this strip form one run.
      File file = OpenForReading(s.band);
      if (!file) {
        SetErrorDetail("no se puede abrir " + s.band);
        return kErrOpenFile;
      }
      if (const int code = PlaceSheet(s, file.get(), first, n, columns, strip, buffer)) return code;
    }
    if (!WriteFully(out.get(), strip.data(), static_cast<std::size_t>(n * columns))) {
      return kErrWriteFile;
    }
  }
  // The final step only reports completion; its result is ignored because every row is already
  // written.
  progress.Step(rows, rows);
  // The band is closed with its error checked before the header that describes it is written.
  if (!CloseChecked(out)) return kErrCloseFile;

  const std::string band_name(catalogue.output);
  const std::string header_text =
      MosaicHeaderText("BYTE", columns, rows, band_name, min_x, out_max_x, min_y, out_max_y);
  // The header text goes to the path AddHeader returns; an empty path means none could be
  // prepared.
  const std::string temp = files.AddHeader(header);
  if (temp.empty()) return kErrOpenFile;
  {
    File h = OpenForWriting(temp);
    if (!h) return kErrOpenFile;
    if (!WriteFully(h.get(), header_text.data(), header_text.size())) return kErrWriteFile;
    if (!CloseChecked(h)) return kErrCloseFile;
  }
  if (const int code = files.Commit()) return code;
  if (mosaic && mosaic->cab) {
    // The record describes the mosaic written (not loaded).
    ParseHeader(header_text, directory, false, *mosaic->cab, nullptr);
    // The cell sizes are set to the unrounded means, not derived from the header's three-decimal
    // extent.
    mosaic->cab->cell_x = cell_x;
    mosaic->cab->cell_y = cell_y;
    // Entry 0 of the record's file names becomes the mosaic header path.
    CopyPath(mosaic->cab->file_names[0], header);
  }
  return kOk;
}

extern "C" int ConcatImx(const char* path, ImgRecord* mosaic) {
  return Guarded([&] { return ConcatImxBody(path, mosaic); });
}
