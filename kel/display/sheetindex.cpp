/*
 * Parses a sheet index into names and integer positions and finds the sheet nearest to a point; a
 * failed parse leaves the list empty rather than partial.
 */
#include "sheetindex.h"

#include <cmath>

#include "kel/errors.h"
#include "kel/text.h"

namespace kel::ui {
namespace {

constexpr int64_t kMaxSheets = 100000;
constexpr std::size_t kMaxName = 8;  // the name plus ".IMX" obeys the file-name rule

bool IsSheetName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxName &&
         name.find_first_of("/\\") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

}  // namespace

int ParseSheetIndex(std::string_view text, std::vector<Sheet>& sheets) {
  sheets.clear();
  TokenReader tokens(text);
  std::string_view word;
  int64_t count = 0;
  // The leading word is read and ignored; the count is checked before any sheet is read, which
  // bounds the loop.
  if (!tokens.Word(word) || !tokens.Int(count) || count < 0 || count > kMaxSheets) {
    return kErrReadFileData;
  }
  for (int64_t i = 0; i < count; ++i) {
    Sheet sheet;
    std::string_view name;
    // Any missing token or bad name clears the sheets already read and fails the whole index.
    if (!tokens.Word(name) || !IsSheetName(name) || !tokens.Int(sheet.x) || !tokens.Int(sheet.y)) {
      sheets.clear();
      return kErrReadFileData;
    }
    sheet.name.assign(name);
    sheets.push_back(std::move(sheet));
  }
  return kOk;
}

int NearestSheet(const std::vector<Sheet>& sheets, double x, double y) {
  int best = -1;
  double best_distance = 0;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Straight-line distance in map units.
    const double d = std::hypot(static_cast<double>(sheets[i].x) - x, static_cast<double>(sheets[i].y) - y);
    // Only a strictly smaller distance replaces, so on a tie the earlier sheet stays.
    if (best < 0 || d < best_distance) {
      best = static_cast<int>(i);
      best_distance = d;
    }
  }
  return best;
}

}  // namespace kel::ui
