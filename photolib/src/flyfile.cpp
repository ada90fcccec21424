// The flight file (.FLY): its reader and its writer side by side, loading one photograph
// into a FotRecord (CargaFot) and rewriting the file with a photograph's new measurements
// (SetHfot).
//
// The file is read as whitespace-separated items in the manner of formatted input: a
// keyword line is a keyword recognised by its first letter (any case), one separator
// character and its values. Rewriting keeps every keyword and separator as the file
// spells them and writes numbers in the C locale.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "kel/files.h"
#include "kel/photo.h"
#include "kel/text.h"

namespace kel {
namespace {

// Counts beyond these are not a flight file: refused before anything is sized by them.
constexpr int64_t kMaxPhotosPerStrip = 9999;
constexpr int64_t kMaxPointsPerPhoto = 1000000;
// A photograph's image and model names, and the terrain words, are one item each.
constexpr std::size_t kMaxWord = kFotWordField - 1;
constexpr std::size_t kNameLimit = 12;  // characters of a flight file's own name

// Reads the flight text front to back through the one cursor in_: Header must run before any
// Block, and each call moves the cursor on. After a failure the cursor stands at an unknown place,
// so callers stop parsing at the first error code.
class FlyReader {
 public:
  explicit FlyReader(std::string_view text) : in_(text) {}

  // The flight data: lines 1 to 8, the calibration section and the strip list.
  int Header(Flight& f) {
    // The four numeric lines must come in this order, told apart only by the first letter of their
    // keywords (A, C, F, R, any case); a line out of order fails with kErrReadFileData.
    if (!KeyReal('A', f.height_word, f.flight_height) || !KeyReal('C', f.ref_word, f.ref_height) ||
        !KeyReal('F', f.focal_word, f.focal_mm) || !KeyReal('R', f.resol_word, f.resolution)) {
      return kErrReadFileData;
    }
    // Photo coordinates are pixels * resolution and the camera needs a focal length.
    if (!(f.resolution > 0) || !(f.focal_mm > 0)) return kErrReadFileData;
    if (!KeyWord('S', f.sisref_word, f.sisref) || !KeyWord('T', f.type_word, f.coord_type) ||
        !KeyWord('U', f.unit_word, f.unit)) {
      return kErrReadFileData;
    }
    if (!Keyword(f.line8_word) || !Int(f.line8_value)) return kErrReadFileData;
    const char letter = Letter(f.line8_word.word);
    int64_t strip_count = 0;
    if (letter == 'N') {
      f.calibrated = false;
      strip_count = f.line8_value;
      f.strips_word = f.line8_word;
    } else if (letter == 'C') {
      f.calibrated = true;
      if (const int code = Calibration(f)) return code;
      // After the calibration section a second keyword, starting with N or C, carries the strip
      // count.
      if (!Keyword(f.strips_word) || !Int(strip_count)) return kErrReadFileData;
      const char l = Letter(f.strips_word.word);
      if (l != 'N' && l != 'C') return kErrReadFileData;
    } else {
      return kErrReadFileData;
    }
    // At most 99 strips, so that NFot[s + 1] in CopyFlightData stays inside the 100-entry array.
    if (strip_count < 0 || strip_count > kFotMaxStrips) return kErrReadFileData;
    std::string_view word;
    // The strip list heading is a bare word with no separator, so it is read with Word rather than
    // Keyword.
    if (!Word(word) || Letter(word) != 'N') return kErrReadFileData;
    f.strip_list_word = word;
    f.strips.clear();
    for (int64_t s = 0; s < strip_count; ++s) {
      int64_t number = 0, photos = 0;
      // The strip number is stored but never checked; only the photograph count is bounded, to
      // 0..9999.
      if (!Int(number) || !Int(photos) || photos < 0 || photos > kMaxPhotosPerStrip) {
        return kErrReadFileData;
      }
      f.strips.push_back({static_cast<int32_t>(number), static_cast<int32_t>(photos)});
    }
    return kOk;
  }

  // True when only blanks are left.
  bool AtEnd() {
    char c;
    // Probes a copy of the reader so the check consumes nothing from in_.
    TokenReader probe = in_;
    return !probe.Char(c);
  }

