// The IMX header file: its one reader and its one writer, and the functions that load,
// read and write headers.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>

#include "kel/errors.h"
#include "kel/bandbuf.h"
#include "kel/files.h"
#include "kel/image.h"
#include "kel/text.h"
#include "kel/vocabulary.h"
#include "records.h"

namespace kel {
namespace {

// A header is a few hundred bytes; only its first lines matter.
constexpr std::size_t kHeaderMaxBytes = 1u << 20;
// A band line with this token marks its band as void. Such bands are written back as VOID and
// skipped by the band-file check.
constexpr std::string_view kVoidToken = "VOID";
// Appended to every band token to form its file name. BandToken strips four characters, this
// extension's length, when writing.
constexpr std::string_view kBandExtension = ".RAW";

// '\r' counts as a blank, so a line ending in a carriage return still splits cleanly into tokens.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// Returns the first run of non-blank characters, or an empty view when the text is only blanks.
std::string_view FirstToken(std::string_view text) {
  text = SkipBlanks(text);
  std::size_t n = 0;
  while (n < text.size() && !IsBlank(text[n])) ++n;
  return text.substr(0, n);
}

// One line of the header: a keyword, a one-character separator and what follows it.
struct HeaderLine {
  // The separator is whatever single character follows the keyword and its blanks, not only ':'.
  bool has_separator = false;
  std::string_view rest;  // everything after the separator

  std::string_view Token() const { return FirstToken(rest); }
};

// Walks the header one line at a time. Each call consumes a line even when it refuses it, so
// callers must ask for lines in the header's fixed order.
class HeaderLines {
 public:
  explicit HeaderLines(std::string_view text) : lines_(text) {}

  // Reads the next non-blank line; false when there is none or its keyword does not
  // begin with `letter` (checked after upper-casing).
  bool Next(char letter, HeaderLine& line) {
    std::string_view text;
    // Blank lines are skipped, so empty lines between fields do not shift the order.
    do {
      if (!lines_.Next(text)) return false;
      text = SkipBlanks(text);
    } while (text.empty());
    // After SkipBlanks the text starts with a non-blank, so keyword is never empty and keyword[0]
    // can be read.
    const std::string_view keyword = FirstToken(text);
    // Only the keyword's first letter is compared, so "Datos_Imagen" and "Descripcion" both answer
    // to 'D'.
    const char first = keyword[0] >= 'a' && keyword[0] <= 'z' ? keyword[0] - 'a' + 'A' : keyword[0];
    if (first != letter) return false;
    // For "Columnas    : 512 ", the keyword is "Columnas", after is ": 512 " and rest becomes "
    // 512 ". A keyword with the separator attached, as "Columnas:512", leaves nothing after it and
    // so has no separator.
    const std::string_view after = SkipBlanks(text.substr(keyword.size()));
    line.has_separator = !after.empty();
    line.rest = line.has_separator ? after.substr(1) : std::string_view{};
    while (!line.rest.empty() && line.rest.back() == '\r') line.rest.remove_suffix(1);
    return true;
  }

