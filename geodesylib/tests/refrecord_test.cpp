// Loading reference records: built-in names, the reference systems file and its failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kel/reffile.h"
#include "kel/settings.h"
#include "refhelpers.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Each built-in UTM name loads with no reference systems file, and CargaRef upper-cases the
// caller's buffer in place. The expected central meridian is zone*6-183, so zone 30 gives -3, zone
// 1 gives -177, zone 60 gives 177 and zone 31 gives 3. Only the southern cases carry a false
// northing of 10000000.
TEST(CargaRef, BuiltInUtmZonesNeedNoFileAndUpperCaseTheName) {
  struct Case {
    const char* name;
    char hemis;
    int zone;
    double l0, Y0;
  };
  const Case cases[] = {
      {"utm30n", 'N', 30, -3, 0},      {"UTM30S", 'S', 30, -3, 10000000},
      {"UTM1N", 'N', 1, -177, 0},      {"UTM60N", 'N', 60, 177, 0},
      {"Utm31s", 'S', 31, 3, 10000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char name[16];
    // CargaRef writes the upper-cased name back, so it gets a writable copy; 16 bytes hold the
    // longest name here with its terminator.
    std::strcpy(name, c.name);
    RefPtr r = NewRef();
    ASSERT_EQ(CargaRef(r.get(), name), kOk);
    EXPECT_STREQ(name, UpperAscii(c.name).c_str());
    EXPECT_STREQ(r->Proyec, "TRANSVERSE_MERCATOR");
    EXPECT_STREQ(r->Elipsoide, "INTERNATIONAL");
    EXPECT_EQ(r->Hemis, c.hemis);
    EXPECT_EQ(r->Huso, c.zone);
    EXPECT_EQ(r->l0, c.l0);
    EXPECT_EQ(r->Y0, c.Y0);
    EXPECT_EQ(r->X0, 500000);
    EXPECT_EQ(r->dx, -86);
    EXPECT_EQ(r->dy, -98);
    EXPECT_EQ(r->dz, -119);
    EXPECT_EQ(r->SemiA, 6378388.0);
    EXPECT_EQ(r->SemiB, 6356911.95);
    EXPECT_EQ(r->fp1, -91);
    EXPECT_EQ(r->N1, 0);  // not given: no constants
    EXPECT_NEAR(r->Exc, 0.0819918826000747, 1e-13);  // from the tabled b
    // R0 is checked against the record's own N0 and M0, as their geometric mean, not against a
    // fixed number.
    EXPECT_NEAR(r->R0, std::sqrt(r->N0 * r->M0), 1e-6);
  }
}

// KEL_REF_FILE points at a path that does not exist, so only "rndef" and UTM zones, which CargaRef
// builds itself, can load. A file entry name, zones 0 and 61 and the zero-padded "UTM030N" report
// kErrOpenFile. The configured path is saved first and put back at the end so later tests see the
// bundled file.
TEST(CargaRef, RndefAndUtmWithoutTheFileOthersFailToOpen) {
  const std::string configured = RefFilePath();
  TempDir dir;
  const std::string missing = dir / "none.ref";
  ::setenv("KEL_REF_FILE", missing.c_str(), 1);
  int code = -1;
  RefPtr r = LoadRef("rndef", &code);
  EXPECT_EQ(code, kOk);
  EXPECT_STREQ(r->Proyec, "PNDEF");
  EXPECT_STREQ(r->Elipsoide, "ENDEF");
  // The undefined system holds -91 and -181, the same out-of-range marks EntryParams uses for
  // values not given.
  EXPECT_EQ(r->f0, -91);
  EXPECT_EQ(r->l0, -181);
  EXPECT_EQ(r->lbp, -181);
  LoadRef("UTM29N", &code);
  EXPECT_EQ(code, kOk);
  for (const char* name : {"GEO_WGS84", "UTM0N", "UTM61N", "UTM030N"}) {
    SCOPED_TRACE(name);
    LoadRef(name, &code);
    EXPECT_EQ(code, kErrOpenFile);
  }
  // Every conversion of the undefined system has no projection.
  r->Lon = 1, r->Lat = 1;
  // r is still the "rndef" record, since the later loads' results are dropped; both directions
  // fail because PNDEF names no projection.
  EXPECT_EQ(GeoToPla(r.get()), kErrReadFileData);
  EXPECT_EQ(PlaToGeo(r.get()), kErrReadFileData);
  ::setenv("KEL_REF_FILE", configured.c_str(), 1);
}

// Walks the bundled file with RefFileReader, reading each entry's head and body, and loads each
// entry by its head's name through CargaRef. Every entry must load, keep its name in Nombre and be
// marked hemisphere 'T', zone 61. The count of 16 must follow the bundled file.
TEST(CargaRef, EveryEntryOfTheBundledFileLoads) {
  RefFileReader reader;
  ASSERT_EQ(reader.Open(), kOk);
  RefEntryHead head;
  RefEntryBody body;
  int loaded = 0;
  while (reader.read() < reader.count()) {
    ASSERT_EQ(reader.NextHead(head), kOk);
    ASSERT_EQ(reader.NextBody(body), kOk);
    int code = -1;
    RefPtr r = LoadRef(head.name, &code);
    SCOPED_TRACE(head.name);
    EXPECT_EQ(code, kOk);
    EXPECT_STREQ(r->Nombre, head.name.c_str());
    EXPECT_EQ(r->Hemis, 'T');
    EXPECT_EQ(r->Huso, 61);
    ++loaded;
  }
  EXPECT_EQ(loaded, 16);
  // Names the file lists are found whatever their case.
  int code = -1;
  RefPtr r = LoadRef("etrs89_lcc", &code);
  EXPECT_EQ(code, kOk);
  EXPECT_EQ(r->fp1, 35);
  EXPECT_EQ(r->fp2, 65);
  EXPECT_EQ(r->X0, 4000000);
  // With the first parallel at 35 and the second at 65, the second's isometric latitude must be
  // the larger.
  EXPECT_GT(r->Iso2, r->Iso1);
}

// Each case gives a whole file text, the name sought and the error expected. good is a valid
// default entry, and with builds an entry named BAD from the defaults changed by one lambda, so
// each case breaks one thing. FileEntriesAcceptedAtTheirLimits tests the accepted side: for
// example 20 characters here against 19 there, and 3e7 against 25000000.
TEST(CargaRef, FileFailuresTable) {
  const std::string good = EntryText("GOOD", {});
  auto with = [](auto change) {
    EntryParams p;
    change(p);
    return EntryText("BAD", p);
  };
  struct Case {
    const char* what;
    std::string text;
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"colon glued to the keyword", "NUM_REF: 1\n" + good, "GOOD", kErrReadSysRef},
      {"wrong keyword", "NUM_SYS : 1\n" + good, "GOOD", kErrReadSysRef},
      {"no count", "NUM_REF :\n", "GOOD", kErrReadSysRef},
      {"no entries", "NUM_REF : 0\n", "GOOD", kErrReadSysRef},
      {"name not listed", "NUM_REF : 1\n" + good, "OTHER", kErrReadSysRef},
      {"count beyond the entries", "NUM_REF : 2\n" + good, "OTHER", kErrReadSysRef},
      {"unknown projection",
       "NUM_REF : 1\n" + with([](EntryParams& p) { p.projection = "ROBINSON"; }), "BAD",
       kErrProjection},
      {"unknown ellipsoid",
       "NUM_REF : 1\n" + with([](EntryParams& p) { p.ellipsoid = "CLARKE1858"; }), "BAD",
       kErrEllipsoid},
      {"ellipsoid longer than its field",
       "NUM_REF : 1\n" + with([](EntryParams& p) { p.ellipsoid = "MODIFIED_FISCHER1960XX"; }),
       "BAD", kErrReadSysRef},
      {"central meridian not given",
       "NUM_REF : 1\n" + with([](EntryParams& p) { p.l0 = -181; }), "BAD", kErrReadSysRef},
      {"latitude of origin 95", "NUM_REF : 1\n" + with([](EntryParams& p) { p.f0 = 95; }), "BAD",
       kErrReadSysRef},
      {"parallel -90.5", "NUM_REF : 1\n" + with([](EntryParams& p) { p.fp1 = -90.5; }), "BAD",
       kErrReadSysRef},
      {"centre longitude -180.5",
       "NUM_REF : 1\n" + with([](EntryParams& p) { p.lcp = -180.5; }), "BAD", kErrReadSysRef},
      {"false easting 3e7", "NUM_REF : 1\n" + with([](EntryParams& p) { p.X0 = 3e7; }), "BAD",
       kErrReadSysRef},
      {"offset beyond 16 bits", "NUM_REF : 1\n" + with([](EntryParams& p) { p.dx = 40000; }),
       "BAD", kErrReadSysRef},
      {"name of 20 characters", "NUM_REF : 1\n" + EntryText("ABCDEFGHIJKLMNOPQRST", {}),
       "ABCDEFGHIJKLMNOPQRST", kErrReadSysRef},
      {"number missing", "NUM_REF : 1\nBAD\nGEOGRAPHIC WGS84\n0 0 0\n0 0\n0 0\n-181 -91\n-91\n",
       "BAD", kErrReadSysRef},
      {"word for a number",
       "NUM_REF : 1\nBAD\nGEOGRAPHIC WGS84\n0 0 0\n0 0\n0 zero\n-181 -91\n-91 -91\n-91 -181 0 0 0\n",
       "BAD", kErrReadSysRef},
      {"NaN latitude",
       "NUM_REF : 1\nBAD\nGEOGRAPHIC WGS84\n0 0 0\n0 nan\n0 0\n-181 -91\n-91 -91\n-91 -181 0 0 0\n",
       "BAD", kErrReadSysRef},
      // Entries are validated in order: a damaged one hides those after it.
      {"damaged entry before the sought one",
       "NUM_REF : 2\n" + with([](EntryParams& p) { p.projection = "ROBINSON"; }) + good, "GOOD",
       kErrProjection},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr r = NewRef();
    std::string name = c.name;
    EXPECT_EQ(CargaRefFromText(r.get(), name.data(), c.text), c.code);
  }
}