  int Block(FlyBlock& b) {
    int64_t strip = 0, photo = 0;
    if (!Keyword(b.header) || Letter(b.header.word) != 'P' || !Int(strip) || !Int(photo)) {
      return kErrReadFileData;
    }
    b.strip = static_cast<int32_t>(strip);
    b.photo = static_cast<int32_t>(photo);
    std::string_view word;
    // Names are bounded by the path field here; CopyBlock later refuses them if the flight file's
    // directory plus the name no longer fits.
    if (!Word(word) || word.size() > KEL_PATH_MAX) return kErrReadFileData;
    b.image = word;
    if (!Word(word) || word.size() > KEL_PATH_MAX) return kErrReadFileData;
    b.model = word;
    if (!Word(word) || Letter(word) != 'M') return kErrReadFileData;
    b.marks_word = word;
    // Exactly four mark lines follow. Their numbers go through in_.Int directly, so they are kept
    // as 64-bit values without the 32-bit bound of Int.
    for (auto& m : b.marks) {
      if (!in_.Int(m.number) || !Real(m.x) || !Real(m.y)) return kErrReadFileData;
    }
    int64_t count = 0;
    if (!Keyword(b.points_word) || Letter(b.points_word.word) != 'E' || !Int(count) ||
        count < 0 || count > kMaxPointsPerPhoto) {
      return kErrReadFileData;
    }
    b.points.clear();
    for (int64_t i = 0; i < count; ++i) {
      FlyPoint p;
      int64_t id = 0;
      // A point id may run up to the uint32 maximum, beyond Int's range. A bad point line yields
      // kErrControlPointsReading (47) rather than the general format code.
      if (!in_.Int(id) || id < 0 || id > std::numeric_limits<uint32_t>::max() || !Real(p.col) ||
          !Real(p.row) || !Real(p.x) || !Real(p.y) || !Real(p.z)) {
        return kErrControlPointsReading;
      }
      p.id = static_cast<uint32_t>(id);
      b.points.push_back(p);
    }
    int64_t partner_strip = 0, partner_photo = 0;
    if (!Keyword(b.partner_word) || Letter(b.partner_word.word) != 'R' || !Int(partner_strip) ||
        !Int(partner_photo)) {
      return kErrReadFileData;
    }
    b.partner_strip = static_cast<int32_t>(partner_strip);
    b.partner_photo = static_cast<int32_t>(partner_photo);
    // count is reused for the relative points, with the same bound as for the control points.
    if (!Keyword(b.rel_word) || Letter(b.rel_word.word) != 'R' || !Int(count) || count < 0 ||
        count > kMaxPointsPerPhoto) {
      return kErrReadFileData;
    }
    b.rel_points.clear();
    for (int64_t i = 0; i < count; ++i) {
      FlyRelPoint p;
      if (!in_.Int(p.number) || !Real(p.x1) || !Real(p.y1) || !Real(p.x2) || !Real(p.y2)) {
        return kErrControlPointsReading;
      }
      b.rel_points.push_back(p);
    }
    return kOk;
  }

 private:
  // Empty words map to '\0', which matches none of the letters the callers expect, so an empty
  // keyword always fails.
  static char Letter(std::string_view word) {
    return word.empty() ? '\0'
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  }

  // "%s": one item; a NUL byte is never part of a text file's word.
  bool Word(std::string_view& word) {
    return in_.Word(word) && word.find('\0') == std::string_view::npos;
  }

  bool Keyword(FlyKeyword& k) {
    std::string_view word;
    // The separator is the single character after the keyword, kept for rewriting; a NUL is
    // refused because the writer prints it with %c into text.
    if (!Word(word) || !in_.Char(k.separator) || k.separator == '\0') return false;
    k.word = word;
    return true;
  }

  // Infinite and NaN values are refused, so every number the writer later prints with %f reads
  // back.
  bool Real(double& v) { return in_.Real(v) && std::isfinite(v); }

  // "%d": a whole number that fits 32 bits.
  bool Int(int64_t& v) {
    return in_.Int(v) && v >= std::numeric_limits<int32_t>::min() &&
           v <= std::numeric_limits<int32_t>::max();
  }

  bool KeyReal(char letter, FlyKeyword& k, double& v) {
    return Keyword(k) && Letter(k.word) == letter && Real(v);
  }

