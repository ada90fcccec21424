// Map-sheet index files (".HJS"): the sheets of a series with the position of each.
//
//   WORD N
//   NAME X Y      (N lines; integers; the header of a sheet is the index's folder + NAME + ".IMX")
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kel::ui {

struct Sheet {
  std::string name;
  int64_t x = 0;
  int64_t y = 0;
};

// Parses the text of an index: 0, or 52 when a line is missing or malformed, a count is
// negative or beyond 100000, or a name is empty, longer than 8 characters or holds "/",
// "\" or "..".
int ParseSheetIndex(std::string_view text, std::vector<Sheet>& sheets);

// The sheet nearest to a point of the plan in map units (the first on equal distance);
// -1 for an empty list.
int NearestSheet(const std::vector<Sheet>& sheets, double x, double y);

}  // namespace kel::ui
