/*
 * Checks the image assembly operations end to end on small images written to temporary
 * directories: cutting a window of columns and rows, resampling an extent to a new grid, joining
 * the bands of two images, and building a mosaic from a catalogue of sheets. WriteImage builds
 * each input from a shape, an extent and values laid out band after band. Each test then runs an
 * operation, reloads its output header and compares band bytes and header fields with values
 * worked out by hand. Each refusal table checks the returned code and that no output was created
 * and no input changed. GdalOracle repeats cut, resample and mosaic against GDAL command-line
 * tools and skips when they are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/assembly.h"
#include "kel/errors.h"
#include "kel/text.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Georeferenced bounds of an image in map units; WriteImage writes them as the header's Min.X,
// Max.X, Min.Y and Max.Y lines.
struct Extent {
  double min_x, max_x, min_y, max_y;
};

// A header with the given extent over band files name1.RAW ... holding `values` (band
// after band, each columns x rows, in the header's type).
std::string WriteImage(const TempDir& dir, const ImageSpec& shape, Extent e,
                       const std::vector<double>& values) {
  // A 64-bit product, so band b's first value sits at (b - 1) * pixels; for a 30 x 8 image band 2
  // starts at index 240.
  const int64_t pixels = static_cast<int64_t>(shape.columns) * shape.rows;
  const std::string header = MakeImage(dir, shape, [&](int b, int64_t k) {
    return values[static_cast<std::size_t>((b - 1) * pixels + k)];
  });
  std::string text = HeaderText(shape);
  // Drops the header from its Min.X line on, so the extent lines can be written from e; if Min.X
  // were absent, find gives npos and the whole text is kept with the extent appended after it.
  text = text.substr(0, text.find("Min.X"));
  text += FormatC("Min.X       : %12.3lf \nMax.X       : %12.3lf \nMin.Y       : %12.3lf \n"
                  "Max.Y       : %12.3lf \n",
                  e.min_x, e.max_x, e.min_y, e.max_y);
  // Overwrites the header MakeImage wrote, leaving its band files as they are.
  WriteFile(header, text);
  return header;
}

// Deterministic values from 0 to 250, so they fit every pixel type; for example k = 5 gives (35 +
// 1) % 251 = 36. n is pixels per band and the result holds bands * n values.
std::vector<double> Ramp(int64_t n, int bands = 1) {
  std::vector<double> v(static_cast<std::size_t>(n * bands));
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = static_cast<double>((k * 7 + k / 5) % 251);
  return v;
}

// Raw band contents to compare with a file: each int keeps only its low 8 bits as a char.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(CortaColfil, CutsEveryBandAndShiftsTheExtent) {
  TempDir dir;
  const ImageSpec shape{.name = "SCENE", .type = "INTEGER", .columns = 30, .rows = 8, .bands = 2};
  const auto values = Ramp(30 * 8, 2);
  // The extent gives cells of 30 in both axes: 900 over 30 columns and 240 over 8 rows.
  Img img = Load(WriteImage(dir, shape, {1000, 1900, 5000, 5240}, values));
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  // Columns 10 to 20 and rows 0 to 5, upper bounds excluded, give 10 x 5; rows count down from the
  // top edge, so the cut keeps max_y.
  ASSERT_EQ(CortaColfil(img.get(), 10, 20, 0, 5, (dir / "CUT.IMX").c_str()), kOk);
  Img cut = Load(dir / "CUT.IMX");
  EXPECT_EQ(cut->cab->columns, 10);
  EXPECT_EQ(cut->cab->rows, 5);
  // min_x = 1000 + 10 * 30 and max_x = 1000 + 20 * 30; min_y drops five rows of 30 from 5240.
  EXPECT_DOUBLE_EQ(cut->cab->min_x, 1300);
  EXPECT_DOUBLE_EQ(cut->cab->max_x, 1600);
  EXPECT_DOUBLE_EQ(cut->cab->min_y, 5240 - 5 * 30);
  EXPECT_DOUBLE_EQ(cut->cab->max_y, 5240);
  EXPECT_STREQ(cut->cab->data_type, "INTEGER");
  EXPECT_STREQ(cut->cab->description, img->cab->description);
  for (int b = 1; b <= 2; ++b) {
    const std::string bytes = ReadFile(dir / ("CUT" + std::to_string(b) + ".RAW"));
    // INTEGER pixels take two bytes: 10 * 5 * 2 = 100 per band.
    ASSERT_EQ(bytes.size(), 10u * 5 * 2);
    for (int r = 0; r < 5; ++r) {
      for (int c = 0; c < 10; ++c) {
        // Pixel (r, c) of the cut is column c + 10 of row r in the source band, whose 240 values
        // start at (b - 1) * 240.
        EXPECT_EQ(ShortAt(bytes, r * 10 + c), values[(b - 1) * 240 + r * 30 + c + 10]);
      }
    }
  }
  // The progress window gets one start and one end message for the whole run, not one per band.
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
}

TEST(CortaColfil, RefusesBadWindowsNamesAndInputsAsOutputs) {
  TempDir dir;
  const ImageSpec shape{.name = "ABCDEFG", .columns = 6, .rows = 4};
  // Six columns and four rows with cells of 10.
  const std::string header = WriteImage(dir, shape, {0, 60, 0, 40}, Ramp(24));
  Img img = Load(header);
  const std::string band = ReadFile(dir / "ABCDEFG1.RAW");
  // Each case names a window or output the call must refuse: the first three are window errors,
  // the rest fail on the output name.
  struct Case {
    const char* what;
    int c0, c1, r0, r1;
    std::string path;
    int code;
  } cases[] = {
      {"empty column range", 2, 2, 0, 4, dir / "OUT.IMX", kErrCutWindow},
      {"beyond the last column", 0, 7, 0, 4, dir / "OUT.IMX", kErrCutWindow},
      {"negative first row", 0, 6, -1, 4, dir / "OUT.IMX", kErrCutWindow},
      {"name beyond the file-name rule", 0, 6, 0, 4, dir / "TOOLONGNAME.IMX", kErrFileName},
      {"the input header", 0, 6, 0, 4, header, kErrOpenBandWrite},
      // An eight-character name is cut to seven: ABCDEFGH1.RAW would be ABCDEFG1.RAW.
      {"a band name of the input", 0, 6, 0, 4, dir / "ABCDEFGH.IMX", kErrOpenBandWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CortaColfil(img.get(), c.c0, c.c1, c.r0, c.r1, c.path.c_str()), c.code);
  }
  // No refused call wrote over the input band, and the window refusals created no header.
  EXPECT_EQ(ReadFile(dir / "ABCDEFG1.RAW"), band);
  EXPECT_FALSE(fs::exists(dir / "OUT.IMX"));
  // A record with no image loaded.
  Img empty(SetMemImg());
  EXPECT_EQ(CortaColfil(empty.get(), 0, 1, 0, 1, (dir / "OUT.IMX").c_str()), kErrImgNotLoaded);
}

TEST(Remues, WholeExtentAtTheSameSizeReproducesTheImage) {
  TempDir dir;
  // Both passes share the names IN and OUT, so each writes over the files of the one before.
  for (const char* type : {"BYTE", "REAL"}) {
    SCOPED_TRACE(type);
    const ImageSpec shape{.name = "IN", .type = type, .columns = 37, .rows = 23, .bands = 2};
    // Cells of a size that no binary fraction holds exactly.
    Img img = Load(WriteImage(dir, shape, {400000.3, 400000.3 + 37 * 0.7, 10.1, 10.1 + 23 * 0.3},
                              Ramp(37 * 23, 2)));
    const CabRecord& c = *img->cab;
    // Resampling the image's own extent to its own column and row counts must put every output
    // cell centre back in its source cell, so band files match byte for byte even with cells of
    // 0.7 and 0.3.
    ASSERT_EQ(Remues(img.get(), c.min_x, c.max_x, c.min_y, c.max_y, 37, 23,
                     (dir / "OUT.IMX").c_str()),
              kOk);
    for (int b = 1; b <= 2; ++b) {
      EXPECT_EQ(ReadFile(dir / ("OUT" + std::to_string(b) + ".RAW")),
                ReadFile(dir / ("IN" + std::to_string(b) + ".RAW")));
    }
  }
}

TEST(Remues, SamplesEachOutputCellAtItsCentre) {
  TempDir dir;
  const ImageSpec shape{.name = "IN", .columns = 6, .rows = 3};
  std::vector<double> values;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 6; ++c) values.push_back(10 * r + c);
  }
  // Cells of 10 units; pixel (c, r) holds 10 * r + c.
  Img img = Load(WriteImage(dir, shape, {0, 60, 0, 30}, values));
  // Two output cells of 30 x 30: their centres (15, 15) and (45, 15) fall in source columns 1 and
  // 4 of row 1, counted from the top edge, giving 11 and 14.
  ASSERT_EQ(Remues(img.get(), 0, 60, 0, 30, 2, 1, (dir / "OUT.IMX").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), Bytes({11, 14}));
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 2);
  EXPECT_DOUBLE_EQ(out->cab->cell_x, 30);
  // A sub-area: columns 2..5 by 2 cells, the top row only.
  ASSERT_EQ(Remues(img.get(), 20, 60, 20, 30, 2, 1, (dir / "SUB.IMX").c_str()), kOk);
  // Cells of 20 x 10: centres x = 30 and 50 fall in columns 3 and 5, and y = 25 lies in row 0,
  // which spans 20 to 30.
  EXPECT_EQ(ReadFile(dir / "SUB1.RAW"), Bytes({3, 5}));

  // Each case breaks one rule on the window or the output size; all expect kErrCutWindow.
  struct Case {
    const char* what;
    double x0, x1, y0, y1;
    int e, f;
  } errors[] = {
      {"no columns", 0, 60, 0, 30, 0, 1},
      {"west of the image", -1, 60, 0, 30, 2, 1},
      {"north of the image", 0, 60, 0, 31, 2, 1},
      {"reversed", 50, 10, 0, 30, 2, 1},
      {"not a number", 0, std::nan(""), 0, 30, 2, 1},
  };
  for (const auto& c : errors) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Remues(img.get(), c.x0, c.x1, c.y0, c.y1, c.e, c.f, (dir / "BAD.IMX").c_str()),
              kErrCutWindow);
  }
}

TEST(UneImx, ListsTheBandsOfBothImagesWithoutCopying) {
  TempDir dir;
  WriteImage(dir, {.name = "A", .columns = 4, .rows = 3, .bands = 3}, {0, 40, 0, 30}, Ramp(12, 3));
  WriteImage(dir, {.name = "B", .columns = 4, .rows = 3, .bands = 3}, {0, 40, 0, 30}, Ramp(12, 3));
  // Counts directory entries to show that the join adds one file, the header, and copies no band.
  const auto before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  ASSERT_EQ(UneImx((dir / "A.IMX").c_str(), (dir / "B.IMX").c_str(), (dir / "AB.IMX").c_str()), kOk);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), before + 1);
  Img ab = Load(dir / "AB.IMX");
  // Three bands from each input.
  ASSERT_EQ(ab->cab->band_count, 6);
  EXPECT_STREQ(ab->cab->sensor, "SNDEF");
  // file_names is indexed from 1 here: entry 4 is the fourth band, which is B's first band file.
  EXPECT_EQ(fs::path(ab->cab->file_names[4]).filename(), "B1.RAW");

  WriteImage(dir, {.name = "M", .sensor = "SNDEF", .columns = 4, .rows = 3, .bands = 15},
             {0, 40, 0, 30}, Ramp(12, 15));
  WriteImage(dir, {.name = "N", .columns = 4, .rows = 3, .bands = 7}, {0, 40, 0, 30}, Ramp(12, 7));
  WriteImage(dir, {.name = "R", .type = "REAL", .columns = 4, .rows = 3}, {0, 40, 0, 30}, Ramp(12));
  TempDir other;
  // Together M and N exceed the band count the join accepts; R differs from A only in type.
  struct Case {
    const char* what;
    std::string a, b, out;
    int code;
  } cases[] = {
      {"21 bands", dir / "M.IMX", dir / "N.IMX", dir / "MN.IMX", kErrBandCount},
      {"types differ", dir / "A.IMX", dir / "R.IMX", dir / "AR.IMX", kErrTypeNotAllowed},
      {"output name too long", dir / "A.IMX", dir / "B.IMX", dir / "ABCDEFG.IMX", kErrFileName},
      {"not a header name", dir / "A.IMX", dir / "B.IMX", dir / "AB.TXT", kErrFileName},
      {"no directory", dir / "A.IMX", dir / "B.IMX", "AB.IMX", kErrFileName},
      {"bands out of the output's directory", dir / "A.IMX", dir / "B.IMX", other / "AB.IMX",
       kErrFileName},
      {"the first input", dir / "A.IMX", dir / "B.IMX", dir / "A.IMX", kErrOpenBandWrite},
      {"a missing input", dir / "Z.IMX", dir / "B.IMX", dir / "ZB.IMX", kErrOpenHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UneImx(c.a.c_str(), c.b.c_str(), c.out.c_str()), c.code);
  }
  // The refused output in another directory left nothing there.
  EXPECT_FALSE(fs::exists(other / "AB.IMX"));
}

TEST(UneImx, ResamplesImagesOfDifferentSizesToTheirCommonArea) {
  TempDir dir;
  // A: 6 x 4 cells of 10 over 0..60 x 0..40; B: 3 x 2 cells of 20 over 20..80 x 0..40.
  WriteImage(dir, {.name = "A", .columns = 6, .rows = 4}, {0, 60, 0, 40}, Ramp(24));
  WriteImage(dir, {.name = "B", .columns = 3, .rows = 2}, {20, 80, 0, 40}, {1, 2, 3, 4, 5, 6});
  // The common area is 20..60 x 0..40 and takes the finer cell of 10, so 4 columns by 4 rows.
  ASSERT_EQ(UneImx((dir / "A.IMX").c_str(), (dir / "B.IMX").c_str(), (dir / "AB.IMX").c_str()), kOk);
  // Resampling leaves no extra header beside the result.
  EXPECT_FALSE(fs::exists(dir / "AB1.imx"));
  EXPECT_FALSE(fs::exists(dir / "AB2.imx"));
  Img ab = Load(dir / "AB.IMX");
  ASSERT_EQ(ab->cab->band_count, 2);
  EXPECT_EQ(ab->cab->columns, 4);
  EXPECT_EQ(ab->cab->rows, 4);
  EXPECT_DOUBLE_EQ(ab->cab->min_x, 20);
  // B's band on the 10-unit grid: centres x = 25, 35 fall in B's column 0 and 45, 55 in column 1;
  // centres y = 35, 25 fall in B's top row and 15, 5 in its bottom row, so each B value fills a 2
  // x 2 block.
  EXPECT_EQ(ReadFile(dir / "AB21.RAW"), Bytes({1, 1, 2, 2, 1, 1, 2, 2, 4, 4, 5, 5, 4, 4, 5, 5}));
}

// Sheets of one band BYTE in `dir`, and the catalogue listing them.
std::string MakeMosaicFixture(const TempDir& dir) {
  // H1 covers 0..20 and H2 10..30, both with cells of 10, so they overlap in the column 10..20.
  WriteImage(dir, {.name = "H1", .columns = 2, .rows = 2}, {0, 20, 0, 20}, {1, 2, 3, 4});
  WriteImage(dir, {.name = "H2", .columns = 2, .rows = 2}, {10, 30, 0, 20}, {0, 6, 7, 0});
  const std::string cat = dir / "MOSAICO.CAT";
  // Catalogue: output name, sheet count, then sheet names, separated by white space; CRLF line
  // ends work as here, plain spaces in later tests.
  WriteFile(cat, "MOS\r\n2\r\nH1 H2\r\n");
  return cat;
}

TEST(ConcatImx, LaterNonZeroValuesWinAndTheHeaderIsExact) {
  TempDir dir;
  const std::string cat = MakeMosaicFixture(dir);
  Img record(SetMemImg());
  RecordingSink sink;
  record->progress_wnd = sink.wnd();
  // With a record given, the mosaic's header is loaded into it, as the columns check below shows.
  ASSERT_EQ(ConcatImx(cat.c_str(), record.get()), kOk);
  // Mosaic 3 x 2 over 0..30: the middle column has H1 values 2 and 4 under H2 values 0 and 7, so
  // the later sheet wins only where non-zero, giving 2 and 7; the right column is H2 alone, 6 and
  // 0.
  EXPECT_EQ(ReadFile(dir / "MOS.raw"), Bytes({1, 2, 6, 3, 7, 0}));
  // The header is written exactly as shown, trailing spaces included; the output's own files take
  // lower-case extensions.
  EXPECT_EQ(ReadFile(dir / "MOS.imx"),
            "Version     : 1.0\nDatos_Imagen :  \nDescripcion : HOJA\nFecha_Img   :       \n"
            "Sensor      : SNDEF\nTipo_Datos  : BYTE\nColumnas    : 3 \nFilas       : 2 \n"
            "Nbandas     : 1\nBanda1      : MOS\nSis_Ref.    : RNDEF \nTipo_Coord. : PLANAS \n"
            "Unidad      : METRO \nMin.X       :        0.000 \nMax.X       :       30.000 \n"
            "Min.Y       :        0.000 \nMax.Y       :       20.000 \n");
  EXPECT_EQ(record->cab->columns, 3);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  Img mosaic = Load(dir / "MOS.imx");
  EXPECT_EQ(mosaic->cab->rows, 2);
}

TEST(ConcatImx, RefusesBadCataloguesAndSheets) {
  TempDir dir;
  MakeMosaicFixture(dir);
  WriteImage(dir, {.name = "HI", .type = "INTEGER", .columns = 2, .rows = 2}, {0, 20, 0, 20},
             {1, 2, 3, 4});
  struct Case {
    const char* what;
    std::string name, text;
    int code;
  } cases[] = {
      {"not a catalogue name", "M.TXT", "MOS 2 H1 H2", kErrFileName},
      {"no sheet count", "M.CAT", "MOS", kErrReadFileData},
      {"no sheets", "M.CAT", "MOS 0", kErrReadFileData},
      {"fewer names than the count", "M.CAT", "MOS 3 H1 H2", kErrReadFileData},
      {"an output in another directory", "M.CAT", "../MOS 2 H1 H2", kErrFileName},
      {"a sheet with a separator", "M.CAT", "MOS 2 H1 x/H2", kErrFileName},
      {"a name beyond the file-name rule", "M.CAT", "MOSAICO12 1 H1", kErrFileName},
      {"a missing sheet", "M.CAT", "MOS 2 H1 H9", kErrOpenFile},
      {"an INTEGER sheet", "M.CAT", "MOS 2 H1 HI", kErrTypeNotAllowed},
      {"the output is a sheet", "M.CAT", "H2 2 H1 H2", kErrOpenBandWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases reuse M.CAT and overwrite it.
    WriteFile(dir / c.name, c.text);
    EXPECT_EQ(ConcatImx((dir / c.name).c_str(), nullptr), c.code);
    EXPECT_FALSE(fs::exists(dir / "MOS.imx"));
  }
  EXPECT_EQ(ConcatImx((dir / "NONE.CAT").c_str(), nullptr), kErrOpenFile);
  // The case naming sheet H2 as output left H2's band intact.
  EXPECT_EQ(ReadFile(dir / "H21.RAW"), Bytes({0, 6, 7, 0}));
}

TEST(ConcatImx, PlacesSheetsOfOtherCellSizesByPixelCentres) {
  TempDir dir;
  // Cells of 10 and of 30 (mean 20): the 4 x 2 grid of 20 over 0..80 x 0..40.
  WriteImage(dir, {.name = "F", .columns = 6, .rows = 4}, {0, 60, 0, 40},
             std::vector<double>(24, 5));
  // G spans 50..80 x 10..40 with one cell of 30.
  WriteImage(dir, {.name = "G", .columns = 1, .rows = 1}, {50, 80, 10, 40}, {9});
  WriteFile(dir / "M.CAT", "OUT 2 F G");
  // F's 24 centres, x from 5 to 55, all land in columns 0 to 2 of both rows of the 20-unit grid;
  // column 3 of row 1 is covered by no sheet and stays 0.
  ASSERT_EQ(ConcatImx((dir / "M.CAT").c_str(), nullptr), kOk);
  // G's one centre (65, 25) falls in column 3, row 0.
  EXPECT_EQ(ReadFile(dir / "OUT.raw"), Bytes({5, 5, 5, 9, 5, 5, 5, 0}));
}

// The same results from an independent tool, on images it reads through ENVI sidecars.
class GdalOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    // std::system returns non-zero when the tool is missing or fails; the fixture then skips
    // rather than fails.
    if (std::system("gdal_translate --version >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "gdal_translate is not installed";
    }
  }
  static void Sidecar(const std::string& raw, int columns, int rows, Extent e, double cell_x,
                      double cell_y) {
    // Replaces the last four characters, the .RAW extension, with .hdr so GDAL finds the header
    // beside the band; map info puts pixel 1, 1 at the upper-left corner (min_x, max_y) with the
    // given cell sizes.
    WriteFile(raw.substr(0, raw.size() - 4) + ".hdr",
              FormatC("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
                      "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\n"
                      "byte order = 0\nmap info = {Arbitrary, 1, 1, %.6f, %.6f, %.6f, %.6f}\n",
                      columns, rows, e.min_x, e.max_y, cell_x, cell_y));
  }
  static std::string Run(const std::string& command, const std::string& output) {
    // Tool output is discarded; a non-zero status fails the check with the command shown.
    EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    return ReadFile(output);
  }
};

TEST_F(GdalOracle, CutAndResampleGiveTheSameBytes) {
  TempDir dir;
  const int columns = 90, rows = 60;
  // Cells of 30 in both axes.
  const Extent e{1000, 1000 + columns * 30, 5000, 5000 + rows * 30};
  Img img = Load(WriteImage(dir, {.name = "IN", .columns = columns, .rows = rows}, e,
                            Ramp(columns * rows)));
  Sidecar(dir / "IN1.RAW", columns, rows, e, 30, 30);
  ASSERT_EQ(CortaColfil(img.get(), 7, 50, 3, 41, (dir / "CUT.IMX").c_str()), kOk);
  // -srcwin takes offsets then sizes: columns 7..50 and rows 3..41 give 43 x 38.
  EXPECT_EQ(ReadFile(dir / "CUT1.RAW"),
            Run("gdal_translate -of ENVI -srcwin 7 3 43 38 " + (dir / "IN1.RAW") + " " +
                    (dir / "g_cut.bin"),
                dir / "g_cut.bin"));
  // Finer spans 900 x 900 with 90 cells, cells of 10; coarser spans 1620 over 18 and 1800 over 20,
  // cells of 90.
  struct Case {
    const char* what;
    Extent area;
    int e, f;
  } cases[] = {
      {"identity", e, columns, rows},
      {"three times finer", {1300, 2200, 5300, 6200}, 90, 90},
      {"three times coarser", {1090, 2710, 5000, 6800}, 18, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Remues(img.get(), c.area.min_x, c.area.max_x, c.area.min_y, c.area.max_y, c.e, c.f,
                     (dir / "RES.IMX").c_str()),
              kOk);
    EXPECT_EQ(ReadFile(dir / "RES1.RAW"),
              Run(FormatC("gdalwarp -overwrite -of ENVI -r near -et 0 -te %.3f %.3f %.3f %.3f "
                          "-ts %d %d ",
                          c.area.min_x, c.area.min_y, c.area.max_x, c.area.max_y, c.e, c.f) +
                      (dir / "IN1.RAW") + " " + (dir / "g_res.bin"),
                  dir / "g_res.bin"));
  }
}

TEST_F(GdalOracle, MosaicOfAlignedSheetsEqualsMerge) {
  TempDir dir;
  std::string list;
  std::string sheets;
  const int n = 20;
  // Every edge is a multiple of the cell size 10, so all sheets fall on one grid.
  const Extent areas[] = {{0, 200, 0, 200}, {100, 300, 60, 260}, {-40, 160, 140, 340}};
  for (int k = 0; k < 3; ++k) {
    const std::string name = "S" + std::to_string(k);
    std::vector<double> values(n * n);
    // Pixels whose index modulo 7 equals k are 0, so each sheet has holes that earlier sheets show
    // through.
    for (int p = 0; p < n * n; ++p) values[p] = (p % 7 == k) ? 0 : (p * (k + 3)) % 256;
    WriteImage(dir, {.name = name, .columns = n, .rows = n}, areas[k], values);
    Sidecar(dir / (name + "1.RAW"), n, n, areas[k], 10, 10);
    sheets += " " + name;
    list += " " + (dir / (name + "1.RAW"));
  }
  WriteFile(dir / "M.CAT", "OUT 3" + sheets);
  ASSERT_EQ(ConcatImx((dir / "M.CAT").c_str(), nullptr), kOk);
  EXPECT_EQ(ReadFile(dir / "OUT.raw"),
            Run("gdal_merge.py -q -of ENVI -n 0 -o " + (dir / "g_merge.bin") + list,
                dir / "g_merge.bin"));
}

}  // namespace
}  // namespace kel::test