  bool KeyWord(char letter, FlyKeyword& k, std::string& v) {
    std::string_view word;
    // 19 characters at most, so the word plus its terminator fits a 20-byte ExtRecord field.
    if (!Keyword(k) || Letter(k.word) != letter || !Word(word) || word.size() > kMaxWord) {
      return false;
    }
    v = word;
    return true;
  }

  // The calibration section: 0 to 4 calibrated marks, the principal point line, a coefficient
  // count that must be exactly 4, the formula word, then four K lines of a word and two reals
  // each.
  int Calibration(Flight& f) {
    int64_t marks = 0;
    if (!Keyword(f.cal_marks_word) || Letter(f.cal_marks_word.word) != 'M' || !Int(marks) ||
        marks < 0 || marks > kFotMarks) {
      return kErrReadFileData;
    }
    f.cal_marks.clear();
    for (int64_t i = 0; i < marks; ++i) {
      FlyMark m;
      if (!in_.Int(m.number) || !Real(m.x) || !Real(m.y)) return kErrReadFileData;
      f.cal_marks.push_back(m);
    }
    if (!Keyword(f.pp_word) || Letter(f.pp_word.word) != 'C' || !Real(f.pp_x_mm) ||
        !Real(f.pp_y_mm)) {
      return kErrReadFileData;
    }
    int64_t coefficients = 0;
    if (!Keyword(f.coef_word) || Letter(f.coef_word.word) != 'C' || !Int(coefficients) ||
        coefficients != kFotCoefficients) {
      return kErrReadFileData;
    }
    std::string_view word;
    if (!Word(word) || Letter(word) != 'F') return kErrReadFileData;
    f.formula = word;
    for (int i = 0; i < kFotCoefficients; ++i) {
      const auto s = static_cast<std::size_t>(i);
      if (!Word(word) || Letter(word) != 'K' || !Real(f.k[s]) || !Real(f.e[s])) {
        return kErrReadFileData;
      }
      f.k_words[s] = word;
    }
    return kOk;
  }

