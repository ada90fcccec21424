// The FUZ membership file: its reader and its writer.
#include <cmath>

#include "internal.h"
#include "kel/errors.h"
#include "kel/text.h"

namespace kel::cluster {
namespace {

int Malformed(std::size_t line, const std::string& what) {
  SetErrorDetail(FormatC("archivo de pertenencias, linea %zu: ", line) + what);
  return kErrReadFileData;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int ReadFuz(std::string_view path, int32_t rows, int32_t classes, std::vector<double>& memberships) {
  std::string text;
  // Files larger than 2^31 bytes are not read.
  if (!ReadTextFile(path, text, std::size_t{1} << 31)) {
    SetErrorDetail("no se puede leer \"" + std::string(path) + "\"");
    return kErrOpenFile;
  }
  // Each row is classes + 2 tokens of at least one character: refuse a file too short
  // for the table before allocating for it.
  const int64_t tokens = static_cast<int64_t>(rows) * (classes + 2);
  if (tokens > 0 && static_cast<uint64_t>(2 * tokens - 1) > text.size()) {
    return Malformed(0, "menos filas que muestras");
  }
  std::vector<double> out(static_cast<std::size_t>(rows) * static_cast<std::size_t>(classes));
  LineReader lines(text);
  std::size_t line_number = 0;
  int64_t row = 0;
  for (std::string_view line; lines.Next(line);) {
    ++line_number;
    std::size_t pos = 0, count = 0;
    bool any = false;
    while (true) {
      while (pos < line.size() && IsBlank(line[pos])) ++pos;
      if (pos >= line.size()) break;
      const std::size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos])) ++pos;
      const std::string_view token = line.substr(start, pos - start);
      // A non-blank line after the last expected row is an error; blank lines there are not.
      if (!any && row >= rows) return Malformed(line_number, "mas filas que muestras");
      any = true;
      if (token.size() > kSmpTokenMax) return Malformed(line_number, "palabra demasiado larga");
      ++count;
      if (count > static_cast<std::size_t>(classes) + 2) {
        return Malformed(line_number, FormatC("mas de %d columnas", classes + 2));
      }
      double v = 0;
      if (!ParseReal(token, v) || !std::isfinite(v)) return Malformed(line_number, "numero no valido");
      // The row number and class columns are parsed and must be finite, but are not stored.
      if (count >= 2 && count <= static_cast<std::size_t>(classes) + 1) {
        if (v < 0) return Malformed(line_number, "pertenencia negativa");
        out[static_cast<std::size_t>(row) * classes + (count - 2)] = v;
      }
    }
    if (!any) continue;
    // Blank lines are skipped; any other line must hold exactly K + 2 tokens.
    if (count != static_cast<std::size_t>(classes) + 2) {
      return Malformed(line_number, FormatC("%zu columnas; se esperan %d", count, classes + 2));
    }
    ++row;
  }
  if (row != rows) return Malformed(line_number, "menos filas que muestras");
  memberships = std::move(out);
  return kOk;
}

std::string FuzText(std::span<const double> memberships, int32_t classes, std::span<const int32_t> chosen) {
  std::string text;
  for (std::size_t r = 0; r < chosen.size(); ++r) {
    // Row numbers count from 1 in output order; they are not the samples' ids.
    text += FormatC("%5u ", static_cast<unsigned>(r + 1));
    for (int32_t k = 0; k < classes; ++k) {
      text += FormatC("%7.3lf ", memberships[r * classes + static_cast<std::size_t>(k)]);
    }
    text += FormatC(" %3d \n", chosen[r]);
  }
  return text;
}

}  // namespace kel::cluster
