// Exact evaluation by expansion arithmetic: a value is held as a sum of doubles that do
// not overlap, ordered by increasing magnitude; sums and products of such sums are exact,
// and the sign of the whole is the sign of its largest part.
#include "predicates.h"

#include <vector>

namespace kel::vec {
namespace {

using Expansion = std::vector<double>;

void TwoSum(double a, double b, double& sum, double& err) {
  sum = a + b;
  const double bv = sum - a;
  const double av = sum - bv;
  err = (a - av) + (b - bv);
}

// e + b, zero parts left out.
Expansion Grow(const Expansion& e, double b) {
  Expansion h;
  h.reserve(e.size() + 1);
  double q = b;
  for (double part : e) {
    double sum, err;
    TwoSum(q, part, sum, err);
    if (err != 0) h.push_back(err);
    q = sum;
  }
  if (q != 0 || h.empty()) h.push_back(q);
  return h;
}

Expansion Add(Expansion e, const Expansion& f) {
  for (double part : f) e = Grow(e, part);
  return e;
}

Expansion Negate(Expansion e) {
  for (double& part : e) part = -part;
  return e;
}

Expansion Scale(const Expansion& e, double b) {
  Expansion out{0.0};
  for (double part : e) {
    const double p = part * b;
    const double err = std::fma(part, b, -p);
    out = Grow(Grow(out, err), p);
  }
  return out;
}

Expansion Multiply(const Expansion& e, const Expansion& f) {
  Expansion out{0.0};
  for (double part : f) out = Add(out, Scale(e, part));
  return out;
}

Expansion Difference(double a, double b) {
  double sum, err;
  TwoSum(a, -b, sum, err);
  return Grow(Expansion{err}, sum);
}

double Sign(const Expansion& e) {
  for (auto it = e.rbegin(); it != e.rend(); ++it) {
    if (*it != 0) return *it > 0 ? 1.0 : -1.0;
  }
  return 0.0;
}

}  // namespace

double Orient2dExact(double ax, double ay, double bx, double by, double cx, double cy) {
  const Expansion acx = Difference(ax, cx), acy = Difference(ay, cy);
  const Expansion bcx = Difference(bx, cx), bcy = Difference(by, cy);
  return Sign(Add(Multiply(acx, bcy), Negate(Multiply(acy, bcx))));
}

double InCircleExact(double ax, double ay, double bx, double by, double cx, double cy,
                     double dx, double dy) {
  const Expansion adx = Difference(ax, dx), ady = Difference(ay, dy);
  const Expansion bdx = Difference(bx, dx), bdy = Difference(by, dy);
  const Expansion cdx = Difference(cx, dx), cdy = Difference(cy, dy);
  const Expansion bc = Add(Multiply(bdx, cdy), Negate(Multiply(cdx, bdy)));
  const Expansion ca = Add(Multiply(cdx, ady), Negate(Multiply(adx, cdy)));
  const Expansion ab = Add(Multiply(adx, bdy), Negate(Multiply(bdx, ady)));
  const Expansion alift = Add(Multiply(adx, adx), Multiply(ady, ady));
  const Expansion blift = Add(Multiply(bdx, bdx), Multiply(bdy, bdy));
  const Expansion clift = Add(Multiply(cdx, cdx), Multiply(cdy, cdy));
  return Sign(Add(Add(Multiply(alift, bc), Multiply(blift, ca)), Multiply(clift, ab)));
}

}  // namespace kel::vec
