// DXF drawings: the writer (VectoDxf) and the one reader under DxftoVec, DxftoVecPun and
// DxftoIdXYZ.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dxfread.h"
#include "kel/exchange.h"
#include "kel/files.h"
#include "kel/text.h"
#include "kel/vector.h"
#include "textout.h"

namespace kel::vec {

namespace {
// Strips spaces, tabs and CR from both ends but keeps blanks inside. Trimming the CR lets a CRLF
// line such as "EOF\r" compare equal to "EOF". The result is a view into the caller's string and
// is valid only while that string is unchanged.
std::string_view TrimValue(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}
}  // namespace

// Returns true for a line ended by '\n', which may be empty, and also for a non-empty last line
// without one. It returns false at end of file when nothing was read, and also when the line would
// pass kMaxLine, in which case it sets overlong_. Example: bytes "10\n5.0" give "10" and then
// "5.0", both true; a further call gives false.
bool DxfPairs::Line(std::string& line) {
  line.clear();
  for (;;) {
    if (pos_ == end_) {
      if (!eof_) {
        // A read of zero bytes sets eof_, so the file is never read again once it has ended.
        end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        pos_ = 0;
        if (end_ == 0) eof_ = true;
      }
      if (eof_) return !line.empty();
    }
    const char* start = buffer_.data() + pos_;
    // The search is limited to the unread bytes. Without a newline, the whole remainder is
    // appended and the loop refills the buffer.
    const void* nl = std::memchr(start, '\n', end_ - pos_);
    const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start)
                                : end_ - pos_;
    // The length is checked before appending, so a line never grows past kMaxLine. overlong_ lets
    // Next tell a too-long line from a plain end of file.
    if (line.size() + take > kMaxLine) {
      overlong_ = true;
      return false;
    }
    line.append(start, take);
    pos_ += take;
    if (nl) {
      // Steps over the newline itself, so the next call starts on the following line.
      ++pos_;
      return true;
    }
  }
}

// The value view points into value_line_ and is overwritten by the next call. Codes must fit in 16
// bits (-32768..32767); anything else is malformed.
int DxfPairs::Next(int& code, std::string_view& value) {
  if (!Line(code_line_)) return overlong_ ? -1 : 0;
  const std::string_view code_text = TrimValue(code_line_);
  std::int64_t c = 0;
  // A blank code line is accepted only if every line after it is blank as well. Any non-blank line
  // after it makes the pair malformed (-1).
  if (code_text.empty()) {
    // Blank lines after the last pair end the file; anywhere else they are no code.
    std::string rest;
    while (Line(rest)) {
      if (!TrimValue(rest).empty()) return -1;
    }
    return overlong_ ? -1 : 0;
  }
  // A code that is not an integer, or that is outside the 16-bit range, gives -1.
  if (!ParseInt64(code_text, c) || c < -32768 || c > 32767) return -1;
  // A code line with no value line after it, or with one that is too long, is malformed.
  if (!Line(value_line_)) return -1;
  code = static_cast<int>(c);
  value = TrimValue(value_line_);
  return 1;
}

// At most 11 characters fit a sign plus ten digits. Examples: "25" gives 25, "-3" gives -3, "0"
// gives 1 (its length, because 0 is refused), "MUROS" gives 5 and an empty name gives 0.
int LayerIdentifier(std::string_view name) {
  std::int64_t v = 0;
  if (name.size() <= 11 && ParseInt64(name, v) && v != 0 && v >= INT32_MIN && v <= INT32_MAX) {
    return static_cast<int>(v);
  }
  return static_cast<int>(std::min<std::size_t>(name.size(), INT32_MAX));
}

