/*
 * Tests TraProy, which reprojects a loaded image into a named reference system and writes a new
 * header and band files. Each test writes a small image into a temporary directory with
 * WriteImage, loads it with Load, and calls TraProy with a target system name and an output header
 * path. It then reloads the output to check its size, frame and band bytes. One test checks the
 * frame position against CargaRef, PlaToGeo and GeoToPla, and the last checks the error codes and
 * that refused calls leave no files behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kel/refsys.h"
#include "kel/warp.h"
#include "warp_fixtures.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Twelve pixel values for the 4 by 3 single-band images, top row first.
const std::vector<double> kTwelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Reprojecting into the image's own system must keep the size, the frame to within 1e-3 and every
// band byte.
TEST(TraProy, SameSystemKeepsExtentAndPixels) {
  TempDir dir;
  const Shape s{.columns = 4, .rows = 3, .min_x = 498000, .max_x = 502000, .min_y = 4400000,
                .max_y = 4403000};
  Img img = Load(WriteImage(dir, s, kTwelve));
  ASSERT_EQ(TraProy(img.get(), "UTM30N", (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 4);
  EXPECT_EQ(out->cab->rows, 3);
  EXPECT_NEAR(out->cab->min_x, 498000, 1e-3);
  EXPECT_NEAR(out->cab->max_x, 502000, 1e-3);
  EXPECT_NEAR(out->cab->min_y, 4400000, 1e-3);
  EXPECT_NEAR(out->cab->max_y, 4403000, 1e-3);
  // OUT.IMX gets its band file named OUT1.RAW, in the same way WriteImage names IN1.RAW for
  // IN.IMX.
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
}

TEST(TraProy, NeighbourZoneOnTheSameDatum) {
  TempDir dir;
  const Shape s{.type = "INTEGER", .columns = 4, .rows = 3, .min_x = 700000, .max_x = 704000,
                .min_y = 4400000, .max_y = 4403000};
  Img img = Load(WriteImage(dir, s, kTwelve));
  // The target is given in lower case, and the test checks that the caller's string is left as it
  // was while the stored ref_system is upper case.
  std::string target = "utm31n";
  ASSERT_EQ(TraProy(img.get(), target.c_str(), (dir / "OUT.IMX").c_str()), kOk);
  EXPECT_EQ(target, "utm31n");
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 4);
  EXPECT_EQ(out->cab->rows, 3);
  EXPECT_STREQ(out->cab->ref_system, "UTM31N");
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
  // The frame is the footprint of the image in zone 31 (about 197 km east).
  RefRecord* s30 = SetMemRef();
  // The input frame's centre, (700000+704000)/2 = 702000 and (4400000+4403000)/2 = 4401500, is
  // turned into lon/lat with the zone 30 record and then into zone 31 plane coordinates.
  RefRecord* s31 = SetMemRef();
  char n30[] = "UTM30N", n31[] = "UTM31N";
  ASSERT_EQ(CargaRef(s30, n30), kOk);
  ASSERT_EQ(CargaRef(s31, n31), kOk);
  s30->Xpla = 702000;
  s30->Ypla = 4401500;
  ASSERT_EQ(PlaToGeo(s30), kOk);
  s31->Lon = s30->Lon;
  s31->Lat = s30->Lat;
  ASSERT_EQ(GeoToPla(s31), kOk);
  // Within the part of the footprint that whole cells leave out.
  EXPECT_NEAR((out->cab->min_x + out->cab->max_x) / 2, s31->Xpla, 250);
  // The output centre must lie within 250 m of that converted point.
  EXPECT_NEAR((out->cab->min_y + out->cab->max_y) / 2, s31->Ypla, 250);
  FreeMemRef(s30);
  FreeMemRef(s31);
}

// Target GEO_ED50 turns plane metres into LONLAT degrees, and the header must say so.
TEST(TraProy, GeographicTargetTakesDegreeCells) {
  TempDir dir;
  const Shape s{.columns = 4, .rows = 3, .min_x = 498000, .max_x = 502000, .min_y = 4400000,
                .max_y = 4403000};
  Img img = Load(WriteImage(dir, s, kTwelve));
  ASSERT_EQ(TraProy(img.get(), "GEO_ED50", (dir / "OUT.IMX").c_str()), kOk);
  const std::string header = ReadFile(dir / "OUT.IMX");
  EXPECT_NE(header.find("Tipo_Coord. : LONLAT \n"), std::string::npos);
  EXPECT_NE(header.find("Unidad      : GRADO \n"), std::string::npos);
  Img out = Load(dir / "OUT.IMX");
  // 4 km by 3 km at 39.7 north in cells of 1/108 degree (the header keeps 3 decimals).
  EXPECT_EQ(out->cab->columns, 5);
  EXPECT_EQ(out->cab->rows, 3);
  EXPECT_NEAR(out->cab->min_x, -3.02, 0.03);  // about 3 degrees west, near 39.7 north
  EXPECT_NEAR(out->cab->min_y, 39.74, 0.03);

  // Back to metres: degree cells become metre cells again.
  ASSERT_EQ(TraProy(out.get(), "UTM30N", (dir / "BACK.IMX").c_str()), kOk);
  Img back = Load(dir / "BACK.IMX");
  EXPECT_NEAR(back->cab->cell_x, 1000, 10);
}

// A degree image reprojected into its own system must keep its east edge at -3.4 to 1e-9, its 3 by
// 3 size and its bytes.
TEST(TraProy, DegreeImageKeepsItsEastEdge) {
  TempDir dir;
  const Shape s{.columns = 3, .rows = 3, .min_x = -3.7, .max_x = -3.4, .min_y = 40.1,
                .max_y = 40.4, .ref = "GEO_ED50", .coord = "LONLAT", .unit = "GRADO"};
  Img img = Load(WriteImage(dir, s, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(TraProy(img.get(), "GEO_ED50", (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 3);
  EXPECT_EQ(out->cab->rows, 3);
  EXPECT_NEAR(out->cab->max_x, -3.4, 1e-9);
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
}

TEST(TraProy, RefusalsLeaveNothingBehind) {
  TempDir dir;
  const Shape s{.columns = 4, .rows = 3, .min_x = 498000, .max_x = 502000, .min_y = 4400000,
                .max_y = 4403000};
  Img img = Load(WriteImage(dir, s, kTwelve));
  const std::string band = ReadFile(dir / "IN1.RAW");
  // An unknown system name is refused with kErrReadSysRef, and writing over the input header
  // IN.IMX is refused with kErrOpenBandWrite.
  EXPECT_EQ(TraProy(img.get(), "NO_SUCH_SYSTEM", (dir / "OUT.IMX").c_str()), kErrReadSysRef);
  EXPECT_EQ(TraProy(img.get(), "UTM31N", (dir / "IN.IMX").c_str()), kErrOpenBandWrite);
  // SRC.IMX names its band OUT1, the same band file TraProy would write for OUT.IMX, so that
  // output is refused as well.
  WriteFile(dir / "SRC.IMX", HeaderOf(s, {"OUT1"}));
  WriteFile(dir / "OUT1.RAW", band);
  {
    Img other = Load(dir / "SRC.IMX");
    EXPECT_EQ(TraProy(other.get(), "UTM31N", (dir / "OUT.IMX").c_str()), kErrOpenBandWrite);
  }
  // The scope has already freed `other`, so its files can be removed, and IN1.RAW must still hold
  // its original bytes.
  fs::remove(dir / "SRC.IMX");
  fs::remove(dir / "OUT1.RAW");
  EXPECT_EQ(ReadFile(dir / "IN1.RAW"), band);
  RecordingSink sink;
  // With stop_at_progress set to 0, the sink stops the run at progress and TraProy returns
  // kErrInterrupted; the window is cleared again right after the call.
  sink.stop_at_progress = 0;
  img->progress_wnd = sink.wnd();
  EXPECT_EQ(TraProy(img.get(), "UTM31N", (dir / "OUT.IMX").c_str()), kErrInterrupted);
  img->progress_wnd = nullptr;
  // A record made by SetMemImg but never passed to CargaImg is refused with kErrImgNotLoaded.
  Img unloaded(SetMemImg());
  EXPECT_EQ(TraProy(unloaded.get(), "UTM31N", (dir / "OUT.IMX").c_str()), kErrImgNotLoaded);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted before being compared, and only the
  // two input files may remain.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IN.IMX", "IN1.RAW"}));
}

}  // namespace
}  // namespace kel::test
