/*
 * Parses a sample table: two words, an integer and a real, three counts, then per row an integer
 * id, M float values and a real class. TableTokens splits the text on blanks, caps token length
 * and range-checks each number. ParseSmpTable builds a local table and moves it into the caller's
 * only on success, so a failure leaves the output untouched. ReadSmpTable reads the file, up to
 * 2^31 bytes, and hands the text to the parser.
 */
#include "kel/smpfile.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "kel/errors.h"
#include "kel/text.h"

namespace kel {
namespace {

// Reads the tokens of a table, each bounded and parsed whole.
class TableTokens {
 public:
  explicit TableTokens(std::string_view text) : text_(text) {}

  bool Word(std::string& word) {
    std::string_view token;
    // A word holding a NUL byte is refused.
    if (!Token(token) || token.find('\0') != std::string_view::npos) return false;
    word.assign(token);
    return true;
  }

  bool Int32(int32_t& value) {
    std::string_view token;
    std::int64_t v = 0;
    if (!Token(token) || !ParseInt64(token, v)) return false;
    // The value is parsed as 64-bit and then narrowed, so "4294967297" fails instead of wrapping.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    value = static_cast<int32_t>(v);
    return true;
  }

  bool Real(double& value) {
    std::string_view token;
    return Token(token) && ParseReal(token, value) && std::isfinite(value);
  }

  bool Float(float& value) {
    double v = 0;
    // Values beyond FLT_MAX are refused so that the cast cannot become infinity; 1e39 fails here.
    if (!Real(v) || std::fabs(v) > FLT_MAX) return false;
    value = static_cast<float>(v);
    return true;
  }

  // Counts the unread bytes, blanks included.
  std::size_t Remaining() const { return text_.size() - pos_; }

 private:
  static bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }

  bool Token(std::string_view& token) {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsBlank(text_[pos_])) {
      // A token longer than kSmpTokenMax fails instead of being split.
      if (pos_ - start >= kSmpTokenMax) return false;
      ++pos_;
    }
    token = text_.substr(start, pos_ - start);
    // Blank-only text at the end gives an empty token and false.
    return !token.empty();
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

int Malformed(const char* what) {
  SetErrorDetail(std::string("tabla de muestras: ") + what);
  return kErrReadFileData;
}

}  // namespace

bool SmpClassNumber(double value, int32_t& cls) {
  if (!std::isfinite(value) || value != std::trunc(value) ||
      value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  cls = static_cast<int32_t>(value);
  return true;
}

int ParseSmpTable(std::string_view text, SmpTable& table) {
  TableTokens in(text);
  SmpTable t;
  if (!in.Word(t.label) || !in.Word(t.sensor)) return Malformed("linea 1 (dos palabras)");
  // Delta and rate are kept as text as well, so "20.00" keeps its spelling.
  if (!in.Word(t.delta_text) || !in.Word(t.rate_text)) return Malformed("linea 2 (dos numeros)");
  double rate = 0;
  std::int64_t delta = 0;
  if (!ParseInt64(t.delta_text, delta) || delta < std::numeric_limits<int32_t>::min() ||
      delta > std::numeric_limits<int32_t>::max() || !ParseReal(t.rate_text, rate) ||
      !std::isfinite(rate) || std::fabs(rate) > FLT_MAX) {
    return Malformed("linea 2 (un entero y un real)");
  }
  t.delta = static_cast<int32_t>(delta);
  t.rate = static_cast<float>(rate);
  if (!in.Int32(t.rows) || !in.Int32(t.values) || !in.Int32(t.classes)) {
    return Malformed("linea 3 (tres enteros)");
  }
  if (t.rows < 0 || t.values < 0) return Malformed("linea 3 (cuentas negativas)");
  // Every row is M + 2 tokens of at least one character, each followed by a blank but
  // the last: a count the rest of the text cannot hold is refused before allocating.
  const std::int64_t tokens = static_cast<std::int64_t>(t.rows) * (static_cast<std::int64_t>(t.values) + 2);
  // Example: 2 rows of 2 values give 8 tokens, which need at least 15 bytes. Huge counts fail here
  // before resize allocates.
  if (tokens > 0 && static_cast<std::uint64_t>(2 * tokens - 1) > in.Remaining()) {
    return Malformed("menos filas de las que dice la linea 3");
  }
  // Both counts were checked to be non-negative, so these casts keep their values.
  const std::size_t n = static_cast<std::size_t>(t.rows), m = static_cast<std::size_t>(t.values);
  t.ids.resize(n);
  t.data.resize(n * m);
  t.class_column.resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    if (!in.Int32(t.ids[r])) return Malformed("fila incompleta o numero de fila no entero");
    for (std::size_t j = 0; j < m; ++j) {
      if (!in.Float(t.data[r * m + j])) return Malformed("fila incompleta o valor no valido");
    }
    if (!in.Real(t.class_column[r])) return Malformed("fila incompleta o clase no valida");
  }
  // The caller's table changes only here, after every row has parsed.
  table = std::move(t);
  return kOk;
}

int ReadSmpTable(std::string_view path, SmpTable& table) {
  std::string text;
  // At most 2^31 bytes are read; anything longer is left unread.
  if (!ReadTextFile(path, text, std::size_t{1} << 31)) {
    SetErrorDetail("no se puede leer \"" + std::string(path) + "\"");
    return kErrOpenFile;
  }
  return ParseSmpTable(text, table);
}

}  // namespace kel
