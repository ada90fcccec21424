// The fast chaining of contour pieces against the plain scan that states the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "chain.h"

namespace kel::vec {
namespace {

bool Equal(const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(ChainLines, SameLinesAsTheScan) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<Segment> pieces;
    const double z = 1010.000505;
    // Polylines and rings on a coarse lattice, so that ends meet and branch, with ends
    // nudged by less than the tolerance and pieces repeated or reversed.
    for (int line = 0; line < 25; ++line) {
      Vertex p{4449280 + std::floor(unit(rng) * 20) * 5, 380000 + std::floor(unit(rng) * 20) * 5, z};
      const Vertex start = p;
      const int n = 1 + static_cast<int>(unit(rng) * 12);
      for (int k = 0; k < n; ++k) {
        Vertex q{p.x + std::floor(unit(rng) * 3 - 1) * 5, p.y + std::floor(unit(rng) * 3 - 1) * 5, z};
        if (k == n - 1 && unit(rng) < 0.3) q = start;
        Vertex a = p, b = q;
        if (unit(rng) < 0.3) a.x += 4e-9;
        if (unit(rng) < 0.5) std::swap(a, b);
        pieces.push_back({a, b});
        if (unit(rng) < 0.1) pieces.push_back({b, a});
        p = q;
      }
    }
    std::shuffle(pieces.begin(), pieces.end(), rng);
    const auto fast = ChainLines(pieces), scan = ChainLinesByScan(pieces);
    ASSERT_EQ(fast.size(), scan.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(fast[i].size(), scan[i].size()) << "line " << i;
      for (std::size_t k = 0; k < fast[i].size(); ++k) ASSERT_TRUE(Equal(fast[i][k], scan[i][k]));
    }
  }
}

}  // namespace
}  // namespace kel::vec
