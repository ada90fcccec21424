/*
 * Checks CorrigeImg, CorrigeLineImg and CorrigeLineImgRelief against images built on disk. It
 * compares exact headers and band bytes for identity, widened, scaled and rotated fits, and
 * matches a large two-band quadratic fit pixel by pixel against a plain reference, along with its
 * progress messages. Refusals must leave the directory and the loaded record as they were, VOID
 * bands must stay VOID, and relief correction is checked at control points. Images are written
 * with WriteImage and read back with ReadFile or Load, so every assertion compares files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kel/nearest.h"
#include "kel/warp.h"
#include "warp_fixtures.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// A degree-1 fit in which every point maps to itself, with residuals res_x and res_y. MakeFit
// takes the back mapping (output to input) first and the forward mapping second, as the scaling
// test shows.
Fit Identity(double res_x = 0, double res_y = 0) {
  return MakeFit(1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, res_x, res_y);
}

// Deterministic values in 1..modulus, so the default fits a byte: k 13 gives (91 + 1) % 251 + 1 =
// 93.
std::vector<double> Ramp(std::size_t n, int modulus = 251) {
  std::vector<double> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<double>((k * 7 + k / 13) % modulus + 1);
  return v;
}

// An identity fit must reproduce band 1 byte for byte and write exactly the header text below,
// while the source record and its header file stay unchanged.
TEST(CorrigeImg, IdentityFitGivesTheSameImageAndHeader) {
  TempDir dir;
  const Shape s{.columns = 100, .rows = 50, .min_x = 1000, .max_x = 2000, .min_y = 5000,
                .max_y = 5500};
  const auto values = Ramp(100 * 50);
  Img img = Load(WriteImage(dir, s, values));
  const std::string before = ReadFile(dir / "IN.IMX");
  const std::string description = img->cab->description;
  Fit fit = Identity();
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "OUT.IMX"),
            "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : IMAGEN_CORREGIDA. \n"
            "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \nTipo_Datos  : BYTE \n"
            "Columnas    : 100 \nFilas       : 50 \nNbandas     : 1 \nBanda1      : OUT1\n"
            "Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
            "Min.X       :     1000.000 \nMax.X       :     2000.000 \n"
            "Min.Y       :     5000.000 \nMax.Y       :     5500.000 \n");
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
  // The loaded record and its header file are as they were.
  EXPECT_EQ(img->cab->columns, 100);
  EXPECT_EQ(img->cab->description, description);
  EXPECT_EQ(ReadFile(dir / "IN.IMX"), before);
}

TEST(CorrigeImg, ResidualsWidenTheFrameWithZeroBorders) {
  TempDir dir;
  const Shape s{.columns = 100, .rows = 50, .min_x = 1000, .max_x = 2000, .min_y = 5000,
                .max_y = 5500};
  const auto values = Ramp(100 * 50);
  Img img = Load(WriteImage(dir, s, values));
  Fit fit = Identity(20, 20);  // two input cells
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  // Residuals of 20 with cells of 10 add two cells on each side: 100 + 4 columns, 50 + 4 rows,
  // min_x 1000 - 20 = 980 and max_y 5500 + 20 = 5520.
  ASSERT_EQ(out->cab->columns, 104);
  ASSERT_EQ(out->cab->rows, 54);
  EXPECT_DOUBLE_EQ(out->cab->min_x, 980);
  EXPECT_DOUBLE_EQ(out->cab->max_y, 5520);
  const std::string raw = ReadFile(dir / "OUT1.RAW");
  for (int r = 0; r < 54; ++r) {
    for (int c = 0; c < 104; ++c) {
      const int got = static_cast<unsigned char>(raw[static_cast<std::size_t>(r * 104 + c)]);
      // The two-cell frame is 0; inside it, output (r, c) is input (r - 2, c - 2).
      const bool border = c < 2 || c >= 102 || r < 2 || r >= 52;
      const int want = border ? 0 : static_cast<int>(values[(r - 2) * 100 + (c - 2)]);
      ASSERT_EQ(got, want) << "row " << r << " column " << c;
    }
  }
}

TEST(CorrigeImg, ScalingKeepsPixelsAndMapsTheExtent) {
  // Catches a lost coefficient scale and swapped direction pairs: X = 2x + 100, Y = 2y + 200.
  TempDir dir;
  const Shape s{.columns = 4, .rows = 3, .min_x = 0, .max_x = 4, .min_y = 0, .max_y = 3};
  Img img = Load(WriteImage(dir, s, Ramp(12)));
  // The back lists x = -50 + 0.5X and y = -100 + 0.5Y invert the forward X = 2x + 100 and Y = 2y +
  // 200.
  Fit fit = MakeFit(1, {-50, 0.5, 0}, {-100, 0, 0.5}, {100, 2, 0}, {200, 0, 2});
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 4);
  EXPECT_EQ(out->cab->rows, 3);
  // The extent 0..4 x 0..3 maps to 100..108 x 200..206: cells of 2 and the same pixel count.
  EXPECT_DOUBLE_EQ(out->cab->min_x, 100);
  EXPECT_DOUBLE_EQ(out->cab->max_x, 108);
  EXPECT_DOUBLE_EQ(out->cab->min_y, 200);
  EXPECT_DOUBLE_EQ(out->cab->max_y, 206);
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
}

TEST(CorrigeImg, QuarterTurnKeepsEveryRow) {
  TempDir dir;
  const Shape s{.columns = 3, .rows = 2, .min_x = 0, .max_x = 3, .min_y = 0, .max_y = 2};
  Img img = Load(WriteImage(dir, s, {1, 2, 3, 4, 5, 6}));
  // X = -y, Y = x, and back x = Y, y = -X.
  Fit fit = MakeFit(1, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}, {0, 1, 0});
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  EXPECT_EQ(out->cab->columns, 2);
  EXPECT_EQ(out->cab->rows, 3);
  // The raw input rows, top first, are 1 2 3 and 4 5 6. The output's top row has the largest Y =
  // x, which is the input's third column, and X = -y rises as y falls, so it reads 3 then 6. The
  // next rows are 2 5 and 1 4.
  EXPECT_EQ(ByteValues(ReadFile(dir / "OUT1.RAW")), (std::vector<int>{3, 6, 2, 5, 1, 4}));
}

// The straightforward definition, pixel by pixel, for comparison.
std::string Reference(const ImgRecord& img, const FitRecord& fit, const CabRecord& out, int band,
                      const std::string& raw) {
  const CabRecord& in = *img.cab;
  // Uses the X cell width for rows too; the test that calls it has square output cells.
  const double w = (out.max_x - out.min_x) / out.columns;
  std::string bytes;
  for (int r = 0; r < out.rows; ++r) {
    for (int c = 0; c < out.columns; ++c) {
      const double x = out.min_x + (c + 0.5) * w, y = out.min_y + (out.rows - r - 0.5) * w;
      const double xi = EvalFit(fit.CoefA, fit.Grado, x, y), yi = EvalFit(fit.CoefB, fit.Grado, x, y);
      // A plain floor of the offset in cells picks the input pixel; anything out of range gives 0.
      const double col = std::floor((xi - in.min_x) / in.cell_x);
      const double row = std::floor((yi - in.min_y) / in.cell_y);
      if (col >= 0 && col < in.columns && row >= 0 && row < in.rows) {
        // Input rows are stored top first, hence the flip.
        bytes.push_back(raw[static_cast<std::size_t>((in.rows - row - 1) * in.columns + col)]);
      } else {
        bytes.push_back(0);
      }
    }
  }
  (void)band;
  return bytes;
}

// A 1800 x 1500 two-band image passed through a degree-2 fit must match Reference in both bands.
// Its percentages must rise strictly from 0 to 100, with one start message and one end message.
TEST(CorrigeImg, LargeTwoBandImageMatchesThePlainDefinitionWithSteadyProgress) {
  TempDir dir;
  const Shape s{.columns = 1800, .rows = 1500, .bands = 2, .min_x = 0, .max_x = 1800,
                .min_y = 0, .max_y = 1500};
  // A rotation whose frame is -900..1440 x 0..2280 in unit cells (so that the header's
  // rounded extent is the grid), with a quadratic term in the back-mapping.
  std::vector<double> values = Ramp(1800 * 1500);
  // Modulus 199 makes band 2 differ from band 1, so a mix-up of bands would show.
  const std::vector<double> second = Ramp(1800 * 1500, 199);
  values.insert(values.end(), second.begin(), second.end());
  Img img = Load(WriteImage(dir, s, values));
  Fit fit = MakeFit(2, {0, 0.8, 0.6, 1e-6, 0, 0}, {0, -0.6, 0.8, 0, 0, -2e-6},
                    {0, 0.8, -0.6, 0, 0, 0}, {0, 0.6, 0.8, 0, 0, 0});
  RecordingSink sink;
  img->progress_wnd = sink.wnd();
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  // -900..1440 is 2340 unit cells, and 0..2280 is 2280.
  EXPECT_EQ(out->cab->columns, 2340);
  EXPECT_EQ(out->cab->rows, 2280);
  for (int b = 1; b <= 2; ++b) {
    const std::string want = Reference(*img, *fit, *out->cab, b,
                                       ReadFile(dir / ("IN" + std::to_string(b) + ".RAW")));
    EXPECT_TRUE(ReadFile(dir / ("OUT" + std::to_string(b) + ".RAW")) == want) << "band " << b;
  }
  std::vector<intptr_t> percents;
  for (const auto& [message, value] : sink.messages) {
    if (message == kMsgProgress) percents.push_back(value);
  }
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  for (std::size_t k = 1; k < percents.size(); ++k) EXPECT_GT(percents[k], percents[k - 1]);
  EXPECT_EQ(sink.CountOf(kMsgStart), 1);
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
}

// An INTEGER image, 6 x 4 with two bands; after every refusal only the input files may remain.
TEST(CorrigeImg, RefusalsLeaveNothingBehind) {
  TempDir dir;
  const Shape s{.type = "INTEGER", .columns = 6, .rows = 4, .bands = 2, .min_x = 0, .max_x = 6,
                .min_y = 0, .max_y = 4};
  Img img = Load(WriteImage(dir, s, Ramp(48)));
  const std::string header = ReadFile(dir / "IN.IMX"), band = ReadFile(dir / "IN1.RAW");
  Fit fit = Identity();
  // The output header is the input, or its bands would be the input's band files.
  EXPECT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "IN.IMX").c_str()), kErrOpenBandWrite);
  // The lower-case name is refused as well.
  EXPECT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "in.imx").c_str()), kErrOpenBandWrite);
  EXPECT_EQ(ReadFile(dir / "IN.IMX"), header);
  EXPECT_EQ(ReadFile(dir / "IN1.RAW"), band);
  // A fit that collapses the image: no cell size.
  Fit flat = MakeFit(1, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(CorrigeImg(img.get(), flat.get(), (dir / "OUT.IMX").c_str()), kErrOverflow);
  // A NaN coefficient is refused with the same code.
  Fit wild = MakeFit(1, {0, 1, 0}, {0, 0, 1}, {0, NAN, 0}, {0, 0, 1});
  EXPECT_EQ(CorrigeImg(img.get(), wild.get(), (dir / "OUT.IMX").c_str()), kErrOverflow);
  // Cancelar at the first percentage.
  RecordingSink sink;
  sink.stop_at_progress = 0;
  img->progress_wnd = sink.wnd();
  EXPECT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kErrInterrupted);
  // Even a cancelled run sends its end message, exactly once.
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  // Detaches the sink before the next call.
  img->progress_wnd = nullptr;
  // A header the writer refuses (a bad unit from the fit): nothing written, record intact.
  Fit bad_unit = MakeFit(1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, 0, 0, 4, "UTM30N",
                         "PLANAS", "LEGUA");
  // Any nonzero code will do; the assertions after it check that the record's unit and size are
  // unchanged.
  EXPECT_NE(CorrigeImg(img.get(), bad_unit.get(), (dir / "OUT.IMX").c_str()), kOk);
  EXPECT_STREQ(img->cab->unit, "METRO");
  EXPECT_EQ(img->cab->columns, 6);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only the input header and its two bands, sorted by name.
  EXPECT_EQ(names, (std::vector<std::string>{"IN.IMX", "IN1.RAW", "IN2.RAW"}));
}

// Two parts. First, an output whose band names coincide with another image's bands is refused.
// Then band 2 is marked VOID and its file removed; it must stay VOID in the output, and no
// OUT2.RAW may be written.
TEST(CorrigeImg, VoidBandStaysVoid) {
  TempDir dir;
  const Shape s{.columns = 4, .rows = 3, .bands = 2, .min_x = 0, .max_x = 4, .min_y = 0,
                .max_y = 3};
  WriteImage(dir, s, Ramp(24));
  // Another image's band files are the output's: refused, untouched.
  WriteFile(dir / "SRC.IMX", HeaderOf(s, {"IN1", "IN2"}));
  {
    Img other = Load(dir / "SRC.IMX");
    Fit fit = Identity();
    // SRC.IMX lists IN1 and IN2 as its bands, and IN.IMX as the output would name those same files
    // as its own bands.
    EXPECT_EQ(CorrigeImg(other.get(), fit.get(), (dir / "IN.IMX").c_str()), kErrOpenBandWrite);
    EXPECT_EQ(ReadFile(dir / "IN.IMX"), HeaderOf(s));
  }
  WriteFile(dir / "IN.IMX", HeaderOf(s, {"IN1", "VOID"}));
  // Band 2 now has no file at all.
  fs::remove(dir / "IN2.RAW");
  Img img = Load(dir / "IN.IMX");
  Fit fit = Identity();
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "OUT.IMX").c_str()), kOk);
  EXPECT_NE(ReadFile(dir / "OUT.IMX").find("Banda2      : VOID\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "IN1.RAW"));
  EXPECT_FALSE(fs::exists(dir / "OUT2.RAW"));
  Img out = Load(dir / "OUT.IMX");
  // The reloaded output marks band 2 VOID.
  EXPECT_EQ(out->void_band[2], 1);
}

// A REAL model of `columns` x `rows` cells over the given extent.
std::string WriteModel(const TempDir& dir, const std::string& name, const std::string& type,
                       int columns, int rows, double min_x, double max_x, double min_y,
                       double max_y, const std::vector<double>& values) {
  const Shape m{.name = name, .type = type, .columns = columns, .rows = rows, .min_x = min_x,
                .max_x = max_x, .min_y = min_y, .max_y = max_y};
  return WriteImage(dir, m, values);
}

// A degree-1 rotation fit. With the model void, or with all heights 0, CorrigeLineImg must give
// exactly CorrigeImg's band. After that, a wrong model type, a zero flight height, a missing model
// and the model as output are all refused.
TEST(CorrigeLineImg, WithoutReliefItIsThePlainRectification) {
  TempDir dir;
  const Shape s{.columns = 20, .rows = 10, .min_x = 0, .max_x = 20, .min_y = 0, .max_y = 10};
  Img img = Load(WriteImage(dir, s, Ramp(200)));
  Fit fit = MakeFit(1, {30, 0.98, 0.17}, {-25, -0.18, 0.99}, {0, 0.98, -0.17}, {30, 0.17, 0.98});
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "PLAIN.IMX").c_str()), kOk);
  const std::string plain = ReadFile(dir / "PLAIN1.RAW");
  // 40 x 40 cells over -20..40 on both axes, with every height 0.
  const std::string flat =
      WriteModel(dir, "FLAT", "REAL", 40, 40, -20, 40, -20, 40, std::vector<double>(1600, 0.0));
  std::string dem_path = "void";
  ASSERT_EQ(CorrigeLineImg(img.get(), dem_path.c_str(), 20, 3000, fit.get(),
                           (dir / "V.IMX").c_str()),
            kOk);
  // The model name passed in is left unchanged.
  EXPECT_EQ(dem_path, "void");
  EXPECT_EQ(ReadFile(dir / "V1.RAW"), plain);
  ASSERT_EQ(CorrigeLineImg(img.get(), flat.c_str(), 20, 3000, fit.get(), (dir / "Z.IMX").c_str()),
            kOk);
  EXPECT_EQ(ReadFile(dir / "Z1.RAW"), plain);

  const std::string integer =
      WriteModel(dir, "INTM", "INTEGER", 4, 4, 0, 40, 0, 40, std::vector<double>(16, 0.0));
  EXPECT_EQ(CorrigeLineImg(img.get(), integer.c_str(), 20, 3000, fit.get(),
                           (dir / "E.IMX").c_str()),
            kErrIncorrectInitialType);
  // A flight height of 0 is out of range.
  EXPECT_EQ(CorrigeLineImg(img.get(), "void", 20, 0, fit.get(), (dir / "E.IMX").c_str()),
            kErrRange);
  EXPECT_EQ(CorrigeLineImg(img.get(), (dir / "NONE.IMX").c_str(), 20, 3000, fit.get(),
                           (dir / "E.IMX").c_str()),
            kErrOpenHeader);
  // None of the refused runs created E.IMX.
  EXPECT_FALSE(fs::exists(dir / "E.IMX"));
  // The model cannot be the output.
  EXPECT_EQ(CorrigeLineImg(img.get(), flat.c_str(), 20, 3000, fit.get(), flat.c_str()),
            kErrOpenBandWrite);
}

TEST(CorrigeLineImg, EachControlPointSamplesItsMeasuredPosition) {
  // A line scanner 3000 m above a reference of 100 m, looking 20 degrees off nadir: a point
  // of height h measured at (col, row) is fitted at col + (60 - col) h / 3000 and
  // row + tan(20) h / 10 (10 m per row); flat ground maps initial (u, v) to
  // (1000 + 10 u, 5000 + 10 v).
  TempDir dir;
  const int columns = 60, rows = 40;
  const double flight = 3000, reference = 100, row_scale = 10, angle = 20;
  std::vector<double> values(columns * rows);
  for (int r = 0; r < rows; ++r) {
    // Each pixel encodes its column and its row counted from the bottom as c * 100 + (rows - 1 -
    // r); column 5 in the bottom row holds 500.
    for (int c = 0; c < columns; ++c) values[r * columns + c] = c * 100 + (rows - 1 - r);
  }
  const Shape s{.type = "INTEGER", .columns = columns, .rows = rows, .min_x = 0,
                .max_x = columns, .min_y = 0, .max_y = rows};
  Img img = Load(WriteImage(dir, s, values));
  std::vector<double> heights(columns * rows);
  auto height_at = [](int i, int j) { return 40.0 + 7 * i + 5 * j; };  // i east, j north
  for (int r = 0; r < rows; ++r) {
    // Model rows are stored top first, so j = rows - 1 - r; each stored height is reference plus
    // height_at(i, j).
    for (int c = 0; c < columns; ++c) heights[r * columns + c] = reference + height_at(c, rows - 1 - r);
  }
  // The model covers the flat-ground frame 1000..1600 x 5000..5400, one 10 m cell per pixel.
  const std::string dem = WriteModel(dir, "DEM", "REAL", columns, rows, 1000, 1600, 5000, 5400, heights);

  const double t = std::tan(angle * 0.017453233333333335);
  struct Point { double col, row; int i, j; };
  std::vector<Point> points;
  for (int j = 2; j < rows; j += 3) {
    for (int i = 1; i < columns; i += 4) {
      // The point at the centre of model cell (i, j), and where the scanner saw it.
      const double h = height_at(i, j), u = i + 0.5, v = j + 0.5;
      // Inverts u = col + (columns - col) h / flight. For i 1 and j 2, h is 57 and u is 1.5, so
      // col = (1.5 - 1.14) / 0.981 ≈ 0.367.
      const double col = (u - columns * h / flight) / (1 - h / flight);
      const double row = v - t * h / row_scale;
      const double fc = col - std::floor(col), fr = row - std::floor(row);
      // Drops points whose seen position is negative or within 0.05 of a cell edge, so rounding
      // cannot change the sampled pixel.
      if (col < 0 || row < 0 || fc < 0.05 || fc > 0.95 || fr < 0.05 || fr > 0.95) continue;
      points.push_back({col, row, i, j});
    }
  }
  ASSERT_GE(points.size(), 20u);
  Fit fit(SetMemFit());
  const int n = static_cast<int>(points.size());
  fit->NumPun = n;
  fit->Grado = 1;
  for (double** a : {&fit->XFin, &fit->YFin, &fit->XIni, &fit->YIni, &fit->ResX, &fit->ResY}) {
    *a = static_cast<double*>(std::malloc(sizeof(double) * n));
  }
  fit->Id = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * n));
  for (int k = 0; k < n; ++k) {
    const Point& p = points[static_cast<std::size_t>(k)];
    const double h = height_at(p.i, p.j);
    fit->Id[k] = static_cast<uint32_t>(k + 1);
    // XIni and YIni are flat-ground positions: the measured position plus the relief displacement.
    // XFin and YFin map these to 10 m cells starting at (1000, 5000).
    fit->XIni[k] = p.col + (columns - p.col) * h / flight;
    fit->YIni[k] = p.row + t * h / row_scale;
    fit->XFin[k] = 1000 + 10 * fit->XIni[k];
    fit->YFin[k] = 5000 + 10 * fit->YIni[k];
  }
  std::strcpy(fit->SisRef, "UTM30N");
  std::strcpy(fit->TipoCoor, "PLANAS");
  std::strcpy(fit->Unidad, "METRO");
  ASSERT_EQ(CalcFit(fit.get()), kOk);

  // The relief run and a plain CorrigeImg run with the same fit give two outputs to compare.
  ASSERT_EQ(CorrigeLineImgRelief(img.get(), dem.c_str(), static_cast<float>(angle),
                                 static_cast<float>(flight), reference, row_scale, fit.get(),
                                 (dir / "OUT.IMX").c_str()),
            kOk);
  ASSERT_EQ(CorrigeImg(img.get(), fit.get(), (dir / "FLAT.IMX").c_str()), kOk);
  Img out = Load(dir / "OUT.IMX");
  ASSERT_EQ(out->cab->columns, columns);
  ASSERT_EQ(out->cab->rows, rows);
  const std::string raw = ReadFile(dir / "OUT1.RAW"), flat = ReadFile(dir / "FLAT1.RAW");
  int moved = 0;
  for (const Point& p : points) {
    // The output cell of model cell (i, j), with rows top first and 2 bytes per INTEGER pixel.
    const std::size_t k = static_cast<std::size_t>((rows - 1 - p.j) * columns + p.i);
    // The value that the measured pixel holds under the encoding above.
    const int want = static_cast<int>(std::floor(p.col)) * 100 + static_cast<int>(std::floor(p.row));
    int16_t got, plain;
    std::memcpy(&got, raw.data() + 2 * k, 2);
    std::memcpy(&plain, flat.data() + 2 * k, 2);
    EXPECT_EQ(got, want) << "point at cell " << p.i << ", " << p.j;
    // Counts the points that the plain rectification misses.
    moved += plain != want;
  }
  EXPECT_GT(moved, n / 2);  // without the relief most points would sample elsewhere

  // Terrain at or above the flight height has no pixel.
  const std::string high = WriteModel(dir, "HIGH", "REAL", columns, rows, 1000, 1600, 5000, 5400,
                                      std::vector<double>(columns * rows, reference + flight));
  ASSERT_EQ(CorrigeLineImgRelief(img.get(), high.c_str(), 20, 3000, reference, row_scale,
                                 fit.get(), (dir / "H.IMX").c_str()),
            kOk);
  // Every pixel is 0: rows x columns x 2 zero bytes.
  EXPECT_EQ(ReadFile(dir / "H1.RAW"), std::string(columns * rows * 2, '\0'));
}

}  // namespace
}  // namespace kel::test