// Puts '\r' before each '\n', so "A\nB\n" becomes "A\r\nB\r\n".
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// These are the accepted limits: a 19-character name, offsets of -32768 and 32767, coordinates of
// ±25000000, latitudes of ±90, longitude 180, CR LF line ends and an entry after another. Some
// names are sought in lower case, yet Nombre must hold each one upper-cased.
TEST(CargaRef, FileEntriesAcceptedAtTheirLimits) {
  struct Case {
    const char* what;
    std::string text;
    const char* name;
  };
  const Case cases[] = {
      {"name of 19 characters", "NUM_REF : 1\n" + EntryText("ABCDEFGHIJKLMNOPQRS", {}),
       "abcdefghijklmnopqrs"},
      {"CR LF line ends", WithCrLf("NUM_REF : 1\n" + EntryText("CRLF", {})), "CRLF"},
      {"centre longitude not given",
       "NUM_REF : 1\n" + EntryText("LCP", {.lcp = -181, .fcp = -91}), "LCP"},
      {"extreme values",
       "NUM_REF : 1\n" + EntryText("EDGE", {.dx = -32768, .dz = 32767, .l0 = 180, .f0 = -90,
                                           .X0 = -25000000, .Y0 = 25000000, .fp1 = 90}),
       "EDGE"},
      {"sought entry after others",
       "NUM_REF : 2\n" + EntryText("FIRST", {}) + EntryText("SECOND", {.l0 = 7}), "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RefPtr r = NewRef();
    std::string name = c.name;
    EXPECT_EQ(CargaRefFromText(r.get(), name.data(), c.text), kOk);
    EXPECT_STREQ(r->Nombre, UpperAscii(c.name).c_str());
  }
}

// A conic with fp2 -91 gets constants for its first parallel only, N1 above 6e6, while every
// second-parallel constant stays zero.
TEST(CargaRef, ParallelNotGivenHasNoConstants) {
  int code = -1;
  RefPtr r = MakeRef({.projection = "LAMBERT_CONFORMAL_CONIC", .f0 = 40, .fp1 = 40, .fp2 = -91},
                     &code);
  ASSERT_EQ(code, kOk);
  EXPECT_GT(r->N1, 6e6);
  EXPECT_EQ(r->N2, 0);
  EXPECT_EQ(r->M2, 0);
  EXPECT_EQ(r->Iso2, 0);
  EXPECT_EQ(r->Par2, 0);
  EXPECT_EQ(r->T2, 0);
  // At a pole the isometric latitude is infinite, never NaN, and the parallel a point.
  r = MakeRef({.projection = "STEREOGRAPHIC", .f0 = 90, .fp1 = -90, .lbp = 0}, &code);
  ASSERT_EQ(code, kOk);
  EXPECT_EQ(r->Iso0, HUGE_VAL);
  EXPECT_EQ(r->Iso1, -HUGE_VAL);
  EXPECT_EQ(r->Par0, 0);
  EXPECT_EQ(r->T1, 0);
  EXPECT_NEAR(r->R0, r->SemiA, 1e-6);  // the Gaussian sphere at the pole has radius a
}

// The lower-case "endef" ellipsoid still loads with kOk but leaves Exc and R0 zero. GeoToPla,
// PlaToGeo and a datum change from GEO_WGS84 into it then all report kErrCalcSysRef.
TEST(CargaRef, UndefinedEllipsoidLoadsButConvertsNothing) {
  int code = -1;
  RefPtr r = MakeRef({.projection = "GEOGRAPHIC", .ellipsoid = "endef"}, &code);
  ASSERT_EQ(code, kOk);
  EXPECT_EQ(r->Exc, 0);
  EXPECT_EQ(r->R0, 0);
  r->Lon = 1, r->Lat = 1;
  EXPECT_EQ(GeoToPla(r.get()), kErrCalcSysRef);
  r->Xpla = 1, r->Ypla = 1;
  EXPECT_EQ(PlaToGeo(r.get()), kErrCalcSysRef);
  RefPtr wgs = LoadRef("GEO_WGS84");
  wgs->Lon = 1, wgs->Lat = 1;
  EXPECT_EQ(DatumToDatum(wgs.get(), r.get()), kErrCalcSysRef);
}

// A null record gives kErrSysRefMemory and a null name kErrReadSysRef; freeing a null record
// returns kOk.
TEST(CargaRef, NullArguments) {
  char name[] = "UTM30N";
  EXPECT_EQ(CargaRef(nullptr, name), kErrSysRefMemory);
  RefPtr r = NewRef();
  EXPECT_EQ(CargaRef(r.get(), nullptr), kErrReadSysRef);
  EXPECT_EQ(FreeMemRef(nullptr), kOk);
}

}  // namespace
}  // namespace kel::test
