// Reference records for the tests: from a name of the bundled file, or from a one-entry
// reference systems file written on the spot.
#pragma once

#include <memory>
#include <string>

#include "kel/refsys.h"
#include "kel/text.h"

namespace kel::test {

struct RefDeleter {
  void operator()(RefRecord* r) const { FreeMemRef(r); }
};
using RefPtr = std::unique_ptr<RefRecord, RefDeleter>;

inline RefPtr NewRef() { return RefPtr(SetMemRef()); }

// Loads a named system with CargaRef; the code into *code.
inline RefPtr LoadRef(std::string name, int* code = nullptr) {
  RefPtr r = NewRef();
  const int c = CargaRef(r.get(), name.data());
  if (code) *code = c;
  return r;
}

struct EntryParams {
  std::string projection = "TRANSVERSE_MERCATOR";
  std::string ellipsoid = "WGS84";
  int dx = 0, dy = 0, dz = 0;
  double l0 = 0, f0 = 0, X0 = 0, Y0 = 0, lcp = -181, fcp = -91, fp1 = -91, fp2 = -91;
  double fve = -91, lbp = -181;
};

// The text of one entry named `name`.
inline std::string EntryText(const std::string& name, const EntryParams& p) {
  return FormatC("%s\n%s %s\n%d %d %d\n%.17g %.17g\n%.17g %.17g\n%.17g %.17g\n%.17g %.17g\n"
                 "%.17g %.17g 0 0 0\n",
                 name.c_str(), p.projection.c_str(), p.ellipsoid.c_str(), p.dx, p.dy, p.dz, p.l0,
                 p.f0, p.X0, p.Y0, p.lcp, p.fcp, p.fp1, p.fp2, p.fve, p.lbp);
}

// A record loaded from a file holding the single entry "TEST".
inline RefPtr MakeRef(const EntryParams& p, int* code = nullptr) {
  RefPtr r = NewRef();
  char name[] = "TEST";
  const int c = CargaRefFromText(r.get(), name, "NUM_REF : 1\n" + EntryText("TEST", p));
  if (code) *code = c;
  return r;
}

}  // namespace kel::test
