/*
 * Builds small test images on disk and reads them back. HeaderText produces a header in the
 * system's key-and-value layout. MakeImage writes that header beside one RAW file per band, with
 * BYTE as unsigned 8-bit, INTEGER as int16 and anything else as float, all in native byte order.
 * FloatAt, ShortAt and ByteAt pick element k out of a band file's bytes. Load wraps SetMemImg and
 * CargaImg, reporting a failure through the test rather than stopping it.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "kel/text.h"

namespace kel::test {

std::string HeaderText(const ImageSpec& shape) {
  std::string text = "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Test scene \n"
                     "Fecha_Img   : 12/12/2026 \n";
  text += "Sensor      : " + shape.sensor + " \n";
  text += "Tipo_Datos  : " + shape.type + " \n";
  text += "Columnas    : " + std::to_string(shape.columns) + " \n";
  text += "Filas       : " + std::to_string(shape.rows) + " \n";
  text += "Nbandas     : " + std::to_string(shape.bands) + " \n";
  for (int b = 1; b <= shape.bands; ++b) {
    // Band files are named after the image plus the band number, e.g. SCENE1.
    text += "Banda" + std::to_string(b) + "      : " + shape.name + std::to_string(b) + "\n";
  }
  // The fixed extent is 120 by 90 map units, which gives 30-unit cells for the default 4 x 3
  // shape; MakeImageWithCells rewrites the maxima for other shapes.
  text += "Sis_Ref.    : UTM30N \nTipo_Coord. : PLANAS \nUnidad      : METRO \n"
          "Min.X       :   400000.000 \nMax.X       :   400120.000 \n"
          "Min.Y       :  4500000.000 \nMax.Y       :  4500090.000 \n";
  return text;
}

std::string MakeImage(const TempDir& dir, const ImageSpec& shape,
                      const std::function<double(int band, int64_t index)>& value) {
  const std::string header = dir / (shape.name + ".IMX");
  WriteFile(header, HeaderText(shape));
  const int64_t pixels = static_cast<int64_t>(shape.columns) * shape.rows;
  for (int b = 1; b <= shape.bands; ++b) {
    std::ofstream out(dir / (shape.name + std::to_string(b) + ".RAW"), std::ios::binary);
    std::vector<char> row;
    for (int64_t k = 0; k < pixels; ++k) {
      const double v = value(b, k);
      if (shape.type == "BYTE") {
        row.push_back(static_cast<char>(static_cast<uint8_t>(v)));
      } else if (shape.type == "INTEGER") {
        const auto s = static_cast<int16_t>(v);
        row.insert(row.end(), reinterpret_cast<const char*>(&s), reinterpret_cast<const char*>(&s) + 2);
      } else {
        const auto f = static_cast<float>(v);
        row.insert(row.end(), reinterpret_cast<const char*>(&f), reinterpret_cast<const char*>(&f) + 4);
      }
      // Flushes every 1 MiB so that large bands are not held whole in memory.
      if (row.size() >= (1u << 20)) {
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
        row.clear();
      }
    }
    // Writes the remainder of the last partial chunk.
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return header;
}

float FloatAt(const std::string& bytes, std::size_t k) {
  float v;
  // memcpy reads the float without assuming alignment of the string's bytes.
  std::memcpy(&v, bytes.data() + 4 * k, 4);
  return v;
}

int16_t ShortAt(const std::string& bytes, std::size_t k) {
  int16_t v;
  std::memcpy(&v, bytes.data() + 2 * k, 2);
  return v;
}

uint8_t ByteAt(const std::string& bytes, std::size_t k) { return static_cast<uint8_t>(bytes[k]); }

Img Load(const std::string& header) {
  Img img(SetMemImg());
  // EXPECT rather than ASSERT, so the record is returned even when loading fails, and the error
  // text is appended to the message.
  EXPECT_TRUE(img);
  const int code = CargaImg(img.get(), header.c_str());
  EXPECT_EQ(code, 0) << ErrorText(code);
  return img;
}

}  // namespace kel::test
