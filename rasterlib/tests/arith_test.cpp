/*
 * Tests of the band arithmetic entry points: the expression grammar and result functions of
 * BandExpression, then CalculaBandas, ConvTip, AritBand, IndVeg and OverlayBand. Each case builds
 * a small image in a TempDir with MakeImage, loads it, runs one entry point into a new header and
 * reads the raw band file back with ByteAt, ShortAt or FloatAt. DirectEvaluator reparses each
 * expression per pixel as an independent reference, and CalculaBandas output must equal it bit for
 * bit. Refusals are checked by their numeric codes and by the absence of any output file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/arith.h"
#include "kel/stream.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;


// Bands A = 2, B = 3, C = 4, D = 0.5, E = 0.
TEST(BandExpression, GrammarValuesAndErrors) {
  // Values of bands A to E; band b, as listed by bands(), reads bands[b - 1].
  const float bands[] = {2, 3, 4, 0.5f, 0};
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* text;
    float value;
  } valid[] = {
      {"A+B^2", 11},         // "^" before "+"
      {"-A", -2},            // 0 - A
      {"2-(-3)", 5},
      {"A-B-C", -5},         // from the left
      {"C^B^A", 4096},       // (4^3)^2
      {"-A^2", 4},           // unary minus binds to its operand: (0 - A)^2
      {"-2^2", 4},           // a negative number: (-2)^2
      {"-(A+B)*2", -10},     // 0 - (A + B), then * 2
      {"+A*B", 6},
      {"a+b", 5},            // either case
      {"(A-B)/(A+B)", -0.2f},
      {"A/B*C", 2.0f / 3.0f * 4.0f},
      {"1.5*D", 0.75f},
      {".5+A", 2.5f},
      {"5.-A", 3},
      {"((A))", 2},
      {"A/E", inf},          // division by zero: the float infinity
      {"10^40", inf},        // beyond float: infinity
  };
  for (const auto& c : valid) {
    SCOPED_TRACE(c.text);
    BandExpression e;
    // The second argument is the image's band count, which limits the letters a text may use.
    ASSERT_EQ(e.Compile(c.text, 5), 0);
    std::vector<float> values;
    // Evaluate takes one value per band in the order e.bands() lists them, not indexed by letter.
    for (int b : e.bands()) values.push_back(bands[b - 1]);
    EXPECT_FLOAT_EQ(e.Evaluate(values.data()), c.value);
  }
  BandExpression nan;
  // One band is used, so one value is enough: 0 / 0 yields NaN rather than a compile or evaluation
  // error.
  ASSERT_EQ(nan.Compile("E/E", 5), 0);
  const float zero = 0;
  EXPECT_TRUE(std::isnan(nan.Evaluate(&zero)));

  // Every malformed text, and "F+A" with five bands, is refused with 80.
  const char* invalid[] = {
      "A",      "5",     "",      "A--B",  "(A",    "A)",    "A+",    "*A",   "A B",
      "1.2.3",  ".",     "..",    "A(B)",  "2A",    "AB",    "D^-1",  "-+A",  "+-A",
      "()",     "A+()",  "T+A",   "A%B",   "A**B",  "-",     "((A)",  "A/-B", "F+A",
  };
  for (const char* text : invalid) {
    SCOPED_TRACE(text);
    BandExpression e;
    EXPECT_EQ(e.Compile(text, 5), 80);
  }
  // Letters stop at S (19), and at the image's band count; texts at 1024 characters.
  BandExpression e;
  // 510 + 1 + 510 + 3 = 1024 characters are accepted; the next text has 512 + 1 + 512 = 1025 and
  // is refused.
  EXPECT_EQ(e.Compile(std::string(510, '(') + "A" + std::string(510, ')') + "+10", 5), 0);  // 1024
  EXPECT_EQ(e.Compile(std::string(512, '(') + "A" + std::string(512, ')'), 5), 80);
  EXPECT_EQ(e.Compile("S+A", 20), 0);
  EXPECT_EQ(e.Compile("D+A", 3), 80);
}

// Function numbers as the cases show them: 1 natural and 2 base-10 logarithm of positive values
// only, other values passing through; 3 exponential; 4 to 6 sine, cosine and tangent of degrees; 0
// unchanged.
TEST(BandExpression, ResultFunctions) {
  const struct {
    int f;
    float in, out;
  } cases[] = {
      {1, std::exp(2.0f), 2.0f}, {1, -3, -3}, {1, 0, 0},  // ln only of positive values
      {2, 1000, 3},              {2, -5, -5},
      {3, 0, 1},                 {3, 1, std::exp(1.0f)},
      {5, 90, 5.3268e-6f},       // cos 90 degrees with pi = 3.141582
      {4, 30, 0.4999977f},       {6, 45, 0.9999963f},
      {0, 7.5f, 7.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.f << " " << c.in);
    // Relative tolerance of 2e-5, plus 1e-9 so an expected 0 can still pass.
    EXPECT_NEAR(ApplyResultFunction(c.f, c.in), c.out, std::fabs(c.out) * 2e-5 + 1e-9);
  }
}

// A straightforward reading of an expression, evaluated again for every pixel straight
// from its text: the reference the compiled program must match byte for byte.
class DirectEvaluator {
 public:
  DirectEvaluator(const std::string& text, const float* bands) : t_(text), bands_(bands) {}
  float Run() { return Expression(); }

 private:
  float Expression() {
    // A leading sign is handed down to the first operand, so "-A^2" evaluates as (0 - A)^2, as the
    // compiled grammar does.
    float sign = 0;
    if (t_[p_] == '-' || t_[p_] == '+') sign = t_[p_++] == '-' ? -1 : 1;
    float v = Term(sign);
    // Sums and differences fold from the left: "A-B-C" is (2 - 3) - 4 = -5.
    while (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) {
      const char op = t_[p_++];
      const float w = Term(0);
      v = op == '+' ? v + w : v - w;
    }
    return v;
  }
  float Term(float sign) {
    float v = Factor(sign);
    while (p_ < t_.size() && (t_[p_] == '*' || t_[p_] == '/')) {
      const char op = t_[p_++];
      const float w = Factor(0);
      v = op == '*' ? v * w : v / w;
    }
    return v;
  }
  float Factor(float sign) {
    float v = Operand(sign);
    // Powers also fold from the left, in double: "C^B^A" is (4^3)^2 = 4096.
    while (p_ < t_.size() && t_[p_] == '^') {
      ++p_;
      v = static_cast<float>(std::pow(static_cast<double>(v), static_cast<double>(Operand(0))));
    }
    return v;
  }
  float Operand(float sign) {
    float v;
    if (t_[p_] == '(') {
      ++p_;
      v = Expression();
      // Only valid texts reach the reference, so the closing parenthesis is stepped over.
      ++p_;
    } else if (std::isalpha(static_cast<unsigned char>(t_[p_]))) {
      // Letters of either case: 'c' reads bands_[2].
      v = bands_[std::toupper(t_[p_++]) - 'A'];
    } else {
      std::size_t end = p_;
      while (end < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[end])) || t_[end] == '.')) ++end;
      // A number takes every following digit and dot, so "5." and ".5" parse as stof reads them.
      v = std::stof(t_.substr(p_, end - p_));
      p_ = end;
      // A signed number is negated while other operands are subtracted from 0.0f: for a zero value
      // these give -0.0 and +0.0, which the byte comparison tells apart.
      return sign < 0 ? -v : v;
    }
    return sign < 0 ? 0.0f - v : v;
  }
  std::string t_;
  std::size_t p_ = 0;
  const float* bands_;
};

// Three INTEGER bands of 1500 x 1400: two chunks of the memory budget, many blocks.
std::string MultiChunkImage(const TempDir& dir) {
  // Values run from -300 to 310 and differ per band: band 1, pixel 100 gives 1100 % 611 - 300 =
  // 189.
  return MakeImage(dir, {.type = "INTEGER", .columns = 1500, .rows = 1400, .bands = 3},
                   [](int b, int64_t k) { return static_cast<double>((k * (7 + 4 * b)) % 611) - 300; });
}

TEST(CalculaBandas, CompiledEqualsDirectEvaluationOnManyChunks) {
  TempDir dir;
  Img img = Load(MultiChunkImage(dir));
  const std::string before = ReadFile(dir / "SCENE.IMX");
  const CabRecord cab = *img->cab;
  const struct {
    const char* text;
    int f;
  } cases[] = {
      {"(A-B)/(A+B)", 0}, {"-A^2+2.5*c-(B-3)/(C+A)", 0}, {"A*A-B/0", 0},
      {"(A+B+C)/3", 5},   {"-(A-1.5)^0.5", 1},    {"2^3-1", 0},  // constants alone
  };
  // Source band files, read once and sampled with ShortAt for the reference.
  const std::string a = ReadFile(dir / "SCENE1.RAW"), b = ReadFile(dir / "SCENE2.RAW"),
                    c = ReadFile(dir / "SCENE3.RAW");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    RecordingSink sink;
    img->progress_wnd = sink.wnd();
    ASSERT_EQ(CalculaBandas(img.get(), k.text, (dir / "EXPR.IMX").c_str(), k.f), 0);
    EXPECT_EQ(sink.CountOf(kMsgStart), 1);
    EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
    const std::string out = ReadFile(dir / "EXPR1.RAW");
    // One REAL band: 4 bytes per pixel.
    ASSERT_EQ(out.size(), 1500u * 1400 * 4);
    // Every seventh pixel is checked, spread over all chunks.
    for (std::size_t p = 0; p < 1500u * 1400; p += 7) {
      const float bands[3] = {float(ShortAt(a, p)), float(ShortAt(b, p)), float(ShortAt(c, p))};
      const float expected = ApplyResultFunction(k.f, DirectEvaluator(k.text, bands).Run());
      const float got = FloatAt(out, p);
      // Exact bits are required; NaN results only need to be NaN on both sides.
      ASSERT_TRUE(std::memcmp(&got, &expected, 4) == 0 || (std::isnan(got) && std::isnan(expected)))
          << p << ": " << got << " vs " << expected;
    }
  }
  // The source image is untouched: its record and its header file.
  EXPECT_EQ(std::memcmp(&cab, img->cab, sizeof cab), 0);
  EXPECT_EQ(ReadFile(dir / "SCENE.IMX"), before);
  Img out = Load(dir / "EXPR.IMX");
  EXPECT_EQ(std::string(out->cab->description), " TRANSFORMACION LINEAL ");
  EXPECT_EQ(std::string(out->cab->data_type), "REAL");
  EXPECT_EQ(out->cab->band_count, 1);
}

TEST(CalculaBandas, RefusalsAndCancel) {
  TempDir dir;
  Img img = Load(MultiChunkImage(dir));
  const std::string out = dir / "EXPR.IMX";
  // Codes by cause: an over-long output name 15, a letter beyond the 3 bands 80, result function 7
  // also 80, writing onto the source header 25, an unloaded record 36; none leaves an output
  // header.
  EXPECT_EQ(CalculaBandas(img.get(), "A+B", (dir / "TOOLONGNAME.IMX").c_str(), 0), 15);
  EXPECT_EQ(CalculaBandas(img.get(), "D+A", out.c_str(), 0), 80);  // 3 bands
  EXPECT_EQ(CalculaBandas(img.get(), "A+B", out.c_str(), 7), 80);
  EXPECT_EQ(CalculaBandas(img.get(), "A+B", (dir / "SCENE.IMX").c_str(), 0), 25);
  Img unloaded(SetMemImg());
  EXPECT_EQ(CalculaBandas(unloaded.get(), "A+B", out.c_str(), 0), 36);
  EXPECT_FALSE(fs::exists(out));

  RecordingSink sink;
  // Cancel at the first progress message: the call returns 66, leaves neither output file, still
  // sends one end message and leaves band_open[1] at 0.
  sink.stop_at_progress = 1;
  img->progress_wnd = sink.wnd();
  EXPECT_EQ(CalculaBandas(img.get(), "A*A+B", out.c_str(), 0), 66);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir / "EXPR1.RAW"));
  EXPECT_EQ(sink.CountOf(kMsgEnd), 1);
  EXPECT_EQ(img->band_open[1], 0);
}

// One band of each type holding the listed values (4 x 3, the last value repeated).
std::string Values(const TempDir& dir, std::vector<double> values, const std::string& type,
                   int bands = 1) {
  // Pads to 12 pixels by repeating the last value.
  values.resize(12, values.back());
  return MakeImage(dir, {.type = type, .bands = bands}, [=](int, int64_t k) { return values[k]; });
}

// REAL to INTEGER truncates toward zero and clamps, NaN to 0 and infinity to the top; INTEGER to
// BYTE stretches the band's range: with min 100 and max 300, 200 gives 255 x 100 / 200 = 127.5,
// written 127, and 101 gives 1.
TEST(ConvTip, ScalingRulesPerType) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    std::string from, to;
    std::vector<double> in;
    std::vector<double> out;
  } cases[] = {
      {"REAL to INTEGER: truncated, limited to -23768..23767", "REAL", "INTEGER",
       {30000.7, -5.9, -30000, 12.99, NAN, inf}, {23767, -5, -23768, 12, 0, 23767}},
      {"INTEGER to BYTE: min 100 max 300", "INTEGER", "BYTE", {100, 300, 200, 101}, {0, 255, 127, 1}},
      {"INTEGER to BYTE: a constant band is 0", "INTEGER", "BYTE", {-7}, {0}},
      {"BYTE to INTEGER unchanged", "BYTE", "INTEGER", {0, 255, 17}, {0, 255, 17}},
      {"INTEGER to REAL", "INTEGER", "REAL", {-32768, 32767}, {-32768, 32767}},
      {"REAL to BYTE", "REAL", "BYTE", {-1, 1, 0}, {0, 255, 127}},
      {"REAL to BYTE: NaN is 0", "REAL", "BYTE", {0, 10, NAN}, {0, 255, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(Values(dir, c.in, c.from));
    ASSERT_EQ(ConvTip(img.get(), c.to.c_str(), (dir / "CONV.IMX").c_str()), 0);
    Img out = Load(dir / "CONV.IMX");
    EXPECT_EQ(std::string(out->cab->data_type), c.to);
    EXPECT_EQ(std::string(out->cab->description), " Test scene ");
    const std::string bytes = ReadFile(dir / "CONV1.RAW");
    for (std::size_t k = 0; k < c.out.size(); ++k) {
      // The raw reader follows the target type: 1, 2 or 4 bytes per pixel.
      const double got = c.to == "BYTE" ? ByteAt(bytes, k) : c.to == "INTEGER" ? ShortAt(bytes, k) : FloatAt(bytes, k);
      EXPECT_EQ(got, c.out[k]) << k;
    }
  }
  // REAL to BYTE stretches every band over the image's one range.
  TempDir dir;
  // Band 1 holds 0..11 and band 2 holds 100..111, so the one range is 0..111: 11 becomes 11 x 255
  // / 111 = 25 and 100 becomes 229.
  const auto header = MakeImage(dir, {.type = "REAL", .bands = 2},
                                [](int b, int64_t k) { return b == 1 ? k : 100 + k; });
  Img img = Load(header);
  // The type name is matched in either case.
  ASSERT_EQ(ConvTip(img.get(), "byte", (dir / "CONV.IMX").c_str()), 0);
  EXPECT_EQ(ByteAt(ReadFile(dir / "CONV1.RAW"), 11), 11 * 255 / 111);
  EXPECT_EQ(ByteAt(ReadFile(dir / "CONV2.RAW"), 0), 100 * 255 / 111);

  // Converting to the image's own type gives 44 and an unknown type name 8.
  EXPECT_EQ(ConvTip(img.get(), "REAL", (dir / "SAME.IMX").c_str()), 44);
  EXPECT_EQ(ConvTip(img.get(), "WORD", (dir / "SAME.IMX").c_str()), 8);
  EXPECT_EQ(ConvTip(img.get(), "BYTE", (dir / "SCENE.IMX").c_str()), 25);
  EXPECT_EQ(ConvTip(img.get(), "BYTE", (dir / "NOT_A_HEADER_NAME").c_str()), 15);
  Img unloaded(SetMemImg());
  EXPECT_EQ(ConvTip(unloaded.get(), "BYTE", (dir / "X.IMX").c_str()), 36);
}

// Bands x and y of a two-band BYTE image, one pixel per case (4 x 3).
std::string TwoBands(const TempDir& dir, std::vector<double> x, std::vector<double> y,
                     const std::string& type = "BYTE") {
  x.resize(12, x.back());
  y.resize(12, y.back());
  return MakeImage(dir, {.type = type, .bands = 2},
                   [=](int b, int64_t k) { return b == 1 ? x[k] : y[k]; });
}

// AritBand takes bands x and y, coefficients a, b and c, the operation, the path, the scaling flag
// and the exclusion flag and value. Product: 0.5 x 3 x 5 + 1 = 8.5, written 9; scaled sums 10, 20
// and 30 give 0, 127.5 -> 128 and 255.
TEST(AritBand, OperationsRoundedAndScaled) {
  const struct {
    const char* what;
    int op;
    float a, b, c;
    int scaling, exclusion, excluded;
    std::vector<double> x, y;
    std::vector<int> out;
  } cases[] = {
      {"sum", 1, 1, 1, 0, 0, 0, 0, {10, 200, 0}, {20, 100, 0}, {30, 255, 0}},
      {"difference, negatives to 0", 2, 1, 1, 0.4f, 0, 0, 0, {10, 20}, {20, 10}, {0, 10}},
      {"product with offset", 3, 0.5f, 1, 1, 0, 0, 0, {3, 4}, {5, 6}, {9, 13}},
      {"ratio: y = 0 taken as 1", 4, 1, 2, 0, 0, 0, 0, {100, 100}, {0, 25}, {50, 2}},
      {"ratio: b = 0 divides by zero, written 0", 4, 1, 0, 0, 0, 0, 0, {100}, {5}, {0}},
      {"normalised difference x 100", 5, 1, 1, 0, 0, 0, 0, {30, 0}, {10, 0}, {1, 0}},
      {"overflow limited, then to 255", 3, 1000, 1000, 0, 0, 0, 0, {255}, {255}, {255}},
      {"scaled over the result range", 1, 1, 0, 0, 1, 0, 0, {10, 20, 30}, {0, 0, 0}, {0, 128, 255}},
      {"scaled: all results equal give 0", 1, 1, 1, 0, 1, 0, 0, {5}, {5}, {0}},
      {"exclusion: x or y equal to the value", 1, 1, 1, 0, 0, 1, 7, {7, 1, 2}, {1, 7, 3}, {7, 7, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(TwoBands(dir, c.x, c.y));
    ASSERT_EQ(AritBand(img.get(), 1, 2, c.a, c.b, c.c, c.op, (dir / "AR.IMX").c_str(), c.scaling,
                       c.exclusion, c.excluded),
              0);
    const std::string bytes = ReadFile(dir / "AR1.RAW");
    for (std::size_t k = 0; k < c.out.size(); ++k) EXPECT_EQ(ByteAt(bytes, k), c.out[k]) << k;
  }
  TempDir dir;
  Img img = Load(TwoBands(dir, {1}, {2}));
  const std::string out = dir / "AR.IMX";
  // Band 3 of a two-band image and band 0 are both out of range, 38; operation 6 is refused with
  // 68.
  EXPECT_EQ(AritBand(img.get(), 1, 3, 1, 1, 0, 1, out.c_str(), 0, 0, 0), 38);
  EXPECT_EQ(AritBand(img.get(), 0, 2, 1, 1, 0, 1, out.c_str(), 0, 0, 0), 38);
  EXPECT_EQ(AritBand(img.get(), 1, 2, 1, 1, 0, 6, out.c_str(), 0, 0, 0), 68);
  // X = Y: the band is read once and the operation sees it twice.
  ASSERT_EQ(AritBand(img.get(), 2, 2, 1, 1, 0, 1, out.c_str(), 0, 0, 0), 0);
  // Band 2 holds 2, so the sum reads it twice: 2 + 2 = 4.
  EXPECT_EQ(ByteAt(ReadFile(dir / "AR1.RAW"), 0), 4);
  Img out_img = Load(out);
  EXPECT_EQ(std::string(out_img->cab->description), " OPERACION ARITMETICA ");
  EXPECT_EQ(std::string(out_img->cab->sensor), "SNDEF");
  TempDir idir;
  Img integer = Load(TwoBands(idir, {1}, {2}, "INTEGER"));
  // AritBand refuses an INTEGER image with 45.
  EXPECT_EQ(AritBand(integer.get(), 1, 2, 1, 1, 0, 1, (idir / "AR.IMX").c_str(), 0, 0, 0), 45);
}

// Index 1 is x / y, here 50 / 30; zero denominators are taken as 1 and, for index 5, y = 1 as 0.9.
TEST(IndVeg, HandValuesAndDivisionsByZero) {
  const struct {
    int index;
    double x, y;
    float value;
  } cases[] = {
      {1, 50, 30, 50.0f / 30.0f}, {2, 50, 30, 0.25f},  {3, 50, 30, 0.3726708f},
      {4, 50, 30, 0.3976048f},  // (101 - sqrt(10041)) / 2
         {5, 50, 30, -375.68060f},
      {1, 50, 0, 50},             // y = 0 taken as 1
      {2, 0, 0, 0},               // both taken as 1
      {5, 3, 1, -8.7773875f},     // y = 1 taken as 0.9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " x " << c.x << " y " << c.y);
    TempDir dir;
    Img img = Load(TwoBands(dir, {c.x}, {c.y}));
    ASSERT_EQ(IndVeg(img.get(), 1, 2, c.index, (dir / "IV.IMX").c_str()), 0);
    EXPECT_NEAR(FloatAt(ReadFile(dir / "IV1.RAW"), 0), c.value, std::fabs(c.value) * 1e-6);
  }
  // Signed bands: divisions by zero and roots of negative numbers write 0.
  const struct {
    int index;
    double x, y;
  } zero[] = {{2, 5, -5}, {3, 1, -1.5}, {4, 0.5, -1}, {5, -1, 0.5}};
  for (const auto& c : zero) {
    SCOPED_TRACE(c.index);
    TempDir dir;
    // REAL bands allow negative inputs, so each case hits a zero division or a negative root.
    Img img = Load(TwoBands(dir, {c.x}, {c.y}, "REAL"));
    ASSERT_EQ(IndVeg(img.get(), 1, 2, c.index, (dir / "IV.IMX").c_str()), 0);
    EXPECT_EQ(FloatAt(ReadFile(dir / "IV1.RAW"), 0), 0.0f);
  }
  TempDir dir;
  Img img = Load(TwoBands(dir, {1}, {2}, "INTEGER"));
  // Index 0 gives 68 and band 3 gives 38, with no header written.
  EXPECT_EQ(IndVeg(img.get(), 1, 2, 0, (dir / "IV.IMX").c_str()), 68);
  EXPECT_EQ(IndVeg(img.get(), 3, 2, 1, (dir / "IV.IMX").c_str()), 38);
  EXPECT_FALSE(fs::exists(dir / "IV.IMX"));
}

// Stamp with y's maximum 60: 10 + 60 = 70 and 250 + 60 = 310, limited to 255.
TEST(OverlayBand, Rules) {
  const struct {
    const char* what;
    int rule, exclusion, excluded;
    std::vector<double> x, y;
    std::vector<int> out;
  } cases[] = {
      {"stamp: y where x is 0, else x + max of y", 1, 0, 0, {0, 10, 250}, {40, 50, 60}, {40, 70, 255}},
      {"union: y where y > 0, else x", 2, 0, 0, {5, 6}, {0, 9}, {5, 9}},
      {"comparison: x where equal, else 0", 3, 0, 0, {5, 6}, {5, 7}, {5, 0}},
      {"mask: product, limited", 4, 0, 0, {1, 3, 200}, {0, 4, 2}, {0, 12, 255}},
      {"excluded value", 4, 1, 3, {3, 2}, {9, 3}, {3, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Img img = Load(TwoBands(dir, c.x, c.y));
    ASSERT_EQ(OverlayBand(img.get(), 1, 2, c.rule, (dir / "OV.IMX").c_str(), c.exclusion, c.excluded), 0);
    const std::string bytes = ReadFile(dir / "OV1.RAW");
    for (std::size_t k = 0; k < c.out.size(); ++k) EXPECT_EQ(ByteAt(bytes, k), c.out[k]) << k;
  }
  // Comparison of a band with itself reproduces it.
  TempDir dir;
  // Band 1 holds 0..10 and 255; compared with itself every pixel is equal, so the output file
  // matches SCENE1.RAW.
  Img img = Load(TwoBands(dir, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}, {0}));
  ASSERT_EQ(OverlayBand(img.get(), 1, 1, 3, (dir / "OV.IMX").c_str(), 0, 0), 0);
  EXPECT_EQ(ReadFile(dir / "OV1.RAW"), ReadFile(dir / "SCENE1.RAW"));
  // Rule 5 is refused with 68, band 21 with 38.
  EXPECT_EQ(OverlayBand(img.get(), 1, 2, 5, (dir / "OV.IMX").c_str(), 0, 0), 68);
  EXPECT_EQ(OverlayBand(img.get(), 1, 21, 1, (dir / "OV.IMX").c_str(), 0, 0), 38);
}

// The two-band operations check the bands, then the operation number, then the loaded
// flag: a record never loaded has no bands and is refused with 38 whatever else is wrong.
TEST(Arithmetic, TwoBandChecksInOrder) {
  TempDir dir;
  const std::string out = dir / "OUT.IMX";
  Img unloaded(SetMemImg());
  ASSERT_TRUE(unloaded);
  Img img = Load(TwoBands(dir, {1}, {2}));
  const struct {
    const char* what;
    ImgRecord* img;
    bool loaded;
    int bad_operation;  // 0: a valid operation number
    int code;
  } cases[] = {
      {"never loaded", unloaded.get(), false, 0, 38},
      {"never loaded, bad operation", unloaded.get(), false, 9, 38},
      {"bands, bad operation, flag cleared", img.get(), false, 9, 68},
      {"bands, flag cleared", img.get(), false, 0, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The loaded flag is forced for each case and then restored, so later cases see the record as
    // before.
    const int32_t was_loaded = c.img->loaded;
    c.img->loaded = c.loaded ? 1 : 0;
    const int op = c.bad_operation ? c.bad_operation : 1;
    EXPECT_EQ(AritBand(c.img, 1, 2, 1, 1, 0, op, out.c_str(), 0, 0, 0), c.code);
    EXPECT_EQ(IndVeg(c.img, 1, 2, op, out.c_str()), c.code);
    EXPECT_EQ(OverlayBand(c.img, 1, 2, op, out.c_str(), 0, 0), c.code);
    c.img->loaded = was_loaded;
  }
  EXPECT_FALSE(fs::exists(out));
}

// A 0-band image is refused before any buffer is sized.
TEST(Arithmetic, ZeroBandImage) {
  TempDir dir;
  // MakeImage with 0 bands; each of the five operations returns 38.
  const auto header = MakeImage(dir, {.bands = 0}, [](int, int64_t) { return 0; });
  Img img = Load(header);
  const std::string out = dir / "OUT.IMX";
  EXPECT_EQ(ConvTip(img.get(), "REAL", out.c_str()), 38);
  EXPECT_EQ(AritBand(img.get(), 1, 1, 1, 1, 0, 1, out.c_str(), 0, 0, 0), 38);
  EXPECT_EQ(IndVeg(img.get(), 1, 1, 1, out.c_str()), 38);
  EXPECT_EQ(OverlayBand(img.get(), 1, 1, 1, out.c_str(), 0, 0), 38);
  EXPECT_EQ(CalculaBandas(img.get(), "1+2", out.c_str(), 0), 38);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace kel::test
