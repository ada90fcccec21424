// Chaining the pieces of one contour level into lines (shared with the tests, which hold
// the fast chaining to the plain scan).
#pragma once

#include <deque>
#include <vector>

namespace kel::vec {

constexpr double kSamePoint = 1e-8;  // ends of two pieces that chain

struct Vertex {
  double x, y, z;
};
struct Segment {
  Vertex a, b;
};

bool Same(const Vertex& a, const Vertex& b);

// Lines in the order the rule makes them; each line's points from its first to its last.
std::vector<std::deque<Vertex>> ChainLinesByScan(const std::vector<Segment>& segments);
std::vector<std::deque<Vertex>> ChainLines(const std::vector<Segment>& segments);

}  // namespace kel::vec