 private:
  LineReader lines_;
};

// Reads a one-token line into a fixed field; the line's code when the keyword differs,
// there is no token, or the token does not fit.
int ReadWordLine(HeaderLines& lines, char letter, char* field, std::size_t size, int code) {
  HeaderLine line;
  if (!lines.Next(letter, line)) return code;
  // Only the first token is kept; any further words on the line are ignored.
  const std::string_view token = line.Token();
  if (token.empty() || !CopyField(field, size, token)) return code;
  return kOk;
}

// Reads a line whose value is the rest of the line after the separator. A value whose
// surrounding blanks alone make it too long keeps one blank each side, as the writer
// writes it, so that every header read can be written and read back.
int ReadTextLine(HeaderLines& lines, char letter, char* field, std::size_t size, int code) {
  HeaderLine line;
  // Unlike a word line, an empty value is accepted here, but the separator must be present.
  if (!lines.Next(letter, line) || !line.has_separator) return code;
  if (CopyField(field, size, line.rest)) return kOk;
  // For a rest of "    abc    " that does not fit, this stores " abc ".
  const std::string padded = " " + std::string(TrimBlanks(line.rest)) + " ";
  return CopyField(field, size, padded) ? kOk : code;
}

int ReadIntegerLine(HeaderLines& lines, char letter, int64_t low, int64_t high, int32_t& value,
                    int code) {
  HeaderLine line;
  int64_t parsed = 0;
  // The value is parsed to 64 bits, so anything past INT32_MAX is caught by the range check rather
  // than wrapping.
  if (!lines.Next(letter, line) || !ParseInt64(line.Token(), parsed)) return code;
  if (parsed < low || parsed > high) return code;
  value = static_cast<int32_t>(parsed);
  return kOk;
}

int ReadRealLine(HeaderLines& lines, char letter, double& value, int code) {
  HeaderLine line;
  if (!lines.Next(letter, line) || !ParseReal(line.Token(), value)) return code;
  // Infinities and NaN are refused, so the bounds later compared and divided are finite.
  return std::isfinite(value) ? kOk : code;
}

// A band token names a file of the header's own directory: no separators, no "..".
bool IsSafeBandToken(std::string_view token) {
  return token.find_first_of("/\\") == std::string_view::npos &&
         token.find("..") == std::string_view::npos;
}

int ReadBandLines(HeaderLines& lines, std::string_view directory, bool upper_tokens,
                  CabRecord& cab, int32_t* void_band) {
  // Bands are numbered from 1. Slot 0 of file_names holds the header's own path, and void_band[0]
  // is not set here.
  for (int b = 1; b <= cab.band_count; ++b) {
    HeaderLine line;
    if (!lines.Next('B', line)) return kErrBandField;
    std::string token(line.Token());
    if (token.empty() || !IsSafeBandToken(token)) return kErrBandField;
    // Upper-casing comes before the VOID test, so with upper_tokens set, "void" also marks a void
    // band.
    if (upper_tokens) token = UpperAscii(token);
    if (void_band && token == kVoidToken) void_band[b] = 1;
    // Even a VOID band gets a path. With directory "img/" and token "b1" upper-cased, the path is
    // "img/B1.RAW".
    const std::string path = std::string(directory) + token + std::string(kBandExtension);
    if (const int code = CopyPath(cab.file_names[b], path)) return code;
  }
  return kOk;
}

// True when the fixed field holds a NUL within its size. The name checks and the %s formatting
// need this before they read the field as a C string.
bool Terminated(const char* field, std::size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

// The token written for band b: the band file's name without its extension, or VOID.
std::string_view BandToken(const CabRecord& cab, const int32_t* void_band, int b) {
  if (void_band && void_band[b]) return kVoidToken;
  const std::string_view name = FileNamePart(FieldText(cab.file_names[b], kPathField));
  // A name no longer than the extension gives an empty token, which FormatHeader refuses with
  // kErrBandField. "B1.RAW" gives "B1".
  return name.size() > kBandExtension.size() ? name.substr(0, name.size() - 4)
                                             : std::string_view{};
}

// The checks of a header about to be written, in their order.
int CheckForWriting(CabRecord& cab) {
  // Every fixed field is checked for its NUL before any later check reads it as a string.
  const struct { const char* field; int code; } words[] = {
      {cab.data_type, kErrDataTypeField}, {cab.coord_type, kErrCoordsType},
      {cab.sensor, kErrIdTypeField},      {cab.ref_system, kErrReadSysRef},
      {cab.unit, kErrImgUnitType}};
  for (const auto& w : words) {
    if (!Terminated(w.field, kWordField)) return w.code;
  }
  if (!Terminated(cab.version, kVersionField)) return kErrVersionField;
  if (!Terminated(cab.description, kTextField)) return kErrDescriptionField;
  if (!Terminated(cab.date, kTextField)) return kErrDateField;
  if (const int code = NomTipOk(cab.data_type)) return code;
  if (const int code = NomCorOk(cab.coord_type)) return code;
  if (const int code = NomSensorOk(cab.sensor)) return code;
  if (const int code = NomRefOk(cab.ref_system)) return code;
  if (const int code = NomUnidadOk(cab.unit)) return code;
  if (const int code = NumBanOk(cab.sensor, cab.band_count)) return code;
  // The test is written with < so that NaN fails too. The finite test catches a minimum of -inf,
  // and the next line catches a maximum of +inf.
  if (!(cab.min_x < cab.max_x) || !std::isfinite(cab.min_x)) return kErrXMin;
  if (!std::isfinite(cab.max_x)) return kErrXMax;
  if (!(cab.min_y < cab.max_y) || !std::isfinite(cab.min_y)) return kErrYMin;
  if (!std::isfinite(cab.max_y)) return kErrYMax;
  if (cab.band_count < 0 || cab.band_count > kMaxBands) return kErrBandsNumberField;
  if (cab.columns < 0) return kErrFilesField;
  if (cab.rows < 0) return kErrRawsField;
  return kOk;
}

int WriteHeader(CabRecord& cab, const int32_t* void_band, const char* path) {
  // The header text is built in full before the file call, so a field refused by the checks or the
  // formatting leaves no file written.
  if (!path || std::strlen(path) > KEL_PATH_MAX) return kErrFileName;
  std::string text;
  if (const int code = HeaderTextForWriting(cab, void_band, text)) return code;
  return WriteFileAtomically(path, text, kErrOpenHeader, kErrCloseFile);
}

// Step 13 of a load: every non-void band file exists with exactly the header's size.
int CheckBandFiles(const CabRecord& cab, const int32_t* void_band) {
  // The expected size is columns times rows times bytes per pixel: 512 by 512 pixels of a 2-byte
  // type gives 524288 bytes.
  const int64_t expected = BandFileBytes(cab);
  for (int b = 1; b <= cab.band_count; ++b) {
    // Void bands have no file to check.
    if (void_band[b]) continue;
    // A size of 0 marks a type without a known size. It is tested only when a non-void band is
    // present.
    if (BytesPerPixel(FieldText(cab.data_type, kWordField)) == 0) return kErrDataTypeField;
    File file = OpenForReading(FieldText(cab.file_names[b], kPathField));
    if (!file) return kErrOpenBandRead;
    struct stat st {};
    // The size is read from the descriptor of the file just opened, so it is that file's size that
    // is compared.
    if (::fstat(::fileno(file.get()), &st) != 0) return kErrOpenBandRead;
    if (static_cast<int64_t>(st.st_size) != expected) return kErrIncorrectBand;
    // A failed close is reported as an error of its own.
    if (!CloseChecked(file)) return kErrCloseFile;
  }
  return kOk;
}

}  // namespace

int HeaderTextForWriting(CabRecord& cab, const int32_t* void_band, std::string& text) {
  // The checks come first, so FormatHeader only sees terminated fields with accepted names.
  if (const int code = CheckForWriting(cab)) return code;
  return FormatHeader(cab, void_band, text);
}

int ParseHeader(std::string_view text, std::string_view directory, bool upper_tokens,
                CabRecord& cab, int32_t* void_band) {
  HeaderLines lines(text);
  HeaderLine line;
  // void_band is cleared before any line is read, so a refused header leaves no void marks from an
  // earlier load.
  if (void_band) std::memset(void_band, 0, sizeof(int32_t) * kBandSlots);
  // Lines are read in a fixed order. A line out of place fails with the code of the field expected
  // there.
  if (const int code = ReadWordLine(lines, 'V', cab.version, kVersionField, kErrVersionField)) {
    return code;
  }
  // The Datos_Imagen line is checked only for its leading 'D'; its content is ignored.
  if (!lines.Next('D', line)) return kErrImgDataField;
  if (const int code =
          ReadTextLine(lines, 'D', cab.description, kTextField, kErrDescriptionField)) {
    return code;
  }
  // 'F' answers twice: first for Fecha_Img's text, later for Filas' integer.
  if (const int code = ReadTextLine(lines, 'F', cab.date, kTextField, kErrDateField)) return code;
  if (const int code = ReadWordLine(lines, 'S', cab.sensor, kWordField, kErrSensorField)) {
    return code;
  }
  if (const int code = NomSensorOk(cab.sensor)) return code;
  if (const int code = ReadWordLine(lines, 'T', cab.data_type, kWordField, kErrIdTypeField)) {
    return code;
  }
  if (const int code = NomTipOk(cab.data_type)) return code;
  if (const int code = ReadIntegerLine(lines, 'C', 0, INT32_MAX, cab.columns, kErrFilesField)) {
    return code;
  }
  if (const int code = ReadIntegerLine(lines, 'F', 0, INT32_MAX, cab.rows, kErrRawsField)) {
    return code;
  }
  // band_count is bounded by kMaxBands before ReadBandLines uses it to index file_names and
  // void_band.
  if (const int code =
          ReadIntegerLine(lines, 'N', 0, kMaxBands, cab.band_count, kErrBandsNumberField)) {
    return code;
  }
  // Exactly band_count band lines follow Nbandas; a missing one fails with kErrBandField.
  if (const int code = ReadBandLines(lines, directory, upper_tokens, cab, void_band)) return code;
  if (const int code = ReadWordLine(lines, 'S', cab.ref_system, kWordField, kErrImgRefSys)) {
    return code;
  }
  if (const int code = NomRefOk(cab.ref_system)) return code;
  if (const int code = ReadWordLine(lines, 'T', cab.coord_type, kWordField, kErrImgCoords)) {
    return code;
  }
  if (const int code = NomCorOk(cab.coord_type)) return code;
  if (const int code = ReadWordLine(lines, 'U', cab.unit, kWordField, kErrImgUnit)) return code;
  if (const int code = NomUnidadOk(cab.unit)) return code;
  // The four bounds all start with 'M' and are told apart only by their order: min x, max x, min
  // y, then max y.
  if (const int code = ReadRealLine(lines, 'M', cab.min_x, kErrXMin)) return code;
  if (const int code = ReadRealLine(lines, 'M', cab.max_x, kErrXMax)) return code;
  if (const int code = ReadRealLine(lines, 'M', cab.min_y, kErrYMin)) return code;
  // Minima are not compared with maxima here; CargaImg does that after parsing.
  return ReadRealLine(lines, 'M', cab.max_y, kErrYMax);
}

int FormatHeader(const CabRecord& cab, const int32_t* void_band, std::string& text) {
  const std::string_view description = TrimBlanks(FieldText(cab.description, kTextField));
  const std::string_view date = TrimBlanks(FieldText(cab.date, kTextField));
  // A value is written with a blank each side and must read back into its field.
  if (description.find_first_of("\r\n") != std::string_view::npos ||
      description.size() + 2 >= kTextField) {
    return kErrDescriptionField;
  }
  if (date.find_first_of("\r\n") != std::string_view::npos || date.size() + 2 >= kTextField) {
    return kErrDateField;
  }
  // Copies give the trimmed views a terminating NUL for %s.
  const std::string description_text(description), date_text(date);
  text = FormatC("Version     : %s \n", cab.version);
  // This line carries no value, since the reader only checks its 'D'.
  text += "Datos_Imagen :  \n";
  text += FormatC("Descripcion : %s \n", description_text.c_str());
  text += FormatC("Fecha_Img   : %s \n", date_text.c_str());
  text += FormatC("Sensor      : %s \n", cab.sensor);
  text += FormatC("Tipo_Datos  : %s \n", cab.data_type);
  text += FormatC("Columnas    : %ld \n", static_cast<long>(cab.columns));
  text += FormatC("Filas       : %ld \n", static_cast<long>(cab.rows));
  text += FormatC("Nbandas     : %d \n", cab.band_count);
  // Band lines carry no trailing blank. A token with a blank inside is refused because the reader
  // would keep only its first word.
  for (int b = 1; b <= cab.band_count; ++b) {
    const std::string token(BandToken(cab, void_band, b));
    if (token.empty() || token.find_first_of(" \t\r\n") != std::string::npos) return kErrBandField;
    text += FormatC("Banda%1d      : %s\n", b, token.c_str());
  }
  text += FormatC("Sis_Ref.    : %s \n", cab.ref_system);
  text += FormatC("Tipo_Coord. : %s \n", cab.coord_type);
  text += FormatC("Unidad      : %s \n", cab.unit);
  // Bounds are written with three decimals, so they read back rounded: 12.34567 is written as "
  // 12.346".
  text += FormatC("Min.X       : %12.3lf \n", cab.min_x);
  text += FormatC("Max.X       : %12.3lf \n", cab.max_x);
  text += FormatC("Min.Y       : %12.3lf \n", cab.min_y);
  text += FormatC("Max.Y       : %12.3lf \n", cab.max_y);
  return kOk;
}

int64_t BandFileBytes(const CabRecord& cab) {
  // Widened to 64 bits before multiplying, so 100000 by 100000 pixels does not wrap as a 32-bit
  // product would.
  return static_cast<int64_t>(cab.columns) * cab.rows *
         BytesPerPixel(FieldText(cab.data_type, kWordField));
}

}  // namespace kel

using namespace kel;

static int CargaImgBody(ImgRecord* img, const char* path) {
  if (!img || !img->cab) return kErrImgNotLoaded;
  // Any loaded image is released first, and loaded stays 0 until every check below passes, so a
  // failed load leaves the record unloaded.
  if (img->loaded) DescargaImg(img);
  img->loaded = 0;
  if (const int code = NomOk(path)) return code;
  CabRecord& cab = *img->cab;
  // file_names[0] holds the header's own path; band paths go in slots 1 to band_count.
  if (const int code = CopyPath(cab.file_names[0], path)) return code;
  const std::string directory = NativePath(DirectoryPart(path));
  if (const int code = CopyPath(img->directory, directory)) return code;

  std::string text;
  if (!ReadTextFile(path, text, kHeaderMaxBytes)) return kErrOpenHeader;
  // Band tokens are upper-cased here, and void bands are recorded in img->void_band.
  if (const int code = ParseHeader(text, directory, true, cab, img->void_band)) return code;
  // ParseHeader does not compare the bounds, so they are compared here, which also keeps the cell
  // sizes below positive.
  if (cab.min_x >= cab.max_x) return kErrXMin;
  if (cab.min_y >= cab.max_y) return kErrYMin;
  // Cell size is extent over count: min_x 0, max_x 300 and 10 columns give 30. No columns gives 0
  // instead of a division.
  cab.cell_x = cab.columns > 0 ? (cab.max_x - cab.min_x) / cab.columns : 0.0;
  cab.cell_y = cab.rows > 0 ? (cab.max_y - cab.min_y) / cab.rows : 0.0;

  if (const int code = ExtPrefi(path, img->prefix)) return code;
  ResetImageState(*img);
  if (const int code = NomUnidadOk(cab.unit)) return code;
  if (const int code = NumBanOk(cab.sensor, cab.band_count)) return code;
  // Band files are opened only after every header field has passed.
  if (const int code = CheckBandFiles(cab, img->void_band)) return code;
  ClearStatistics(*img);
  img->loaded = 1;
  return kOk;
}

extern "C" int CargaImg(ImgRecord* img, const char* path) {
  return Guarded([&] { return CargaImgBody(img, path); });
}

// Reads only the header. Tokens keep their case, void bands are not tracked, band files are not
// opened, and the bounds are not compared.
static int LeeCabBody(CabRecord* cab, const char* path) {
  if (!cab) return kErrOpenHeader;
  if (const int code = NomOk(path)) return code;
  if (const int code = CopyPath(cab->file_names[0], path)) return code;
  std::string text;
  if (!ReadTextFile(path, text, kHeaderMaxBytes)) return kErrOpenHeader;
  const std::string directory = NativePath(DirectoryPart(path));
  if (const int code = ParseHeader(text, directory, false, *cab, nullptr)) return code;
  if (const int code = NomUnidadOk(cab->unit)) return code;
  return NumBanOk(cab->sensor, cab->band_count);
}

extern "C" int LeeCab(CabRecord* cab, const char* path) {
  return Guarded([&] { return LeeCabBody(cab, path); });
}

static int CreaCabBody(CabRecord* cab, const char* path) {
  if (!cab) return kErrOpenHeader;
  // With no void_band, every band is written with its file-name token and never as VOID.
  return WriteHeader(*cab, nullptr, path);
}

extern "C" int CreaCab(CabRecord* cab, const char* path) {
  return Guarded([&] { return CreaCabBody(cab, path); });
}

static int GrabaImgBody(ImgRecord* img, const char* path) {
  // Writes the loaded image's header, with its void bands written as VOID.
  if (!img || !img->cab || !img->loaded) return kErrImgNotLoaded;
  return WriteHeader(*img->cab, img->void_band, path);
}

extern "C" int GrabaImg(ImgRecord* img, const char* path) {
  return Guarded([&] { return GrabaImgBody(img, path); });
}
