/*
 * Checks the vocabulary and path rules through their C entry points. The word checks upper-case
 * the caller's buffer in place whether or not the word is accepted. NumBanOk matches a sensor to a
 * band count. NomOk and its variants accept a path by its directory, name length and extension.
 * ExtPrefi cuts a path down to its band-file prefix. Every case table runs under SCOPED_TRACE so
 * that a failure names its row.
 */
#include <gtest/gtest.h>

#include <string>

#include "kel/vocabulary.h"

namespace {

// One row of the word-check table: the check to call, the word given to it, the code it must
// return and the text the buffer must hold afterwards.
struct WordCase {
  const char* what;
  int (*check)(char*);
  const char* word;
  int code;
  const char* after;  // the caller's buffer after the check
};

// The rows show the buffer upper-cased even when the word is rejected, as with "landsat". An empty
// word is rejected with 7 and left empty.
TEST(Vocabulary, ChecksUpperCaseInPlace) {
  const WordCase cases[] = {
      {"sensor lower case", NomSensorOk, "tm", 0, "TM"},
      {"sensor last word", NomSensorOk, "SpotXS", 0, "SPOTXS"},
      {"sensor unknown", NomSensorOk, "landsat", 7, "LANDSAT"},
      {"sensor prefix only", NomSensorOk, "SPOT", 7, "SPOT"},
      {"type byte", NomTipOk, "byte", 0, "BYTE"},
      {"type undefined", NomTipOk, "vndef", 0, "VNDEF"},
      {"type word", NomTipOk, "WORD", 8, "WORD"},
      {"coords", NomCorOk, "lonlat", 0, "LONLAT"},
      {"coords bad", NomCorOk, "POLAR", 18, "POLAR"},
      {"unit", NomUnidadOk, "metro", 0, "METRO"},
      {"unit bad", NomUnidadOk, "METRE", 20, "METRE"},
      {"projection", NomProyOk, "gnomonic", 0, "GNOMONIC"},
      {"projection bad", NomProyOk, "ROBINSON", 50, "ROBINSON"},
      {"ellipsoid", NomElipOk, "grs1980", 0, "GRS1980"},
      {"ellipsoid last", NomElipOk, "wgs84", 0, "WGS84"},
      {"ellipsoid bad", NomElipOk, "GRS80", 49, "GRS80"},
      {"empty word", NomSensorOk, "", 7, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The check writes into its argument, so each word is copied into a std::string whose data()
    // is writable, instead of being passed as a literal.
    std::string buffer = c.word;
    EXPECT_EQ(c.check(buffer.data()), c.code);
    EXPECT_STREQ(buffer.c_str(), c.after);
  }
}

TEST(Vocabulary, BandCountPerSensor) {
  struct Case { const char* sensor; int bands; int code; };
  const Case cases[] = {
      {"TM", 6, 37}, {"TM", 7, 0}, {"tm6", 6, 0}, {"SNDEF", 4, 0}, {"QUICKBIRD", 4, 0},
      {"MONO", 3, 37}, {"RGB", 3, 0}, {"ETM", 8, 0}, {"AVHRR", 4, 37}, {"SPOTPAN", 1, 0},
      {"SPOTXS", 4, 37},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sensor) + " " + std::to_string(c.bands));
    std::string buffer = c.sensor;
    // The same sensor can pass or fail by its count: TM gives 37 with 6 bands and 0 with 7.
    EXPECT_EQ(NumBanOk(buffer.data(), c.bands), c.code);
  }
}

TEST(FileNameRule, Cases) {
  struct Case { const char* path; int code; };
  const Case imx[] = {
      {"c:\\data\\scene1.imx", 0},
      {"/data/scene1.IMX", 0},
      {"scene1.imx", 15},              // no directory
      {"c:\\data\\abcdefghi.imx", 15},  // 13-character file name
      {"c:\\data\\abcdefgh.imx", 0},    // 12
      {"c:\\data\\scene1.dbv", 15},
      {"c:\\data\\scene1imx", 15},
      {"a\\.imx", 0},
      {"\\imx", 15},                    // shorter than 5
      {"c:\\data.d\\scene", 15},
  };
  for (const auto& c : imx) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NomOk(c.path), c.code);
  }
  EXPECT_EQ(NomRecOk("/d/points.rec"), 0);
  EXPECT_EQ(NomRecOk("/d/points.imx"), 15);
  EXPECT_EQ(NomExtOk("c:\\x\\a.DBV", "dbv"), 0);
  EXPECT_EQ(NomExtOk("c:\\x\\a.DBV", "db"), 15);
  EXPECT_EQ(NomExtOk("c:\\x\\a.DBV", "dbvx"), 15);
  EXPECT_EQ(NomOk(nullptr), 15);
  const std::string overlong = "/" + std::string(KEL_PATH_MAX, 'd') + "/a.imx";
  EXPECT_EQ(NomOk(overlong.c_str()), 15);
}

TEST(ExtPrefi, BandFilePrefix) {
  struct Case { const char* path; const char* prefix; };
  const Case cases[] = {
      {"C:\\DATA\\ABCDEFGH.IMX", "C:\\DATA\\ABCDEFG"},
      {"C:\\DATA\\AB.IMX", "C:\\DATA\\AB"},
      {"/data/sub/scene.imx", "/data/sub/scene"},
      {"/data\\mixed/ABCDEFGH.imx", "/data\\mixed/ABCDEFG"},
      {"scene.imx", "scene"},     // no directory
      {"ab", ""},                 // shorter than an extension: nothing, never below zero
      {"/d/ab", "/d/"},
  };
  // One byte beyond KEL_PATH_MAX holds the terminator of the longest prefix.
  char prefix[KEL_PATH_MAX + 1];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtPrefi(c.path, prefix), 0);
    EXPECT_STREQ(prefix, c.prefix);
  }
  const std::string overlong(KEL_PATH_MAX + 1, 'a');
  // A path one character longer than KEL_PATH_MAX is refused with 15, and the prefix is left
  // empty.
  EXPECT_EQ(ExtPrefi(overlong.c_str(), prefix), 15);
  EXPECT_STREQ(prefix, "");
}

}  // namespace
