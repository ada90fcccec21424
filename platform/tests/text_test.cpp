/*
 * Tests for the text and path helpers: line splitting, whole-token number parsing that does not
 * depend on the process locale, formatted token reading, and splitting and copying paths with
 * either separator.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "kel/paths.h"
#include "kel/text.h"

namespace kel {
namespace {

TEST(LineReader, AcceptsLfAndCrLf) {
  // "tres\r\n\r\n" yields "tres" and then an empty line, and the final "cuatro" still counts as a
  // line without a newline.
  LineReader reader("uno\r\ndos\ntres\r\n\r\ncuatro");
  std::vector<std::string> lines;
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"uno", "dos", "tres", "", "cuatro"}));
}

TEST(Numbers, WholeTokensOnly) {
  std::int64_t i = 0;
  double d = 0;
  EXPECT_TRUE(ParseInt64("-42", i));
  EXPECT_EQ(i, -42);
  EXPECT_TRUE(ParseInt64("+7", i));
  EXPECT_FALSE(ParseInt64("12abc", i));
  // Twenty digits exceed the int64 range, so the parse is refused rather than wrapped.
  EXPECT_FALSE(ParseInt64("99999999999999999999", i));
  EXPECT_TRUE(ParseReal("4500000.500", d));
  EXPECT_DOUBLE_EQ(d, 4500000.5);
  EXPECT_FALSE(ParseReal("1,5", d));
  EXPECT_FALSE(ParseReal("", d));
}

TEST(Numbers, CLocaleWhateverTheProcessLocale) {
  // A decimal-comma locale may be missing on the machine; the test still checks "C".
  const char* had = std::setlocale(LC_ALL, "es_ES.UTF-8");
  EXPECT_EQ(FormatC("%12.3lf", 1234.5), "    1234.500");
  double d = 0;
  EXPECT_TRUE(ParseReal("0.25", d));
  EXPECT_DOUBLE_EQ(d, 0.25);
  // setlocale returns null when the locale is missing; the process locale was then left unchanged
  // and needs no restoring.
  if (had) std::setlocale(LC_ALL, "C");
}

TEST(TokenReader, ReadsLikeFormattedInput) {
  // Word stops before " :", Char reads ':', and the Int calls cross "\r\n" and a tab: 3, -86, -98,
  // -119. Real reads 1.5e2 as 150, and after that Word fails at the end of the text.
  TokenReader reader("NUM_REF : 3\r\n  -86 -98\t-119\n1.5e2");
  std::string_view word;
  char c = 0;
  std::int64_t i = 0;
  double d = 0;
  ASSERT_TRUE(reader.Word(word));
  EXPECT_EQ(word, "NUM_REF");
  ASSERT_TRUE(reader.Char(c));
  EXPECT_EQ(c, ':');
  ASSERT_TRUE(reader.Int(i));
  EXPECT_EQ(i, 3);
  ASSERT_TRUE(reader.Int(i));
  ASSERT_TRUE(reader.Int(i));
  ASSERT_TRUE(reader.Int(i));
  EXPECT_EQ(i, -119);
  ASSERT_TRUE(reader.Real(d));
  EXPECT_DOUBLE_EQ(d, 150.0);
  EXPECT_FALSE(reader.Word(word));
}

TEST(Paths, BothSeparators) {
  EXPECT_EQ(DirectoryPart("c:\\data/sub\\scene.imx"), "c:\\data/sub\\");
  EXPECT_EQ(FileNamePart("c:\\data/sub\\scene.imx"), "scene.imx");
  EXPECT_EQ(FileNamePart("scene.imx"), "scene.imx");
  EXPECT_EQ(DirectoryPart("scene.imx"), "");
  EXPECT_EQ(NativePath("a\\b/c"), "a/b/c");
}

TEST(Paths, CopyPathRefusesOverlong) {
  std::vector<char> field(kPathField, 'x');
  // A string of exactly KEL_PATH_MAX characters is copied (0). One more returns 15 and leaves the
  // field empty rather than truncated.
  EXPECT_EQ(CopyPath(field.data(), std::string(KEL_PATH_MAX, 'a')), 0);
  EXPECT_EQ(CopyPath(field.data(), std::string(KEL_PATH_MAX + 1, 'a')), 15);
  EXPECT_EQ(field[0], '\0');
}

}  // namespace
}  // namespace kel
