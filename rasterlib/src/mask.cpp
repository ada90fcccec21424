// The convolution mask file (reader and writer) and the named masks of the filter dialog.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kel/errors.h"
#include "kel/filters.h"
#include "kel/text.h"

namespace kel {
namespace {

// Larger files are not masks: 100 x 100 weights of eleven characters take about 120 KB.
constexpr std::size_t kMaskFileMax = 4u << 20;

// The tokens of one line, comments ("#" to the end of the line) left out.
std::vector<std::string_view> LineTokens(std::string_view line) {
  // Everything from the first '#' on is dropped, even in the middle of a token.
  if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> tokens;
  std::size_t pos = 0;
  // Spaces, tabs and carriage returns separate tokens, so "1  -2\t3 # x" gives 1, -2 and 3.
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r') ++pos;
    if (pos > start) tokens.push_back(line.substr(start, pos - start));
  }
  return tokens;
}

// One named 3 x 3 mask, weights row by row.
struct Named {
  const char* name;
  std::array<int32_t, 9> weights;
};

// Row by row, as the filter dialog's buttons build them.
constexpr Named kNamedMasks[] = {
    {"MEDIA", {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"GRAD", {-2, -2, 0, -2, 0, 2, 0, 2, 2}},
    {"GRADX", {-1, -2, -1, 0, 0, 0, 1, 2, 1}},
    {"GRADY", {-1, 0, 1, -2, 0, 2, -1, 0, 1}},
    {"LAPLACIANO", {0, -1, 0, -1, 4, -1, 0, -1, 0}},
};

}  // namespace

// Reads a side from 1 to kMaskMax on the first non-blank line, then exactly that many lines of
// that many integer weights. Blank and comment-only lines are skipped anywhere. Weights are stored
// row-major with a row stride of kMaskMax, not of the side. mask_size is set only on success,
// though rows already read may have been written when an error is returned.
int ParseMask(std::string_view text, MaskRecord& mask) {
  LineReader lines(text);
  std::string_view line;
  int64_t side = 0;
  bool have_side = false;
  int64_t row = 0;
  long long number = 0;
  while (lines.Next(line)) {
    // Every line is counted, blank ones too, so messages give the file's real line number.
    ++number;
    const auto tokens = LineTokens(line);
    if (tokens.empty()) continue;
    if (!have_side) {
      if (tokens.size() != 1 || !ParseInt64(tokens[0], side)) {
        SetErrorDetail(FormatC("linea %lld: se esperaba el lado de la mascara, un entero de 1 a %d",
                               number, kMaskMax));
        return kErrReadFileData;
      }
      if (side < 1 || side > kMaskMax) {
        SetErrorDetail(FormatC("linea %lld: lado %lld fuera de 1..%d", number,
                               static_cast<long long>(side), kMaskMax));
        return kErrRange;
      }
      have_side = true;
      continue;
    }
    // A row past the side, or a row of the wrong length, is rejected.
    if (row >= side || static_cast<int64_t>(tokens.size()) != side) {
      SetErrorDetail(row >= side ? FormatC("linea %lld: sobra una fila (el lado es %lld)", number,
                                           static_cast<long long>(side))
                                 : FormatC("linea %lld: %zu pesos, se esperaban %lld", number,
                                           tokens.size(), static_cast<long long>(side)));
      return kErrReadFileData;
    }
    for (std::size_t j = 0; j < tokens.size(); ++j) {
      int64_t w = 0;
      // Weights outside the 32-bit range are refused, not truncated.
      if (!ParseInt64(tokens[j], w) || w < INT32_MIN || w > INT32_MAX) {
        SetErrorDetail(FormatC("linea %lld: el peso \"%.40s\" no es un entero de 32 bits", number,
                               std::string(tokens[j]).c_str()));
        return kErrReadFileData;
      }
      mask.mask_values[row * kMaskMax + static_cast<int64_t>(j)] = static_cast<int32_t>(w);
    }
    ++row;
  }
  // An empty file, or fewer rows than the side, is an error.
  if (!have_side || row != side) {
    SetErrorDetail(!have_side ? std::string("falta el lado de la mascara")
                              : FormatC("%lld filas de pesos, se esperaban %lld",
                                        static_cast<long long>(row), static_cast<long long>(side)));
    return kErrReadFileData;
  }
  mask.mask_size = static_cast<int32_t>(side);
  return kOk;
}

int ReadMaskFile(std::string_view path, MaskRecord& mask) {
  std::string text;
  // Reading up to one byte past the limit is enough to tell an oversized file from one exactly at
  // it.
  if (!ReadTextFile(path, text, kMaskFileMax + 1)) return kErrOpenFile;
  if (text.size() > kMaskFileMax) {
    SetErrorDetail(FormatC("el archivo de mascara pasa de %zu bytes", kMaskFileMax));
    return kErrReadFileData;
  }
  return ParseMask(text, mask);
}

// Writes the form ParseMask reads: the side, then one line per row with weights separated by
// single spaces.
std::string FormatMask(const MaskRecord& mask) {
  std::string text = FormatC("%d\n", mask.mask_size);
  for (int i = 0; i < mask.mask_size; ++i) {
    for (int j = 0; j < mask.mask_size; ++j) {
      text += FormatC(j ? " %d" : "%d", mask.mask_values[i * kMaskMax + j]);
    }
    text += "\n";
  }
  return text;
}

// Names compare without case, so "laplaciano" finds LAPLACIANO. Unknown names and a failed
// CargaMask both give false.
bool NamedMask(std::string_view name, MaskRecord& mask) {
  const std::string upper = UpperAscii(name);
  for (const Named& m : kNamedMasks) {
    if (upper == m.name) return CargaMask(&mask, m.weights.data(), 3) == kOk;
  }
  return false;
}

}  // namespace kel