  TokenReader in_;
};

const char* Text(const std::string& s) { return s.c_str(); }

// Writes a block that the record does not own, keeping its keywords and separators and a blank
// before each newline. The counts come from the vector sizes, so they always match the lines that
// follow.
void AppendBlock(std::string& out, const FlyBlock& b) {
  out += FormatC("%s %c %d %d \n", Text(b.header.word), b.header.separator, b.strip, b.photo);
  out += FormatC("%s \n", Text(b.image));
  out += FormatC("%s \n", Text(b.model));
  out += FormatC("%s \n", Text(b.marks_word));
  for (const auto& m : b.marks) {
    out += FormatC("%lld %12.3f %12.3f \n", static_cast<long long>(m.number), m.x, m.y);
  }
  out += FormatC("%s %c %zu \n", Text(b.points_word.word), b.points_word.separator,
                 b.points.size());
  for (const auto& p : b.points) {
    out += FormatC("%u %12.3f %12.3f %12.3f %12.3f %12.3f \n", p.id, p.col, p.row, p.x, p.y, p.z);
  }
  out += FormatC("%s %c %d %d \n", Text(b.partner_word.word), b.partner_word.separator,
                 b.partner_strip, b.partner_photo);
  out += FormatC("%s %c %zu \n", Text(b.rel_word.word), b.rel_word.separator, b.rel_points.size());
  for (const auto& p : b.rel_points) {
    out += FormatC("%lld %12.3f %12.3f %12.3f %12.3f \n", static_cast<long long>(p.number), p.x1,
                   p.y1, p.x2, p.y2);
  }
  out += "\n";
}

// The block of the photograph a record holds, as the record writes it.
void AppendRecordBlock(std::string& out, const FlyBlock& b) {
  out += FormatC("Pasada/Fotograma : %d %d\n", b.strip, b.photo);
  out += FormatC("%s\n", Text(b.image));
  out += FormatC("%s\n", Text(b.model));
  out += "Marcas_fiduciarias\n";
  for (const auto& m : b.marks) {
    out += FormatC("%lld %12.3f %12.3f\n", static_cast<long long>(m.number), m.x, m.y);
  }
  out += FormatC("Externa/NPuntos : %zu\n", b.points.size());
  for (const auto& p : b.points) {
    out += FormatC("%u %12.3f %12.3f %12.3f %12.3f %12.3f\n", p.id, p.col, p.row, p.x, p.y, p.z);
  }
  out += FormatC("Relativa/Pasada_Fotograma : %d %d\n", b.partner_strip, b.partner_photo);
  out += FormatC("Relativa/NPuntos : %zu\n", b.rel_points.size());
  for (const auto& p : b.rel_points) {
    out += FormatC("%lld %12.3f %12.3f %12.3f %12.3f\n", static_cast<long long>(p.number), p.x1,
                   p.y1, p.x2, p.y2);
  }
  out += "\n";
}

// record_block is matched by address, so it must point into f.blocks to take effect; with null,
// every block keeps its file spelling. The calibration section is written only when calibrated,
// with line8_word on top and strips_word after the section.
std::string FormatFlightWith(const Flight& f, const FlyBlock* record_block) {
  std::string out;
  auto real_line = [&](const FlyKeyword& k, double v) {
    out += FormatC("%s %c %12.3f \n", Text(k.word), k.separator, v);
  };
  auto word_line = [&](const FlyKeyword& k, const std::string& v) {
    out += FormatC("%s %c %s \n", Text(k.word), k.separator, Text(v));
  };
  auto count_line = [&](const FlyKeyword& k, long long v) {
    out += FormatC("%s %c %lld \n", Text(k.word), k.separator, v);
  };
  real_line(f.height_word, f.flight_height);
  real_line(f.ref_word, f.ref_height);
  real_line(f.focal_word, f.focal_mm);
  real_line(f.resol_word, f.resolution);
  word_line(f.sisref_word, f.sisref);
  word_line(f.type_word, f.coord_type);
  word_line(f.unit_word, f.unit);
  out += "\n";
  if (f.calibrated) {
    count_line(f.line8_word, f.line8_value);
    count_line(f.cal_marks_word, static_cast<long long>(f.cal_marks.size()));
    for (const auto& m : f.cal_marks) {
      // Calibrated marks are written with four decimals and the principal point with five, against
      // three for the other reals.
      out += FormatC("%lld %12.4f %12.4f \n", static_cast<long long>(m.number), m.x, m.y);
    }
    out += FormatC("%s %c %11.5f %11.5f \n", Text(f.pp_word.word), f.pp_word.separator, f.pp_x_mm,
                   f.pp_y_mm);
    // Always 4, the only coefficient count the reader accepts.
    count_line(f.coef_word, kFotCoefficients);
    out += FormatC("%s \n", Text(f.formula));
    for (std::size_t i = 0; i < kFotCoefficients; ++i) {
      out += FormatC("%s %12.5f %12.4f \n", Text(f.k_words[i]), f.k[i], f.e[i]);
    }
    out += "\n";
  }
  count_line(f.strips_word, static_cast<long long>(f.strips.size()));
  out += FormatC("%s \n", Text(f.strip_list_word));
  // The stored strip number s[0] is written back as read, even though loading ignores it.
  for (const auto& s : f.strips) out += FormatC("%d %d \n", s[0], s[1]);
  out += "\n";
  for (const auto& b : f.blocks) {
    if (&b == record_block) {
      AppendRecordBlock(out, b);
    } else {
      AppendBlock(out, b);
    }
  }
  return out;
}

// ---- Moving data between the file and the record ----------------------------------------

void FreePoints(FotRecord& fot) {
  // The point arrays come from calloc in CopyBlock, hence free. The Ext and Rel records stay
  // allocated for reuse, and the counts drop to zero so no stale count outlives its array.
  if (fot.Ext) {
    std::free(fot.Ext->Puntos);
    fot.Ext->Puntos = nullptr;
    fot.Ext->NPuntos = 0;
  }
  if (fot.Rel) {
    std::free(fot.Rel->PuntosRel);
    fot.Rel->PuntosRel = nullptr;
    fot.Rel->NPuntosRel = 0;
  }
}

void CopyFlightData(const Flight& f, FotRecord& fot) {
  fot.AltVuelo = f.flight_height;
  fot.CotaRef = f.ref_height;
  // Millimetres to metres: 153.0 mm becomes 0.153.
  fot.Focal = f.focal_mm / 1000.0;
  fot.Resol = f.resolution;
  fot.Ext->Focal = fot.Focal;
  CopyField(fot.Ext->SisRef, sizeof fot.Ext->SisRef, f.sisref);
  CopyField(fot.Ext->TipoCoor, sizeof fot.Ext->TipoCoor, f.coord_type);
  CopyField(fot.Ext->Unidad, sizeof fot.Ext->Unidad, f.unit);
  fot.Calibrada = f.calibrated ? 1 : 0;
  for (std::size_t i = 0; i < kFotMarks; ++i) fot.MarcaCalX[i] = fot.MarcaCalY[i] = 0;
  if (f.calibrated) {
    for (std::size_t i = 0; i < f.cal_marks.size() && i < kFotMarks; ++i) {
      // Millimetres to pixels, with resolution in micrometres per pixel (Header guarantees it is
      // above 0). For example, 106 mm at 15 µm gives 106000 / 15 ≈ 7066.67 px.
      fot.MarcaCalX[i] = f.cal_marks[i].x * 1000.0 / f.resolution;
      fot.MarcaCalY[i] = f.cal_marks[i].y * 1000.0 / f.resolution;
    }
    // The affine four-mark orientation is offered only when exactly four calibrated marks were
    // given; InteriorOrientation may still clear it.
    fot.Marcas4 = f.cal_marks.size() == kFotMarks ? 1 : 0;
    fot.PPxmm = f.pp_x_mm;
    fot.PPymm = f.pp_y_mm;
    for (std::size_t i = 0; i < kFotCoefficients; ++i) {
      fot.K[i] = f.k[i];
      fot.E[i] = f.e[i];
    }
  }
  fot.NPasadas = static_cast<int32_t>(f.strips.size());
  for (auto& n : fot.NFot) n = 0;
  // Strips are counted by their place in the list, not by their written number; entries past the
  // strip count stay 0, which makes CargaFot refuse any photo there.
  for (std::size_t s = 0; s < f.strips.size(); ++s) fot.NFot[s + 1] = f.strips[s][1];
}

bool IsVoid(std::string_view name) { return UpperAscii(name) == "VOID"; }

// The order is required: the marks must be in place before InteriorOrientation, and the points
// come after it, because ImageToPhoto uses the orientation it fills.
int CopyBlock(const FlyBlock& b, FotRecord& fot) {
  fot.Pasada = b.strip;
  fot.Fotograma = b.photo;
  const std::string dir(FieldText(fot.Dir, sizeof fot.Dir));
  if (CopyPath(fot.NomImg, dir + b.image) || CopyPath(fot.NomMde, dir + b.model)) {
    return kErrFileName;
  }
  // "void" in any letter case means no elevation model.
  fot.HayMde = IsVoid(b.model) ? 0 : 1;
  for (std::size_t i = 0; i < kFotMarks; ++i) {
    fot.MarcaX[i] = b.marks[i].x;
    fot.MarcaY[i] = b.marks[i].y;
  }
  if (const int code = InteriorOrientation(fot)) return code;

  const std::size_t n = b.points.size();
  // With no points, calloc is skipped and Puntos stays null, as FreePoints left it.
  if (n > 0) {
    fot.Ext->Puntos = static_cast<PuntoExt*>(std::calloc(n, sizeof(PuntoExt)));
    if (!fot.Ext->Puntos) return kErrBufferMemory;
  }
  fot.Ext->NPuntos = static_cast<int32_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const FlyPoint& p = b.points[i];
    PuntoExt& q = fot.Ext->Puntos[i];
    q.Id = p.id;
    q.Col = p.col;
    q.Fila = p.row;
    q.X = p.x;
    q.Y = p.y;
    q.Z = p.z;
    double x = 0, y = 0;
    ImageToPhoto(fot, q.Col, q.Fila, x, y);
    // Pixels to metres through micrometres per pixel: 1000 px at 15 µm gives 0.015 m.
    q.xf = x * fot.Resol / 1e6;
    q.yf = y * fot.Resol / 1e6;
    // Depth below the flight level: AltVuelo 1500, CotaRef 200 and Z 350 give Hrel 1350.
    q.Hrel = fot.AltVuelo + fot.CotaRef - q.Z;
  }
  // A resection needs at least 3 control points; the relative flag below needs at least 5 relative
  // points.
  fot.ExtOk = n > 2 ? 1 : 0;

