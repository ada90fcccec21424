// Reader of the reference systems file, shared by the name checks here and by the
// reference record loader: one place knows the file's layout.
//
//   NUM_REF : n
//   then n entries:   NAME
//                     PROJECTION ELLIPSOID
//                     dx dy dz
//                     l0 f0
//                     X0 Y0
//                     lcp fcp
//                     fp1 fp2
//                     fve lbp femc hpse fecp
//
// Items are separated by white space; LF and CR LF line ends are both read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kel/text.h"

namespace kel {

// Longest token kept from the file: longer names, projections or ellipsoids are damage.
inline constexpr std::size_t kRefTokenMax = 29;

struct RefEntryHead {
  std::string name;        // upper case
  std::string projection;  // as written
  std::string ellipsoid;   // as written
};

struct RefEntryBody {
  std::int64_t dx = 0, dy = 0, dz = 0;
  double l0 = 0, f0 = 0, X0 = 0, Y0 = 0, lcp = 0, fcp = 0, fp1 = 0, fp2 = 0;
  double fve = 0, lbp = 0, femc = 0, hpse = 0, fecp = 0;
};

class RefFileReader {
 public:
  // Reads the file named by RefFilePath() (or `path` when given): 0, 16 when it cannot be
  // opened, 51 when the first line is not "NUM_REF : n" with 0 <= n.
  int Open(std::string_view path = {});
  // Same on text already in memory (tests, fuzzing).
  int OpenText(std::string text);

  std::int64_t count() const { return count_; }
  std::int64_t read() const { return read_; }

  // The next entry's name, projection and ellipsoid; 51 when an item is missing, or a
  // token is longer than kRefTokenMax (a name longer than 19 characters included).
  int NextHead(RefEntryHead& head);
  // Its numbers; 51 when one is missing or not a number.
  int NextBody(RefEntryBody& body);

 private:
  int ReadFirstLine();
  std::string text_;
  TokenReader tokens_{std::string_view{}};
  std::int64_t count_ = 0;
  std::int64_t read_ = 0;
};

// Longest reference system name that fits the fields that hold one.
inline constexpr std::size_t kRefNameMax = 19;

}  // namespace kel
