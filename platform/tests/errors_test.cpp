/*
 * Checks ErrorText's message for codes across its table ranges and outside them, the "ERROR: "
 * prefix that ErrorLine adds, and that a code held in an unsigned char maps by its value.
 */
#include <gtest/gtest.h>

#include "kel/errors.h"

namespace kel {
namespace {

TEST(ErrorText, TableRanges) {
  struct Case { int code; const char* text; };
  const Case cases[] = {
      {1, "Open Header"},
      {4, "Img Descripcion Field"},
      {36, "Img not Loaded"},
      {66, "Proceso interrumpido"},
      {72, "Marcas fiduiciarias"},
      {87, "Puntos fuera de la imagen"},
      {88, "Not Reported Error"},
      {99, "Not Reported Error"},
      {100, "CONTROL 100"},
      {128, "CONTROL 128"},
      {130, "CONTROL 130"},
      {131, "Not Reported Error"},
      {-1, "Not Reported Error"},
      {0, "Not Reported Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ErrorText(c.code), c.text);
  }
}

TEST(ErrorText, LineHasPrefix) { EXPECT_EQ(ErrorLine(kErrImgNotLoaded), "ERROR: Img not Loaded"); }

TEST(ErrorText, EightBitResultKeepsItsValue) {
  // 130 does not fit a signed char; as an unsigned char it reaches ErrorText as 130 rather than a
  // negative code.
  const unsigned char from_library = 130;
  EXPECT_EQ(ErrorText(from_library), "CONTROL 130");
}

}  // namespace
}  // namespace kel
