// Small images written for the tests: a header in the system's layout and band files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kel/bandbuf.h"
#include "kel/image.h"
#include "testsupport.h"

namespace kel::test {

struct ImageSpec {
  std::string name = "SCENE";  // header SCENE.IMX, bands SCENE1.RAW ...
  std::string type = "BYTE";
  std::string sensor = "SNDEF";
  int columns = 4;
  int rows = 3;
  int bands = 1;
};

// The header text of an image, line by line as the system writes it.
std::string HeaderText(const ImageSpec& shape);

// Writes the header and the band files; band b pixel k holds value(b, k).
// Returns the header path.
std::string MakeImage(const TempDir& dir, const ImageSpec& shape,
                      const std::function<double(int band, int64_t index)>& value);

struct ImgDeleter {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using Img = std::unique_ptr<ImgRecord, ImgDeleter>;

struct BufDeleter {
  void operator()(BufRecord* buf) const { FreeMemBuf(buf); }
};
using Buf = std::unique_ptr<BufRecord, BufDeleter>;

// Element k of a band file's bytes, as REAL, INTEGER or BYTE.
float FloatAt(const std::string& bytes, std::size_t k);
int16_t ShortAt(const std::string& bytes, std::size_t k);
uint8_t ByteAt(const std::string& bytes, std::size_t k);

// A loaded image record (the test fails if the load fails).
Img Load(const std::string& header);

}  // namespace kel::test
