// The map-sheet index reader on arbitrary text. An index that reads holds only names that
// stay inside the index's folder, writes back to text that reads to the same sheets, and
// has a nearest sheet for every point; one that does not read leaves no sheet behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kel/errors.h"
#include "kel/text.h"
#include "sheetindex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<kel::ui::Sheet> sheets{{"STALE", 1, 2}};
  const int code = kel::ui::ParseSheetIndex(text, sheets);
  if (code != kOk) {
    if (code != kErrReadFileData || !sheets.empty()) std::abort();
    return 0;
  }
  for (const auto& s : sheets) {
    if (s.name.empty() || s.name.size() > 8 || s.name.find_first_of("/\\") != std::string::npos ||
        s.name.find("..") != std::string::npos) {
      std::abort();
    }
  }
  std::string again = kel::FormatC("HOJAS %zu\n", sheets.size());
  for (const auto& s : sheets) {
    again += s.name + kel::FormatC(" %lld %lld\n", static_cast<long long>(s.x),
                                   static_cast<long long>(s.y));
  }
  std::vector<kel::ui::Sheet> back;
  if (kel::ui::ParseSheetIndex(again, back) != kOk || back.size() != sheets.size()) std::abort();
  for (std::size_t i = 0; i < back.size(); ++i) {
    if (back[i].name != sheets[i].name || back[i].x != sheets[i].x || back[i].y != sheets[i].y) {
      std::abort();
    }
  }
  const double probes[][2] = {{0, 0}, {1e18, -1e18}, {-3.5, 7.25}};
  for (const auto& p : probes) {
    const int nearest = kel::ui::NearestSheet(sheets, p[0], p[1]);
    if (sheets.empty() ? nearest != -1 : nearest < 0 || nearest >= static_cast<int>(sheets.size())) {
      std::abort();
    }
  }
  return 0;
}
