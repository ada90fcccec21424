// Small images, fits and readers for the warp tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/fit.h"
#include "kel/image.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel::test {

// Describes a test image; the defaults give a 1 by 1 single-band BYTE image named IN in UTM30N
// plane metres.
struct Shape {
  std::string name = "IN";
  std::string type = "BYTE";
  int columns = 1, rows = 1, bands = 1;
  double min_x = 0, max_x = 1, min_y = 0, max_y = 1;
  std::string ref = "UTM30N", coord = "PLANAS", unit = "METRO";
};

// If `tokens` is given, it must hold at least `bands` entries; otherwise each band token is the
// name plus the band number, e.g. IN1.
inline std::string HeaderOf(const Shape& s, const std::vector<std::string>& tokens = {}) {
  std::string text = "Version     : 1.0 \nDatos_Imagen :  \nDescripcion : Test scene \n"
                     "Fecha_Img   : 12/12/2026 \nSensor      : SNDEF \n";
  text += "Tipo_Datos  : " + s.type + " \nColumnas    : " + std::to_string(s.columns) +
          " \nFilas       : " + std::to_string(s.rows) + " \nNbandas     : " +
          std::to_string(s.bands) + " \n";
  for (int b = 1; b <= s.bands; ++b) {
    const std::string token = tokens.empty() ? s.name + std::to_string(b) : tokens[b - 1];
    text += "Banda" + std::to_string(b) + "      : " + token + "\n";
  }
  text += "Sis_Ref.    : " + s.ref + " \nTipo_Coord. : " + s.coord + " \nUnidad      : " + s.unit +
          " \n";
  // The frame is printed with three decimals, so finer values are rounded in the header.
  text += FormatC("Min.X       : %12.3lf \nMax.X       : %12.3lf \nMin.Y       : %12.3lf \n"
                  "Max.Y       : %12.3lf \n",
                  s.min_x, s.max_x, s.min_y, s.max_y);
  return text;
}

// Writes the image: `values` band after band, rows from the top, in the shape's type.
inline std::string WriteImage(const TempDir& dir, const Shape& s, const std::vector<double>& values) {
  const std::string header = dir / (s.name + ".IMX");
  WriteFile(header, HeaderOf(s));
  // `values` must hold columns*rows*bands entries, band-major, and each band is written to name
  // plus band number plus .RAW.
  const std::size_t pixels = static_cast<std::size_t>(s.columns) * s.rows;
  for (int b = 1; b <= s.bands; ++b) {
    std::string bytes;
    for (std::size_t k = 0; k < pixels; ++k) {
      const double v = values[(b - 1) * pixels + k];
      // BYTE stores one byte per value, INTEGER a 16-bit integer in host byte order, and any other
      // type a 4-byte float; casts drop fractions.
      if (s.type == "BYTE") {
        bytes.push_back(static_cast<char>(static_cast<uint8_t>(v)));
      } else if (s.type == "INTEGER") {
        const auto x = static_cast<int16_t>(v);
        bytes.append(reinterpret_cast<const char*>(&x), 2);
      } else {
        const auto x = static_cast<float>(v);
        bytes.append(reinterpret_cast<const char*>(&x), 4);
      }
    }
    WriteFile(dir / (s.name + std::to_string(b) + ".RAW"), bytes);
  }
  return header;
}

// Lets Img free its record through FreeMemImg.
struct ImgFree {
  void operator()(ImgRecord* img) const { FreeMemImg(img); }
};
using Img = std::unique_ptr<ImgRecord, ImgFree>;

inline Img Load(const std::string& header) {
  Img img(SetMemImg());
  const int code = CargaImg(img.get(), header.c_str());
  // A load failure is a non-fatal expectation showing ErrorText, and the record is returned
  // anyway.
  EXPECT_EQ(code, kOk) << ErrorText(code);
  return img;
}

struct FitFree {
  void operator()(FitRecord* fit) const { FreeMemFit(fit); }
};
using Fit = std::unique_ptr<FitRecord, FitFree>;

// A fit given by its true coefficients (the stored ones are scaled here), with `points`
// control points whose residuals are all `res_x`, `res_y`.
inline Fit MakeFit(int degree, std::vector<double> a, std::vector<double> b, std::vector<double> c,
                   std::vector<double> d, double res_x = 0, double res_y = 0, int points = 4,
                   const char* ref = "UTM30N", const char* coord = "PLANAS",
                   const char* unit = "METRO") {
  Fit fit(SetMemFit());
  fit->Grado = degree;
  fit->NumPun = points;
  fit->ResX = static_cast<double*>(std::malloc(sizeof(double) * points));
  fit->ResY = static_cast<double*>(std::malloc(sizeof(double) * points));
  for (int i = 0; i < points; ++i) {
    // Only the first control point carries residuals, with y stored as -res_y; the rest are zero.
    fit->ResX[i] = i == 0 ? res_x : 0;
    fit->ResY[i] = i == 0 ? -res_y : 0;
  }
  const std::vector<double>* sources[4] = {&a, &b, &c, &d};
  double* targets[4] = {fit->CoefA, fit->CoefB, fit->CoefC, fit->CoefD};
  for (int p = 0; p < 4; ++p) {
    for (std::size_t k = 0; k < sources[p]->size(); ++k) {
      // Each coefficient k is stored multiplied by kFitScale[k], so no list may be longer than
      // kFitScale or the Coef arrays.
      targets[p][k] = (*sources[p])[k] * kFitScale[k];
    }
  }
  // ref, coord and unit must fit the record's fixed char arrays.
  std::strcpy(fit->SisRef, ref);
  std::strcpy(fit->TipoCoor, coord);
  std::strcpy(fit->Unidad, unit);
  return fit;
}

// Reads each byte as unsigned 0 to 255, so BYTE bands compare as numbers.
inline std::vector<int> ByteValues(const std::string& raw) {
  std::vector<int> v;
  for (unsigned char c : raw) v.push_back(c);
  return v;
}

}  // namespace kel::test