  fot.Rel->PasadaRel = b.partner_strip;
  fot.Rel->FotogramaRel = b.partner_photo;
  const std::size_t m = b.rel_points.size();
  if (m > 0) {
    fot.Rel->PuntosRel = static_cast<PuntoRel*>(std::calloc(m, sizeof(PuntoRel)));
    if (!fot.Rel->PuntosRel) return kErrBufferMemory;
  }
  fot.Rel->NPuntosRel = static_cast<int32_t>(m);
  for (std::size_t i = 0; i < m; ++i) {
    const FlyRelPoint& p = b.rel_points[i];
    fot.Rel->PuntosRel[i] = {p.x1, p.y1, p.x2, p.y2};
  }
  fot.RelOk = m > 4 ? 1 : 0;
  return kOk;
}

// A name as the photograph's block stores it: bare, in the flight file's directory.
std::string BareName(const FotRecord& fot, const char* field) {
  // Removes the flight file's directory when the path starts with it, so subdirectories survive.
  // With Dir "/d/", "/d/img/a.hdr" gives "img/a.hdr", while "/e/a.hdr" keeps only "a.hdr".
  const std::string_view path = FieldText(field, kPathField);
  const std::string_view dir = FieldText(fot.Dir, sizeof fot.Dir);
  if (!dir.empty() && path.substr(0, dir.size()) == dir) return std::string(path.substr(dir.size()));
  return std::string(FileNamePart(path));
}

// The reader splits items at whitespace, so a name containing a blank would read back as several
// items and shift every later line.
bool IsOneItem(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return false;
  }
  return true;
}