namespace {

using VecPtr = std::unique_ptr<VecRecord, void (*)(VecRecord*)>;

// Compares the last m characters in capitals. A null path, one shorter than the extension, or one
// longer than KEL_PATH_MAX gives false.
bool EndsWithNoCase(const char* path, const char* ext) {
  if (!path) return false;
  const std::size_t n = std::strlen(path), m = std::strlen(ext);
  if (n < m || n > KEL_PATH_MAX) return false;
  return UpperAscii(std::string_view(path + n - m, m)) == UpperAscii(ext);
}

// mode 1 names each layer by the entity's Id, mode 2 by the name of its kind, and mode 3 writes
// only polygons, as 3DFACE. The DBV is loaded whole before the DXF is opened. The result is the
// code from CargaVec, Open or Commit.
int WriteDxf(const char* dbvpath, const char* dxfpath, int32_t mode) {
  if (mode < 1 || mode > 3) return kErrRange;
  if (!EndsWithNoCase(dxfpath, ".dxf")) return kErrFileName;
  // The deleter pairs SetMemVec with DeleteVec, so the record is freed on every return path.
  VecPtr vec(SetMemVec(), DeleteVec);
  if (!vec) return kErrBufferMemory;
  if (const int code = CargaVec(vec.get(), dbvpath)) return code;
  TextOutput out;
  if (const int code = out.Open(dxfpath)) return code;
  out.Printf("  0\nSECTION\n  2\nHEADER\n");
  out.Printf("  9\n$EXTMIN\n");
  // The extents come from the loaded record, and z is always written as 0.
  out.Printf(" 10\n%-12.3lf\n 20\n%-12.3lf\n 30\n%-12.3lf\n", vec->MinX, vec->MinY, 0.0);
  out.Printf("  9\n$EXTMAX\n");
  out.Printf(" 10\n%-12.3lf\n 20\n%-12.3lf\n 30\n%-12.3lf\n", vec->MaxX, vec->MaxY, 0.0);
  out.Printf("  0\nENDSEC\n");
  out.Printf("  0\nSECTION\n  2\nENTITIES\n");
  const char* const kind_layer[] = {"", "puntos", "lineas", "poligonos"};
  for (uint32_t e = 0; e < vec->NumEnt; ++e) {
    const int kind = vec->Tipo[e];
    const uint32_t first = vec->IniEnt[e], n = vec->NumPunEnt[e];
    // Writes group 8 for the current entity. It is called for POINT, for POLYLINE and for each
    // VERTEX.
    auto layer = [&] {
      if (mode == 1) {
        // Id is unsigned, so the cast prints values above INT32_MAX as negative, for example
        // 4294967295 as -1. LayerIdentifier reads such a negative name back to the same bits.
        out.Printf("  8\n%d\n", static_cast<int>(static_cast<int32_t>(vec->Id[e])));
      } else {
        out.Printf("  8\n%s\n", kind_layer[kind >= 1 && kind <= 3 ? kind : 1]);
      }
    };
    if (mode == 3) {
      if (kind != kTipoPoligono) continue;
      // One face per whole group of four vertices; a last partial group is dropped.
      for (uint32_t g = 0; g + 4 <= n; g += 4) {
        out.Printf("  0\n3DFACE\n  5\n20\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n");
        for (uint32_t c = 0; c < 4; ++c) {
          const uint32_t k = first + g + c;
          // c runs 0..3, giving the corner codes 10/20/30 through 13/23/33, each right-aligned in
          // three columns.
          out.Printf("%3u\n%-12.3lf\n%3u\n%-12.3lf\n%3u\n%-12.3lf\n", 10 + c, vec->X[k], 20 + c,
                     vec->Y[k], 30 + c, vec->Z[k]);
        }
      }
      continue;
    }
    if (kind == kTipoPunto) {
      out.Printf("  0\nPOINT\n");
      layer();
      // A point entity with no vertices is written as a POINT without coordinates.
      if (n > 0) {
        out.Printf(" 10\n%-12.3lf\n 20\n%-12.3lf\n 30\n%-12.3lf\n", vec->X[first], vec->Y[first],
                   vec->Z[first]);
      }
      continue;
    }
    // Every kind that is not a point is written here as a POLYLINE with one VERTEX per vertex,
    // closed by SEQEND. This covers lines, and polygons in modes 1 and 2.
    out.Printf("  0\nPOLYLINE\n");
    layer();
    out.Printf("  5\n20\n100\nAcDbEntity\n100\nAcDb3dPolyline\n 66\n     1\n");
    out.Printf(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     8\n");
    for (uint32_t k = first; k < first + n; ++k) {
      out.Printf("  0\nVERTEX\n  5\n21\n100\nAcDbEntity\n");
      layer();
      out.Printf("100\nAcDbVertex\n");
      out.Printf(" 10\n%-12.3lf\n 20\n%-12.3lf\n 30\n%-12.3lf\n", vec->X[k], vec->Y[k], vec->Z[k]);
      out.Printf(" 70\n    32\n");
    }
    out.Printf("  0\nSEQEND\n  8\n0\n");
  }
  out.Printf("  0\nENDSEC\n");
  out.Printf("  0\nSECTION\n  2\nOBJECTS\n");
  out.Printf("  0\nENDSEC\n");
  out.Printf("  0\nEOF\n");
  return out.Commit();
}

// ---- Reading ----------------------------------------------------------------------------

struct Pair {
  // value is a copy, because the view that DxfPairs returns is overwritten by the next read.
  int code;
  std::string value;
};

// How an entity's lines are laid out in the DBV written from it.
enum class Layout { kPoint, kLine, kPolyline, kLwPolyline };

// id, layout and count run in parallel, one entry per entity. x, y and z hold the vertices of all
// entities in entity order, so an entity's vertices start at the sum of the counts before it.
struct Drawing {
  // has_min and has_max are set when the variable name appears, even if its coordinates do not;
  // those coordinates then stay 0.
  bool has_header = false, has_min = false, has_max = false;
  double ext[6] = {};  // $EXTMIN x y z, $EXTMAX x y z
  // Entities for DxftoVec.
  std::vector<int> id;
  std::vector<Layout> layout;
  std::vector<uint32_t> count;
  std::vector<double> x, y, z;
  // Triples for DxftoVecPun and DxftoIdXYZ, those after the HEADER section.
  std::vector<double> tx, ty, tz;
};

// Rejects text that ParseReal refuses as well as infinities and NaN.
bool Number(const std::string& value, double& out) {
  return ParseReal(value, out) && std::isfinite(out);
}

// Everything a DXF file holds for the three readers, read in one pass.
class DxfReader {
 public:
  DxfReader(std::FILE* file, Drawing& d) : pairs_(file), d_(d) {}

  // Each pass of the loop expects "0 SECTION" and then "2 name", and hands the named section to
  // its reader. Any other pair at top level gives kErrFirstControl. The file is complete only at
  // "0 EOF".
  int Read() {
    for (;;) {
      if (const int code = NextPair()) return code;
      if (at_end_) return kErrReadFileData;  // no "0 EOF"
      if (cur_.code == 0 && cur_.value == "EOF") return kOk;
      if (cur_.code != 0 || cur_.value != "SECTION") return kErrFirstControl;
      if (const int code = NextPair()) return code;
      if (at_end_) return kErrReadFileData;
      if (cur_.code != 2) return kErrFirstControl;
      const std::string name = cur_.value;
      int code = kOk;
      if (name == "HEADER") {
        code = Header();
      } else if (name == "ENTITIES") {
        code = Entities();
      } else {
        code = Skip();
      }
      if (code) return code;
    }
  }

 private:
  // Each pair read by any section passes through Triple in file order. At the end of the file cur_
  // keeps the last pair.
  int NextPair() {
    int code = 0;
    std::string_view value;
    const int got = pairs_.Next(code, value);
    if (got < 0) return kErrReadFileData;
    at_end_ = got == 0;
    if (!at_end_) {
      cur_.code = code;
      cur_.value.assign(value);
      Triple();
    }
    return kOk;
  }

  // Every 10, 20, 30 run of pairs after the HEADER section, whatever entity holds it.
  void Triple() {
    // header_done_ is set only when a HEADER section ends. A file without one gives no triples,
    // and the $EXTMIN/$EXTMAX values are never counted.
    if (!header_done_) return;
    double v = 0;
    // A non-numeric value, or one above 999999999.999 in magnitude, breaks the run like any other
    // code.
    const bool small = (cur_.code == 10 || cur_.code == 20 || cur_.code == 30) &&
                       Number(cur_.value, v) && std::fabs(v) <= 999999999.999;
    if (!small) {
      run_ = 0;
      return;
    }
    // A 10 always starts a new run, a 20 counts only right after a 10, and a 30 only right after a
    // 20. Example: 10 1, 10 5, 20 6, 30 7 gives (5,6,7) only. The 10/20 pairs of an LWPOLYLINE
    // never give a triple.
    if (cur_.code == 10) {
      run_ = 1;
      pending_[0] = v;
    } else if (cur_.code == 20 && run_ == 1) {
      run_ = 2;
      pending_[1] = v;
    } else if (cur_.code == 30 && run_ == 2) {
      d_.tx.push_back(pending_[0]);
      d_.ty.push_back(pending_[1]);
      d_.tz.push_back(v);
      run_ = 0;
    } else {
      run_ = 0;
    }
  }

  // Pairs read here still go through Triple.
  int Skip() {
    for (;;) {
      if (const int code = NextPair()) return code;
      if (at_end_) return kErrReadFileData;
      if (cur_.code == 0 && cur_.value == "ENDSEC") return kOk;
    }
  }

  // target remembers the last group 9 variable, and its 10/20/30 values land in ext[target +
  // code/10 - 1]. For example, 20 under $EXTMAX goes to index 4. Coordinates of other variables
  // are ignored, but a non-numeric coordinate under the extents is an error.
  int Header() {
    d_.has_header = true;
    int target = -1;  // 0: $EXTMIN, 3: $EXTMAX
    for (;;) {
      if (const int code = NextPair()) return code;
      if (at_end_) return kErrReadFileData;
      if (cur_.code == 0 && cur_.value == "ENDSEC") {
        header_done_ = true;
        return kOk;
      }
      if (cur_.code == 9) {
        target = cur_.value == "$EXTMIN" ? 0 : cur_.value == "$EXTMAX" ? 3 : -1;
        if (target == 0) d_.has_min = true;
        if (target == 3) d_.has_max = true;
        continue;
      }
      if (target >= 0 && (cur_.code == 10 || cur_.code == 20 || cur_.code == 30)) {
        double v = 0;
        if (!Number(cur_.value, v)) return kErrReadFileData;
        d_.ext[target + (cur_.code / 10 - 1)] = v;
      }
    }
  }

  // The pairs of one entity, up to the next group 0 (left in cur_).
  int Gather(std::vector<Pair>& body) {
    // body is reused from one entity to the next. Ending the file inside an entity is an error.
    body.clear();
    for (;;) {
      if (const int code = NextPair()) return code;
      if (at_end_) return kErrReadFileData;
      if (cur_.code == 0) return kOk;
      body.push_back(cur_);
    }
  }

  // Only the first group 8 counts. Without one the result is 1, the same as LayerIdentifier("0").
  static int Layer(const std::vector<Pair>& body) {
    for (const Pair& p : body) {
      if (p.code == 8) return LayerIdentifier(p.value);
    }
    return 1;  // no group 8: layer "0"
  }

  // Only the first pair with the code is read. A missing code leaves v at 0 with kOk, and a
  // non-numeric value gives kErrReadFileData.
  static int Value(const std::vector<Pair>& body, int code, double& v) {
    v = 0;
    for (const Pair& p : body) {
      if (p.code == code) return Number(p.value, v) ? kOk : kErrReadFileData;
    }
    return kOk;
  }

  void Add(int id, Layout layout, uint32_t count) {
    d_.id.push_back(id);
    d_.layout.push_back(layout);
    d_.count.push_back(count);
  }
  // The polyline readers call Vertex before Add, but both arrays still grow in entity order, which
  // DxfToDbv relies on.
  void Vertex(double x, double y, double z) {
    d_.x.push_back(x);
    d_.y.push_back(y);
    d_.z.push_back(z);
  }

  // On each pass cur_ holds the group 0 that opens the next entity, because Gather stops on it.
  // Only POINT, LINE/3DLINE, LWPOLYLINE and POLYLINE are recorded. An EOF before ENDSEC is an
  // error.
  int Entities() {
    std::vector<Pair> body;
    if (const int code = NextPair()) return code;
    if (at_end_) return kErrReadFileData;
    for (;;) {
      if (cur_.code != 0) {
        // Pairs before the first entity are read past.
        if (const int code = Gather(body)) return code;
        continue;
      }
      // The type is copied because Gather overwrites cur_.
      const std::string type = cur_.value;
      if (type == "ENDSEC") return kOk;
      if (type == "EOF") return kErrReadFileData;
      if (const int code = Gather(body)) return code;
      if (type == "POINT") {
        double x, y, z;
        // A missing coordinate reads as 0.
        if (Value(body, 10, x) || Value(body, 20, y) || Value(body, 30, z)) return kErrReadFileData;
        Add(Layer(body), Layout::kPoint, 1);
        Vertex(x, y, z);
      } else if (type == "LINE" || type == "3DLINE") {
        double v[6];
        const int codes[6] = {10, 20, 30, 11, 21, 31};
        for (int i = 0; i < 6; ++i) {
          if (Value(body, codes[i], v[i])) return kErrReadFileData;
        }
        Add(Layer(body), Layout::kLine, 2);
        Vertex(v[0], v[1], v[2]);
        Vertex(v[3], v[4], v[5]);
      } else if (type == "LWPOLYLINE") {
        // Group 38 gives every vertex its z, and is 0 when absent.
        double elevation = 0;
        if (Value(body, 38, elevation)) return kErrReadFileData;
        // The vertices actually present, never the count of group 90.
        uint32_t n = 0;
        // y is taken only from a 20 right after the 10. Example: 10 1, 20 2, 10 3, 42 x, 20 4
        // gives (1,2,e) and (3,0,e).
        for (std::size_t i = 0; i < body.size(); ++i) {
          if (body[i].code != 10) continue;
          double x = 0, y = 0;
          if (!Number(body[i].value, x)) return kErrReadFileData;
          if (i + 1 < body.size() && body[i + 1].code == 20 && !Number(body[i + 1].value, y)) {
            return kErrReadFileData;
          }
          Vertex(x, y, elevation);
          ++n;
        }
        Add(Layer(body), Layout::kLwPolyline, n);
      } else if (type == "POLYLINE") {
        // The layer comes from the POLYLINE's own pairs, and the layers of its VERTEX entities are
        // ignored. With no VERTEX, an entity of 0 vertices is still added.
        const int id = Layer(body);
        uint32_t n = 0;
        // VERTEX entities follow up to SEQEND.
        while (cur_.code == 0 && cur_.value == "VERTEX") {
          if (const int code = Gather(body)) return code;
          double x, y, z;
          if (Value(body, 10, x) || Value(body, 20, y) || Value(body, 30, z)) return kErrReadFileData;
          Vertex(x, y, z);
          // Keeps the count within uint32_t.
          if (++n == UINT32_MAX) return kErrReadFileData;
        }
        Add(id, Layout::kPolyline, n);
        // The body of SEQEND is read and discarded, which leaves the entity after it in cur_.
        // Without a SEQEND, cur_ already holds the next entity or ENDSEC for the outer loop.
        if (cur_.value == "SEQEND") {
          if (const int code = Gather(body)) return code;
        }
      }
      // Any other type is read past.
    }
  }

  DxfPairs pairs_;
  Drawing& d_;
  Pair cur_;
  bool at_end_ = false, header_done_ = false;
  // run_ is how many of 10 and 20 have been seen, and pending_ holds their values until a 30
  // completes the triple.
  int run_ = 0;
  double pending_[2] = {};
};

int ReadDrawing(const char* dxfpath, Drawing& d) {
  // A null path fails before any file is opened.
  if (!dxfpath) return kErrOpenFile;
  File file = OpenForReading(dxfpath, "rb");
  if (!file) return kErrOpenFile;
  DxfReader reader(file.get(), d);
  return reader.Read();
}

// The DBV header: from $EXTMIN/$EXTMAX when the HEADER gives both, else from `x`, `y`.
void WriteHeader(TextOutput& out, const Drawing& d, const std::vector<double>& x,
                 const std::vector<double>& y) {
  // ext[] in Drawing is min x, y, z then max x, y, z, so max x is ext[3] and max y is ext[4]. With
  // no usable header and no points, every extent stays 0.
  double ext[4] = {0, 0, 0, 0};  // min x, max x, min y, max y
  if (d.has_header && d.has_min && d.has_max) {
    ext[0] = d.ext[0];
    ext[1] = d.ext[3];
    ext[2] = d.ext[1];
    ext[3] = d.ext[4];
  } else if (!x.empty()) {
    const auto [lx, hx] = std::minmax_element(x.begin(), x.end());
    const auto [ly, hy] = std::minmax_element(y.begin(), y.end());
    ext[0] = *lx;
    ext[1] = *hx;
    ext[2] = *ly;
    ext[3] = *hy;
  }
  out.Printf("RNDEF\n");
  out.Printf("%12.3lf  %12.3lf\n", ext[0], ext[1]);
  out.Printf("%12.3lf  %12.3lf\n", ext[2], ext[3]);
  out.Printf("   1     1\n");
}

// The whole DXF is read before the output is opened, so a read failure never opens dbvpath. Each
// entity becomes an "id count" line followed by its vertices, and the file ends with "0 0". v is
// the offset of the entity's first vertex.
int DxfToDbv(const char* dxfpath, const char* dbvpath) {
  Drawing d;
  if (const int code = ReadDrawing(dxfpath, d)) return code;
  TextOutput out;
  if (!dbvpath) return kErrOpenFile;
  if (const int code = out.Open(dbvpath)) return code;
  WriteHeader(out, d, d.x, d.y);
  std::size_t v = 0;
  for (std::size_t e = 0; e < d.id.size(); ++e) {
    const uint32_t n = d.count[e];
    // An empty entity of layer identifier 0 would read back as the end mark.
    if (d.id[e] == 0 && n == 0) continue;
    // The four layouts differ only in spacing. A point entity is always written with a count of 1.
    switch (d.layout[e]) {
      case Layout::kPoint:
        out.Printf("%d   1\n", d.id[e]);
        out.Printf("%12.3lf", d.x[v]);
        out.Printf("   %12.3lf", d.y[v]);
        out.Printf("   %12.3lf\n", d.z[v]);
        break;
      case Layout::kLine:
        out.Printf("%d   2\n", d.id[e]);
        for (uint32_t k = 0; k < 2; ++k) {
          out.Printf("%12.3lf    %12.3lf    %12.3lf\n", d.x[v + k], d.y[v + k], d.z[v + k]);
        }
        break;
      case Layout::kPolyline:
        out.Printf("%d   %d\n", d.id[e], static_cast<int>(n));
        for (uint32_t k = 0; k < n; ++k) {
          out.Printf("%12.3lf  %12.3lf  %12.3lf\n", d.x[v + k], d.y[v + k], d.z[v + k]);
        }
        break;
      case Layout::kLwPolyline:
        out.Printf("%d ", d.id[e]);
        out.Printf("  %d\n", static_cast<int>(n));
        for (uint32_t k = 0; k < n; ++k) {
          out.Printf("%12.3lf", d.x[v + k]);
          out.Printf("   %12.3lf   %12.3lf\n", d.y[v + k], d.z[v + k]);
        }
        break;
    }
    v += n;
  }
  out.Printf("0 0\n");
  return out.Commit();
}

// With list set (DxftoIdXYZ) each triple is one "  1 x y z" line, with no header or end mark.
// Otherwise each triple becomes an entity of identifier 1 with one point, closed by "0  0". The
// header is written only when the DXF had a HEADER section, and its extents come from the triples
// when that section lacks $EXTMIN or $EXTMAX.
int DxfToPoints(const char* dxfpath, const char* outpath, bool list) {
  Drawing d;
  if (const int code = ReadDrawing(dxfpath, d)) return code;
  TextOutput out;
  if (!outpath) return kErrOpenFile;
  if (const int code = out.Open(outpath)) return code;
  if (!list && d.has_header) WriteHeader(out, d, d.tx, d.ty);
  for (std::size_t k = 0; k < d.tx.size(); ++k) {
    if (list) {
      out.Printf("  1 %12.3lf %12.3lf %12.3lf\n", d.tx[k], d.ty[k], d.tz[k]);
    } else {
      out.Printf("1  1\n");
      out.Printf("%12.3lf %12.3lf %12.3lf\n", d.tx[k], d.ty[k], d.tz[k]);
    }
  }
  if (!list) out.Printf("0  0\n");
  return out.Commit();
}

}  // namespace
}  // namespace kel::vec

using namespace kel;
using namespace kel::vec;

// CapaModo is the mode, 1 to 3, described at WriteDxf.
extern "C" int VectoDxf(const char* dbvpath, const char* dxfpath, int32_t CapaModo) {
  return Guarded([&] { return WriteDxf(dbvpath, dxfpath, CapaModo); });
}

extern "C" int DxftoVec(const char* dxfpath, const char* dbvpath) {
  return Guarded([&] { return DxfToDbv(dxfpath, dbvpath); });
}

// Writes each coordinate triple found after HEADER as a one-point DBV entity.
extern "C" int DxftoVecPun(const char* dxfpath, const char* dbvpath) {
  return Guarded([&] { return DxfToPoints(dxfpath, dbvpath, false); });
}

extern "C" int DxftoIdXYZ(const char* dxfpath, const char* txtpath) {
  return Guarded([&] { return DxfToPoints(dxfpath, txtpath, true); });
}
