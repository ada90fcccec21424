/*
 * Tests the sample-table parser on the layouts the writers produce, a real-valued class column, an
 * empty table and a set of malformed inputs, and tests ReadSmpTable's open error and
 * case-insensitive lookup. Inputs built with FormatC reproduce the writers' fixed-width formats.
 * The static_asserts fix the size and standard layout of SmpRecord.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "kel/errors.h"
#include "kel/smpfile.h"
#include "kel/smprecord.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel {
namespace {

// The layouts the system's writers produce, each read to the same numbers.
TEST(SmpTable, ReadsEveryWritersLayout) {
  struct Case {
    const char* what;
    std::string text;
  };
  // The parser splits on any blank, so line breaks, CR LF and padding must not change the numbers
  // read.
  const Case cases[] = {
      {"sampler rows", "MODA TM\n   5 20.00\n   2    2 1\n     1    10    20 1\n     2    30    40 1\n"},
      {"rewritten rows ending in a blank line start",
       "MODA TM\n   5 20.00\n2 2 1\n1 10 20 1 \n 2 30 40 1 \n "},
      {"CR LF", "MODA TM\r\n   5 20.00\r\n   2    2 1\r\n     1    10    20 1\r\n     2    30    40 1\r\n"},
      {"one token per line, trailing text unread",
       "MODA\nTM\n5\n20.00\n2\n2\n1\n1\n10\n20\n1\n2\n30\n40\n1\nwhatever follows\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmpTable t;
    ASSERT_EQ(ParseSmpTable(c.text, t), kOk);
    EXPECT_EQ(t.label, "MODA");
    EXPECT_EQ(t.sensor, "TM");
    EXPECT_EQ(t.delta, 5);
    EXPECT_FLOAT_EQ(t.rate, 20.0f);
    // rate_text keeps the file's spelling, not a reformatted value.
    EXPECT_EQ(t.rate_text, "20.00");
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.values, 2);
    EXPECT_EQ(t.classes, 1);
    EXPECT_EQ(t.ids, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(t.data, (std::vector<float>{10, 20, 30, 40}));
    EXPECT_EQ(t.class_column, (std::vector<double>{1, 1}));
  }
}

// The other writers' own formats, each with its own counts; the last number of the last
// row and its class tell that every column was taken in order.
TEST(SmpTable, ReadsTheTableWritersFormats) {
  struct Case {
    const char* what;
    std::string text;
    int32_t rows, values, classes;
    float last_value;
    double last_class;
  };
  // Each case formats its rows with the writer's own widths. For example, "%5d    2 %4d" with 2
  // and 2 gives "    2    2    2".
  const Case cases[] = {
      {"interval table",
       "BYTE TM\n     5 100.00\n" + FormatC("%5d    2 %4d\n", 2, 2) +
           FormatC("%5d %12.3f %12.3f %5d\n", 1, 0.0, 50.0, 1) + FormatC("%5d %12.3f %12.3f %5d\n", 2, 50.0, 100.0, 2),
       2, 2, 2, 100, 2},
      {"value table", "INTEGER TM\n     5 100.00\n" + FormatC("%5d 1 %4d\n", 1, 1) + FormatC("%7.0f %10.3f %7.0f\n", -4.0, -4.0, -4.0),
       1, 1, 1, -4, -4},
      {"class statistics", "BYTE TM\n     5 100.00\n" + FormatC("%5d   %d %4d\n", 1, 3, 1) +
           FormatC("%5d  %11.3lf %11.3lf %11.3lf %4d \n", 7, 1.5, 12345678.0, 3.25, 7),
       1, 3, 1, 3.25, 7},
      {"window means", "MEDIA TM\n" + FormatC("%4d %5.2f\n", 3, 9960.0) + FormatC("%4d %4d 1\n", 1, 2) +
           FormatC("%6d ", 1) + FormatC("%7.3f %7.3f ", 12.5, 200.125) + "1\n",
       1, 2, 1, 200.125f, 1},
      {"network classes", "MODA TM\n" + FormatC("%d %7.3f\n", 5, 20.0) + FormatC("%ld %d %d\n", 1L, 2, 3) +
           FormatC("%3d %12.3f %12.3f %3lu\n", 9, 4.0, 5.0, 3UL),
       1, 2, 3, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmpTable t;
    ASSERT_EQ(ParseSmpTable(c.text, t), kOk);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.values, c.values);
    EXPECT_EQ(t.classes, c.classes);
    EXPECT_EQ(t.data.back(), c.last_value);
    EXPECT_EQ(t.class_column.back(), c.last_class);
  }
}

TEST(SmpTable, RealClassColumnAndEmptyTable) {
  SmpTable t;
  // The class "-3" is read as a real and then turned into -3 by SmpClassNumber.
  ASSERT_EQ(ParseSmpTable("INTEGER SNDEF\n     5 100.00\n    1 1    1\n     -3    -3.000      -3\n", t), kOk);
  EXPECT_EQ(t.ids[0], -3);
  int32_t cls = 0;
  EXPECT_TRUE(SmpClassNumber(t.class_column[0], cls));
  EXPECT_EQ(cls, -3);
  EXPECT_FALSE(SmpClassNumber(2.5, cls));
  // 4294967296 is 2^32, outside int32.
  EXPECT_FALSE(SmpClassNumber(4294967296.0, cls));
  // Zero rows make zero tokens, so the size check is skipped and the vectors stay empty.
  ASSERT_EQ(ParseSmpTable("MODA TM\n5 0.00\n0 3 1\n", t), kOk);
  EXPECT_EQ(t.rows, 0);
  EXPECT_TRUE(t.ids.empty());
}

TEST(SmpTable, RefusesWhatIsNotATable) {
  const std::string head = "MODA TM\n5 20.00\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // In "fewer rows than N", 3 rows of 1 value need 9 tokens, which take at least 17 bytes. Only 13
  // bytes follow the counts, so the table is refused before allocation.
  const Case cases[] = {
      {"empty", ""},
      {"line 2 not numbers", "MODA TM\nfive 20\n1 1 1\n1 2 1\n"},
      {"line 3 short", head + "1 1\n"},
      {"fewer rows than N", head + "3 1 1\n1 5 1\n2 6 1\n"},
      {"last row cut short", head + "2 2 1\n1 5 6 1\n2 7 8\n"},
      {"counts far too large", head + "2147483647 2147483647 1\n1 2 3\n"},
      {"negative rows", head + "-1 2 1\n"},
      {"negative values", head + "1 -2 1\n1 1\n"},
      {"count beyond 32 bits", head + "4294967297 1 1\n1 2 1\n"},
      {"value not a number", head + "1 2 1\n1 5 x 1\n"},
      {"value beyond a float", head + "1 1 1\n1 1e39 1\n"},
      {"non-finite value", head + "1 1 1\n1 nan 1\n"},
      {"row number not an integer", head + "1 1 1\n1.5 2 1\n"},
      {"overlong token", head + "1 1 1\n1 " + std::string(64, '1') + " 1\n"},
      {"overlong word", std::string(80, 'A') + " TM\n5 20.00\n0 1 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmpTable t;
    // A sentinel that shows whether a failed parse wrote into the caller's table.
    t.rows = 99;
    EXPECT_EQ(ParseSmpTable(c.text, t), kErrReadFileData);
    EXPECT_EQ(t.rows, 99);  // untouched on failure
  }
}

TEST(SmpTable, FileMissingIsAnOpenError) {
  test::TempDir dir;
  SmpTable t;
  EXPECT_EQ(ReadSmpTable(dir / "NONE.SMP", t), kErrOpenFile);
  test::WriteFile(dir / "lower.smp", "MODA TM\n5 20.00\n1 1 1\n1 7 1\n");
  // The file is named in lower case on disk but found by its upper-case name.
  ASSERT_EQ(ReadSmpTable(dir / "LOWER.SMP", t), kOk);
  EXPECT_EQ(t.data, (std::vector<float>{7}));
}

// The record is plain C: the layout the classifiers index into.
static_assert(sizeof(SmpRecord::inv_cov) == 21 * 400 * sizeof(float));
// The record is sized for 20 classes.
static_assert(sizeof(SmpRecord::class_sizes) == 20 * sizeof(int32_t));
static_assert(std::is_standard_layout_v<SmpRecord>);

}  // namespace
}  // namespace kel