int RecordBlock(const FotRecord& fot, FlyBlock& b) {
  b.strip = fot.Pasada;
  b.photo = fot.Fotograma;
  b.image = BareName(fot, fot.NomImg);
  b.model = BareName(fot, fot.NomMde);
  // An empty or absent model is written as "void", which CopyBlock reads back as HayMde 0.
  if (fot.HayMde == 0 || b.model.empty()) b.model = "void";
  if (!IsOneItem(b.image) || !IsOneItem(b.model)) return kErrFileName;
  auto finite = [](std::initializer_list<double> values) {
    for (double v : values) {
      if (!std::isfinite(v)) return false;
    }
    return true;
  };
  // Marks are renumbered 1 to 4, and non-finite values are refused because the reader would reject
  // them on the next load.
  for (std::size_t i = 0; i < kFotMarks; ++i) {
    if (!finite({fot.MarcaX[i], fot.MarcaY[i]})) return kErrBadParameters;
    b.marks[i] = {static_cast<int64_t>(i + 1), fot.MarcaX[i], fot.MarcaY[i]};
  }
  b.points.clear();
  // A missing Ext or a null point array counts as zero points, so NPuntos is never trusted without
  // its array.
  const int32_t n = fot.Ext && fot.Ext->Puntos ? fot.Ext->NPuntos : 0;
  for (int32_t i = 0; i < n; ++i) {
    const PuntoExt& p = fot.Ext->Puntos[i];
    if (!finite({p.Col, p.Fila, p.X, p.Y, p.Z})) return kErrBadParameters;
    b.points.push_back({p.Id, p.Col, p.Fila, p.X, p.Y, p.Z});
  }
  b.rel_points.clear();
  if (fot.Rel) {
    b.partner_strip = fot.Rel->PasadaRel;
    b.partner_photo = fot.Rel->FotogramaRel;
    const int32_t m = fot.Rel->PuntosRel ? fot.Rel->NPuntosRel : 0;
    for (int32_t i = 0; i < m; ++i) {
      const PuntoRel& p = fot.Rel->PuntosRel[i];
      if (!finite({p.X1, p.Y1, p.X2, p.Y2})) return kErrBadParameters;
      // Relative points are renumbered from 1. Without a Rel record the partner fields keep the
      // values read from the file.
      b.rel_points.push_back({i + 1, p.X1, p.Y1, p.X2, p.Y2});
    }
  }
  return kOk;
}

// The path checks shared by loading and rewriting: 15 for a path beyond the field, 1 for
// a file name longer than 12 characters.
int CheckFlyPath(const char* fly_path) {
  // A null path gets the same code as an overlong file name (1); a path longer than the field gets
  // 15.
  if (!fly_path) return kErrOpenHeader;
  const std::string_view path(fly_path);
  if (path.size() > KEL_PATH_MAX) return kErrFileName;
  if (FileNamePart(path).size() > kNameLimit) return kErrOpenHeader;
  return kOk;
}

}  // namespace

// The header is always parsed again into flight, and earlier blocks are dropped. When looking for
// a photograph, every block before it must still parse, and reaching the end without a match gives
// kErrRange (69).
int ParseFlight(std::string_view text, Flight& flight, bool header_only, int32_t until_strip,
                int32_t until_photo) {
  FlyReader reader(text);
  if (const int code = reader.Header(flight)) return code;
  flight.blocks.clear();
  if (header_only) return kOk;
  const bool looking = until_photo > 0;
  while (!reader.AtEnd()) {
    FlyBlock b;
    if (const int code = reader.Block(b)) return code;
    flight.blocks.push_back(std::move(b));
    if (looking && flight.blocks.back().strip == until_strip &&
        flight.blocks.back().photo == until_photo) {
      return kOk;
    }
  }
  return looking ? kErrRange : kOk;
}

std::string FormatFlight(const Flight& flight) { return FormatFlightWith(flight, nullptr); }

// The template declares a calibrated camera with no calibrated marks, a zero principal-point
// offset and zero coefficients, so InteriorOrientation has only the measured corners to work from.
std::string FormatFlyTemplate(const FlyTemplate& t) {
  std::string out;
  out += FormatC("Altura_vuelo(m) : %8.3f\n", t.flight_height);
  out += FormatC("Cota_ref(m) : %8.3f\n", t.ref_height);
  out += FormatC("Focal(mm) : %9.3f\n", t.focal_mm);
  out += FormatC("Resolucion(micras) : %7.2f\n", t.resolution);
  out +=
      "Sis_Ref/Externa : RNDEF\n"
      "Tipo_coord/Externa : planas\n"
      "Unidad/Externa : metro\n\n"
      "Calibracion : 1\n"
      "Marcas_fiduciarias(mm) : 0\n"
      "Coordenadas_del_PP(mm) : 0.000  0.000\n"
      "Coeficientes_distorsion_radial : 4\n"
      "Formula_Correccion_SUM{Ki*10^ei*[r^(2*i-1)]}\n"
      "K1/e1  0.0000  -4.0\n"
      "K2/e2  0.0000  -7.0\n"
      "K3/e3  0.0000  -11.0\n"
      "K4/e4  0.0000  -16.0\n"
      "\n";
  out += FormatC("NPasadas : %zu\n", t.strips.size());
  out += "NPasada/Num_fotogramas\n";
  for (std::size_t s = 0; s < t.strips.size(); ++s) out += FormatC("%zu %zu\n", s + 1, t.strips[s].size());
  out += "\n";
  // The reference height as the whole number the control point lines carry.
  const double whole = std::trunc(t.ref_height);
  // Truncates toward zero: 245.8 gives 245 and -3.7 gives -3. Non-finite values, or those too
  // large for int, become 0.
  const int ref = std::isfinite(whole) && std::fabs(whole) < 1e9 ? static_cast<int>(whole) : 0;
  for (std::size_t s = 0; s < t.strips.size(); ++s) {
    const auto& photos = t.strips[s];
    for (std::size_t p = 0; p < photos.size(); ++p) {
      const FlyTemplatePhoto& f = photos[p];
      out += FormatC("Pasada/Fotograma : %zu %zu\n", s + 1, p + 1);
      out += FormatC("%s\n%s\n", Text(f.image), Text(f.model));
      out += "Marcas_fiduciarias\n";
      // The image header's corners in quadrant order, used both as the fiducial marks and, below,
      // as the control points' image positions and terrain X and Y.
      const double corners[kFotMarks][2] = {
          {f.min_x, f.max_y}, {f.min_x, f.min_y}, {f.max_x, f.min_y}, {f.max_x, f.max_y}};
      for (int i = 0; i < kFotMarks; ++i) {
        out += FormatC("%d %12.3f %12.3f\n", i + 1, corners[i][0], corners[i][1]);
      }
      out += "Externa/NPuntos : 4\n";
      for (int i = 0; i < kFotMarks; ++i) {
        out += FormatC("%d %12.3f %12.3f %12.3f %12.3f %5d\n", i + 1, corners[i][0],
                       corners[i][1], corners[i][0], corners[i][1], ref);
      }
      // The partner is the next photograph of the strip, the first after the last.
      out += FormatC("Relativa/Pasada_Fotograma : %zu %zu\n", s + 1,
                     p + 1 < photos.size() ? p + 2 : std::size_t{1});
      out += "Relativa/NPuntos : 0\n\n";
    }
  }
  return out;
}

}  // namespace kel

using namespace kel;

// Earlier points are freed and orientation fields reset before the path is checked, so any failure
// leaves the record without points. Ext and Rel are allocated only when absent; otherwise they are
// reused.
extern "C" int CargaFot(FotRecord* fot, int32_t strip, int32_t photo, const char* fly_path) {
  return Guarded([&] {
    if (!fot) return int{kErrBadParameters};
    FreePoints(*fot);
    if (!fot->Ext) fot->Ext = static_cast<ExtRecord*>(std::calloc(1, sizeof(ExtRecord)));
    if (!fot->Rel) fot->Rel = static_cast<RelRecord*>(std::calloc(1, sizeof(RelRecord)));
    if (!fot->Ext || !fot->Rel) return int{kErrBufferMemory};
    fot->Marcas4 = 0;
    for (int i = 0; i < kFotCoefficients; ++i) fot->K[i] = fot->E[i] = 0;
    fot->PPxmm = fot->PPymm = 0;
    fot->EmcAfin = fot->EmcGiro = 0;
    fot->ExtOk = fot->RelOk = 0;
    fot->Pasada = fot->Fotograma = 0;
    if (const int code = CheckFlyPath(fly_path)) return code;
    CopyPath(fot->NomFly, fly_path);
    CopyPath(fot->Dir, DirectoryPart(fly_path));

    std::string text;
    if (!ReadTextFile(fly_path, text)) return int{kErrOpenFile};
    Flight flight;
    // The first pass reads only the header, so the strip and photo range can be checked against
    // NFot before any block is parsed.
    if (const int code = ParseFlight(text, flight, true)) return code;
    CopyFlightData(flight, *fot);
    if (photo == 0) return int{kOk};
    // NPasadas never exceeds 99, so NFot[strip] stays in range. With NFot[2] = 12, strip 2 photo
    // 13 is refused with kErrRange.
    if (strip < 1 || strip > fot->NPasadas || photo < 1 || photo > fot->NFot[strip]) {
      return int{kErrRange};
    }
    if (const int code = ParseFlight(text, flight, false, strip, photo)) return code;
    // ParseFlight returns kOk with a photo requested only right after pushing the matching block,
    // so back() is that block.
    return CopyBlock(flight.blocks.back(), *fot);
  });
}

// The whole file is parsed, the record's block is overwritten from the record, and the file is
// rewritten with every other block in its original spelling.
extern "C" int SetHfot(FotRecord* fot, const char* fly_path) {
  return Guarded([&] {
    if (!fot) return int{kErrBadParameters};
    if (const int code = CheckFlyPath(fly_path)) return code;
    // The file found for reading (possibly under another case) is the one replaced.
    const std::string target = ResolveForReading(fly_path).string();
    std::string text;
    if (!ReadTextFile(fly_path, text)) return int{kErrOpenFile};
    Flight flight;
    if (const int code = ParseFlight(text, flight)) return code;
    FlyBlock* own = nullptr;
    for (auto& b : flight.blocks) {
      // Only the first matching block is replaced; a later block with the same strip and photo is
      // written back unchanged.
      if (b.strip == fot->Pasada && b.photo == fot->Fotograma) {
        own = &b;
        break;
      }
    }
    // Without its block the record's measurements would silently be lost.
    if (!own) return int{kErrRange};
    if (const int code = RecordBlock(*fot, *own)) return code;
    // FormatFlightWith receives own, a pointer into flight.blocks, so only that block takes the
    // record's fixed layout.
    return WriteFileAtomically(target, FormatFlightWith(flight, own), kErrOpenFile, kErrCloseFile);
  });
}
