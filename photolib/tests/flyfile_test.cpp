// Flight files: loading a photograph, rewriting the file, the reader's failure codes,
// the interior orientation and the distortion correction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "kel/photo.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Frees records made by SetMemFot through FreeMemFot, so each test releases its record even when
// an ASSERT returns early.
struct FotDeleter {
  void operator()(FotRecord* f) const { FreeMemFot(f); }
};
using FotPtr = std::unique_ptr<FotRecord, FotDeleter>;

// A calibrated flight of two strips (2 and 1 photographs) in the layout SetHfot writes.
const char kHead[] =
    "Altura_vuelo(m) :     4500.000 \n"
    "Cota_ref(m) :      650.500 \n"
    "Focal(mm) :      153.124 \n"
    "Resolucion(micras) :       25.000 \n"
    "Sis_Ref/Externa : UTM30N \n"
    "Tipo_coord/Externa : planas \n"
    "Unidad/Externa : metro \n"
    "\n"
    "Calibracion : 1 \n"
    "Marcas_fiduciarias(mm) : 4 \n"
    "1    -106.0000    -106.0000 \n"
    "2     106.0000    -106.0000 \n"
    "3     106.0000     106.0000 \n"
    "4    -106.0000     106.0000 \n"
    "Coordenadas_del_PP(mm) :    -0.01000     0.02500 \n"
    "Coeficientes_distorsion_radial : 4 \n"
    "Formula_Correccion_SUM{Ki*10^ei*[r^(2*i-1)]} \n"
    "K1/e1      1.50000      -3.0000 \n"
    "K2/e2      2.00000      -4.0000 \n"
    "K3/e3      0.00000     -11.0000 \n"
    "K4/e4      0.00000     -16.0000 \n"
    "\n"
    "NPasadas : 2 \n"
    "NPasada/Num_fotogramas \n"
    "1 2 \n"
    "2 1 \n"
    "\n";

// A block in the same layout; marks at 106 mm / 25 um = 4240 px around (4500, 4400).
std::string Block(int strip, int photo, const std::string& model = "MDT.IMX") {
  // The arguments fill, in order, the block's strip and photograph, the image name
  // F<strip><photo>.IMX and the model word. The last two give the relative partner, always the
  // next photograph of the same strip. Control lines hold id, column, row, X, Y, Z; the relative
  // line holds id, X1, Y1, X2, Y2.
  return FormatC(
      "Pasada/Fotograma : %d %d \n"
      "F%d%d.IMX \n"
      "%s \n"
      "Marcas_fiduciarias \n"
      "1      260.000     8640.000 \n"
      "2      260.000      160.000 \n"
      "3     8740.000      160.000 \n"
      "4     8740.000     8640.000 \n"
      "Externa/NPuntos : 3 \n"
      "11     1000.000     2000.000   400100.000  4400200.000      700.000 \n"
      "12     7000.500     1500.250   406100.000  4400700.000      810.250 \n"
      "13     4000.000     7000.000   403100.000  4395200.000      655.000 \n"
      "Relativa/Pasada_Fotograma : %d %d \n"
      "Relativa/NPuntos : 1 \n"
      "1     1000.000     2000.000     1100.000     2050.000 \n"
      "\n",
      strip, photo, strip, photo, model.c_str(), strip, photo + 1);
}

// Three blocks for the header's 2 + 1 photographs. Photograph 1 2 names no model ("void"); the
// others name MDT.IMX.
std::string Flight3() { return kHead + Block(1, 1) + Block(1, 2, "void") + Block(2, 1); }

// Writes the text into the temporary directory and replaces fot with a fresh record (the deleter
// frees the old one). Returns CargaFot's code.
int Load(const TempDir& dir, const std::string& text, int strip, int photo, FotPtr& fot,
         const std::string& name = "VUELO.FLY") {
  WriteFile(dir / name, text);
  fot.reset(SetMemFot());
  return CargaFot(fot.get(), strip, photo, (dir / name).c_str());
}

// One load of photograph 1 2 checks the header, calibration, strip table, marks, control points
// and relative point together.
TEST(CargaFot, LoadsTheFlightDataAndTheRequestedPhotograph) {
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Load(dir, Flight3(), 1, 2, fot), kOk);
  EXPECT_DOUBLE_EQ(fot->AltVuelo, 4500);
  EXPECT_DOUBLE_EQ(fot->CotaRef, 650.5);
  // The focal length is given in millimetres and kept in metres: 153.124 mm is 0.153124.
  EXPECT_DOUBLE_EQ(fot->Focal, 0.153124);
  EXPECT_DOUBLE_EQ(fot->Ext->Focal, 0.153124);
  EXPECT_DOUBLE_EQ(fot->Resol, 25);
  EXPECT_STREQ(fot->Ext->SisRef, "UTM30N");
  EXPECT_STREQ(fot->Ext->TipoCoor, "planas");
  EXPECT_STREQ(fot->Ext->Unidad, "metro");
  EXPECT_EQ(fot->Calibrada, 1);
  // Calibrated marks are turned into pixels: -106 mm over 25 um pixels is -4240.
  EXPECT_DOUBLE_EQ(fot->MarcaCalX[0], -4240);
  EXPECT_DOUBLE_EQ(fot->PPxmm, -0.01);
  EXPECT_DOUBLE_EQ(fot->PPymm, 0.025);
  EXPECT_DOUBLE_EQ(fot->K[1], 2);
  EXPECT_DOUBLE_EQ(fot->E[1], -4);
  EXPECT_EQ(fot->NPasadas, 2);
  EXPECT_EQ(fot->NFot[1], 2);
  EXPECT_EQ(fot->NFot[2], 1);
  EXPECT_EQ(fot->Pasada, 1);
  EXPECT_EQ(fot->Fotograma, 2);
  // The image name is joined to the flight file's directory.
  EXPECT_EQ(std::string(fot->NomImg), dir / "F12.IMX");
  EXPECT_EQ(std::string(fot->Dir), (dir.path() / "").string());
  EXPECT_EQ(fot->HayMde, 0);  // "void"
  // Marks in quadrant order as the picture shows them: upper left, lower left, lower
  // right, upper right (rows grow downwards).
  EXPECT_DOUBLE_EQ(fot->MarcaX[0], 260);
  EXPECT_DOUBLE_EQ(fot->MarcaY[0], 160);
  EXPECT_DOUBLE_EQ(fot->MarcaX[1], 260);
  EXPECT_DOUBLE_EQ(fot->MarcaY[1], 8640);
  EXPECT_DOUBLE_EQ(fot->MarcaX[2], 8740);
  EXPECT_DOUBLE_EQ(fot->MarcaY[2], 8640);
  // The fiducial centre moved by the calibrated offset, pixels: y of the calibration is
  // upwards, one pixel up is one row less.
  EXPECT_NEAR(fot->PPx, 4500 - 0.4, 1e-9);
  // The fiducial centre is (4500, 4400), the mean of the marks. 0.025 mm over 25 um is the 1 px
  // here, and -0.01 mm gave the -0.4 px above.
  EXPECT_NEAR(fot->PPy, 4400 - 1.0, 1e-9);
  ASSERT_EQ(fot->Ext->NPuntos, 3);
  const PuntoExt& p = fot->Ext->Puntos[1];
  EXPECT_EQ(p.Id, 12u);
  EXPECT_DOUBLE_EQ(p.Col, 7000.5);
  EXPECT_DOUBLE_EQ(p.Z, 810.25);
  // Hrel is the depth below the flight level: 4500 + 650.5 - 810.25 = 4340.25.
  EXPECT_DOUBLE_EQ(p.Hrel, 4500 + 650.5 - 810.25);
  double x = 0, y = 0;
  ImageToPhoto(*fot, p.Col, p.Fila, x, y);
  // xf, yf are the corrected image coordinates of the point, converted to metres at 25 um per
  // pixel.
  EXPECT_DOUBLE_EQ(p.xf, x * 25 / 1e6);
  EXPECT_DOUBLE_EQ(p.yf, y * 25 / 1e6);
  EXPECT_EQ(fot->ExtOk, 1);
  EXPECT_EQ(fot->RelOk, 0);
  EXPECT_EQ(fot->Rel->PasadaRel, 1);
  // Block(1, 2) pairs the photograph with photograph 3 of strip 1.
  EXPECT_EQ(fot->Rel->FotogramaRel, 3);
  ASSERT_EQ(fot->Rel->NPuntosRel, 1);
  EXPECT_DOUBLE_EQ(fot->Rel->PuntosRel[0].X2, 1100);
}

// Photograph 0 asks for the header alone: no strip is selected and no control points are kept.
TEST(CargaFot, PhotoZeroReadsOnlyTheFlightData) {
  TempDir dir;
  FotPtr fot;
  // The blocks are garbage: with photo 0 they are never looked at.
  ASSERT_EQ(Load(dir, std::string(kHead) + "nonsense 1 2 3", 1, 0, fot), kOk);
  EXPECT_EQ(fot->NPasadas, 2);
  EXPECT_EQ(fot->Pasada, 0);
  EXPECT_EQ(fot->Ext->NPuntos, 0);
}

// A header without a Calibracion line goes straight from the terrain words to the strip count.
// Keywords and the model word match in either case, as "altura_vuelo" and "VoId" show.
TEST(CargaFot, WithoutCalibrationThePrincipalPointIsTheFiducialCentre) {
  TempDir dir;
  FotPtr fot;
  const std::string head =
      "altura_vuelo(m) : 4500\nCota_ref(m) : 650\nFocal(mm) : 153\nResolucion(micras) : 25\n"
      "Sis_Ref/Externa : RNDEF\nTipo_coord/Externa : planas\nUnidad/Externa : metro\n\n"
      "NPasadas : 2\nNPasada/Num_fotogramas\n1 1\n2 1\n\n";
  ASSERT_EQ(Load(dir, head + Block(2, 1, "VoId"), 2, 1, fot), kOk);
  EXPECT_EQ(fot->Calibrada, 0);
  EXPECT_EQ(fot->Marcas4, 0);
  // With no calibration the principal point is the mean of the marks, (4500, 4400).
  EXPECT_DOUBLE_EQ(fot->PPx, 4500);
  EXPECT_DOUBLE_EQ(fot->PPy, 4400);
  EXPECT_EQ(fot->HayMde, 0);
  // Square marks aligned with the image: no rotation and no residual.
  EXPECT_NEAR(fot->OriA[1], 1, 1e-15);
  EXPECT_NEAR(fot->OriA[2], 0, 1e-15);
  EXPECT_NEAR(fot->EmcGiro, 0, 1e-9);
  // All K zero: the corrected coordinates are the oriented ones, x to the right and y
  // upwards (400 rows above the centre is y = +400).
  double x = 0, y = 0;
  // Column 5000 is 500 to the right of 4500, and row 4000 is 400 above 4400. These photo
  // coordinates are still in pixels.
  ImageToPhoto(*fot, 5000, 4000, x, y);
  EXPECT_NEAR(x, 500, 1e-9);
  EXPECT_NEAR(y, 400, 1e-9);
}

TEST(CargaFot, ReadsTheProgramsTemplate) {
  // As the program's flight dialog writes it: calibration without marks, zero distortion,
  // the image corners as marks and as control points with the reference height as a
  // whole number.
  std::string text =
      "Altura_vuelo(m) : 4500.000\nCota_ref(m) :  523.700\nFocal(mm) :   153.000\n"
      "Resolucion(micras) :   25.00\nSis_Ref/Externa : RNDEF\nTipo_coord/Externa : planas\n"
      "Unidad/Externa : metro\n\nCalibracion : 1\nMarcas_fiduciarias(mm) : 0\n"
      "Coordenadas_del_PP(mm) : 0.000  0.000\nCoeficientes_distorsion_radial : 4\n"
      "Formula_Correccion_SUM{Ki*10^ei*[r^(2*i-1)]}\nK1/e1  0.0000  -4.0\n"
      "K2/e2  0.0000  -7.0\nK3/e3  0.0000  -11.0\nK4/e4  0.0000  -16.0\n\nNPasadas : 1\n"
      "NPasada/Num_fotogramas\n1 1\n\nPasada/Fotograma : 1 1\nF11.IMX\nvoid\n"
      "Marcas_fiduciarias\n";
  // Image corners of a 9000 by 8000 picture, used both as marks and as control points.
  const double corners[4][2] = {{0, 8000}, {0, 0}, {9000, 0}, {9000, 8000}};
  for (int i = 0; i < 4; ++i) {
    text += FormatC("%d %12.3f %12.3f\n", i + 1, corners[i][0], corners[i][1]);
  }
  text += "Externa/NPuntos : 4\n";
  for (int i = 0; i < 4; ++i) {
    text += FormatC("%d %12.3f %12.3f %12.3f %12.3f %5d\n", i + 1, corners[i][0], corners[i][1],
                    corners[i][0], corners[i][1], 523);
  }
  text += "Relativa/Pasada_Fotograma : 1 1\nRelativa/NPuntos : 0\n\n";
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Load(dir, text, 1, 1, fot), kOk);
  EXPECT_EQ(fot->Calibrada, 1);
  EXPECT_EQ(fot->Marcas4, 0);
  // Calibration with 0 marks keeps the rotation orientation (Marcas4 0). The principal point stays
  // at the corners' centre, (4500, 4000).
  EXPECT_DOUBLE_EQ(fot->PPx, 4500);
  EXPECT_DOUBLE_EQ(fot->PPy, 4000);
  EXPECT_DOUBLE_EQ(fot->E[3], -16);
  ASSERT_EQ(fot->Ext->NPuntos, 4);
  EXPECT_DOUBLE_EQ(fot->Ext->Puntos[3].Z, 523);
  // The whole-number height 523 against the reference 523.7 gives Hrel 4000.7.
  EXPECT_DOUBLE_EQ(fot->Ext->Puntos[3].Hrel, 4500 + 523.7 - 523);
}

// A record can be loaded again: a second photograph replaces the points, and photograph 0 leaves
// the point array empty and null.
TEST(CargaFot, ReloadingAFilledRecordReplacesItsPoints) {
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Load(dir, Flight3(), 1, 1, fot), kOk);
  const std::string path = dir / "VUELO.FLY";
  ASSERT_EQ(CargaFot(fot.get(), 2, 1, path.c_str()), kOk);
  EXPECT_EQ(fot->Pasada, 2);
  EXPECT_EQ(fot->Ext->NPuntos, 3);
  ASSERT_EQ(CargaFot(fot.get(), 1, 0, path.c_str()), kOk);
  EXPECT_EQ(fot->Ext->NPuntos, 0);
  EXPECT_EQ(fot->Ext->Puntos, nullptr);
}

// Replaces the first occurrence only, which in these texts lies in the header or in block 1 1, the
// one the cases load. A missing pattern fails the test, so a mistyped case cannot pass on the
// unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Each case loads a flight with one change and expects a code. kErrReadFileData covers the header
// and block layout, and kErrRange a photograph the flight does not list or hold.
// kErrControlPointsReading covers point lines, and kErrFiducialMarks marks that cannot be placed
// one per quadrant.
TEST(CargaFot, FailureCodes) {
  const std::string good = Flight3();
  struct Case {
    const char* what;
    std::string text;
    int strip, photo;
    int code;
  };
  const Case cases[] = {
      {"keyword letter of line 2", Replace(good, "Cota_ref", "Xota_ref"), 1, 1, kErrReadFileData},
      {"number of line 1 unreadable", Replace(good, "4500.000", "4500,0"), 1, 1, kErrReadFileData},
      {"not a number: nan", Replace(good, "153.124", "nan"), 1, 1, kErrReadFileData},
      {"zero resolution", Replace(good, "25.000", "0"), 1, 1, kErrReadFileData},
      {"a NUL byte in a word", Replace(good, "UTM30N", std::string("UTM\0N", 5)), 1, 1,
       kErrReadFileData},
      {"line 8 neither N nor C", Replace(good, "Calibracion", "Xalibracion"), 1, 1,
       kErrReadFileData},
      {"5 calibrated marks", Replace(good, "(mm) : 4", "(mm) : 5"), 1, 1, kErrReadFileData},
      {"3 distortion coefficients", Replace(good, "radial : 4", "radial : 3"), 1, 1,
       kErrReadFileData},
      {"distortion keyword", Replace(good, "K3/e3", "M3/e3"), 1, 1, kErrReadFileData},
      {"100 strips", Replace(good, "NPasadas : 2", "NPasadas : 100"), 1, 1, kErrReadFileData},
      {"negative strips", Replace(good, "NPasadas : 2", "NPasadas : -1"), 1, 1, kErrReadFileData},
      {"negative photographs", Replace(good, "2 1 \n\n", "2 -1 \n\n"), 1, 1, kErrReadFileData},
      {"strip 3 of 2", good, 3, 1, kErrRange},
      {"photo 3 of 2", good, 1, 3, kErrRange},
      {"negative strip", good, -1, 1, kErrRange},
      {"photograph listed but without a block", kHead + Block(1, 1), 1, 2, kErrRange},
      {"block keyword", Replace(good, "Pasada/Fotograma : 1 1", "Xasada/Fotograma : 1 1"), 1, 1,
       kErrReadFileData},
      {"a measured mark", Replace(good, "2      260.000      160.000", "2 260.000"), 1, 1,
       kErrReadFileData},
      {"huge point count", Replace(good, "NPuntos : 3", "NPuntos : 2000000000"), 1, 1,
       kErrReadFileData},
      {"negative point count", Replace(good, "NPuntos : 3", "NPuntos : -3"), 1, 1,
       kErrReadFileData},
      {"a control point line", Replace(good, "655.000", "abc"), 1, 1, kErrControlPointsReading},
      {"a negative identifier", Replace(good, "\n12  ", "\n-12  "), 1, 1, kErrControlPointsReading},
      {"a relative point line", Replace(good, "2050.000", "-"), 1, 1, kErrControlPointsReading},
      {"side-midpoint marks", Replace(good, "1      260.000     8640.000", "1 4500.000 8640.000"),
       1, 1, kErrFiducialMarks},
      {"two marks in a quadrant", Replace(good, "2      260.000      160.000",
                                          "2      270.000     8000.000"),
       1, 1, kErrFiducialMarks},
  };
  // Each case gets its own directory and record, so no file or state carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FotPtr fot;
    EXPECT_EQ(Load(dir, c.text, c.strip, c.photo, fot), c.code);
  }
  // A later defective block does not stop an earlier photograph from loading.
  TempDir dir;
  FotPtr fot;
  EXPECT_EQ(Load(dir, kHead + Block(1, 1) + "Pasada/Fotograma : 1 2 \n", 1, 1, fot), kOk);
  // Paths.
  fot.reset(SetMemFot());
  EXPECT_EQ(CargaFot(fot.get(), 1, 1, (dir / "MISSING.FLY").c_str()), kErrOpenFile);
  // NOMBRELARGO.FLY is absent too, but it is answered with kErrOpenHeader, not kErrOpenFile.
  EXPECT_EQ(CargaFot(fot.get(), 1, 1, (dir / "NOMBRELARGO.FLY").c_str()), kErrOpenHeader);
  // A path longer than KEL_PATH_MAX is refused with kErrFileName.
  const std::string deep = "/" + std::string(KEL_PATH_MAX, 'd') + "/V.FLY";
  EXPECT_EQ(CargaFot(fot.get(), 1, 1, deep.c_str()), kErrFileName);
}

TEST(SetHfot, RewritesTheRecordsBlockAndLoadsBackTheSameRecord) {
  TempDir dir;
  FotPtr fot;
  // The flight written as a user's editor might: lower-case keywords, "=" separators,
  // CR LF line ends.
  std::string text = Replace(Flight3(), "Cota_ref(m) :", "cota_ref(m) =");
  // at += 2 steps past the inserted CR and the LF it precedes, so every LF gets exactly one CR.
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
    text.insert(at, "\r");
  }
  ASSERT_EQ(Load(dir, text, 1, 2, fot), kOk);
  // SetPunFot kinds as these calls use them: 1 is a measured mark, 2 a control point's image
  // position and 3 its terrain X, Y, Z. Kinds 4 and 5 are the second and first image positions of
  // a relative point.
  ASSERT_EQ(SetPunFot(fot.get(), 1, 1, 261.5, 161.25, 0), kOk);
  ASSERT_EQ(SetPunFot(fot.get(), 2, 2, 7001, 1499, 0), kOk);
  ASSERT_EQ(SetPunFot(fot.get(), 3, 3, 403000, 4395000, 666.125), kOk);
  ASSERT_EQ(SetPunFot(fot.get(), 4, 1, 1111, 2222, 0), kOk);
  ASSERT_EQ(SetPunFot(fot.get(), 5, 1, 999, 1999, 0), kOk);
  // Changing the terrain height recomputes Hrel at once: 4500 + 650.5 - 666.125.
  EXPECT_DOUBLE_EQ(fot->Ext->Puntos[2].Hrel, 4500 + 650.5 - 666.125);
  // The user's own tmp.fly beside the flight file is not touched.
  WriteFile(dir / "tmp.fly", "mine");
  const std::string path = dir / "VUELO.FLY";
  ASSERT_EQ(SetHfot(fot.get(), path.c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "tmp.fly"), "mine");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  // Only VUELO.FLY and tmp.fly remain, so the rewrite leaves no other file behind.
  EXPECT_EQ(files, 2);

  const std::string written = ReadFile(path);
  // The user's keyword spelling and separator survive. The number is rewritten to twelve places
  // with three decimals, and the line ends in LF alone.
  EXPECT_NE(written.find("cota_ref(m) =      650.500 \n"), std::string::npos);
  // The rewritten block carries the new first mark and has no trailing spaces, unlike Block's
  // text.
  EXPECT_NE(written.find("Pasada/Fotograma : 1 2\nF12.IMX\nvoid\nMarcas_fiduciarias\n"
                         "1      261.500      161.250\n"),
            std::string::npos)
      << written;
  // The other blocks are copied unchanged.
  EXPECT_NE(written.find(Block(1, 1)), std::string::npos);
  EXPECT_NE(written.find(Block(2, 1)), std::string::npos);

  FotPtr again(SetMemFot());
  ASSERT_EQ(CargaFot(again.get(), 1, 2, path.c_str()), kOk);
  EXPECT_STREQ(again->NomImg, fot->NomImg);
  EXPECT_STREQ(again->NomMde, fot->NomMde);
  EXPECT_EQ(again->HayMde, 0);
  EXPECT_DOUBLE_EQ(again->MarcaX[0], 261.5);
  EXPECT_DOUBLE_EQ(again->MarcaY[0], 161.25);
  ASSERT_EQ(again->Ext->NPuntos, fot->Ext->NPuntos);
  for (int i = 0; i < fot->Ext->NPuntos; ++i) {
    const PuntoExt& a = again->Ext->Puntos[i];
    const PuntoExt& b = fot->Ext->Puntos[i];
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_DOUBLE_EQ(a.Col, b.Col);
    EXPECT_DOUBLE_EQ(a.Fila, b.Fila);
    EXPECT_DOUBLE_EQ(a.Z, b.Z);
    EXPECT_DOUBLE_EQ(a.Hrel, b.Hrel);
  }
  ASSERT_EQ(again->Rel->NPuntosRel, 1);
  EXPECT_DOUBLE_EQ(again->Rel->PuntosRel[0].X1, 999);
  EXPECT_DOUBLE_EQ(again->Rel->PuntosRel[0].Y1, 1999);
  EXPECT_DOUBLE_EQ(again->Rel->PuntosRel[0].X2, 1111);
  EXPECT_DOUBLE_EQ(again->Rel->PuntosRel[0].Y2, 2222);
  // A second rewrite of the reloaded record changes nothing.
  ASSERT_EQ(SetHfot(again.get(), path.c_str()), kOk);
  EXPECT_EQ(ReadFile(path), written);
}

TEST(SetHfot, AFailedRewriteLeavesTheFileAsItWas) {
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Load(dir, Flight3(), 1, 1, fot), kOk);
  const std::string path = dir / "VUELO.FLY";
  // The record's photograph is no longer in the file.
  WriteFile(path, kHead + Block(1, 2) + Block(2, 1));
  // Block 1 1 is gone, so the record's photograph is not found and kErrRange comes back.
  EXPECT_EQ(SetHfot(fot.get(), path.c_str()), kErrRange);
  EXPECT_EQ(ReadFile(path), kHead + Block(1, 2) + Block(2, 1));
  // The file has become unreadable.
  const std::string broken = kHead + Block(1, 1) + "Pasada/Fotograma : 1 2\n";
  WriteFile(path, broken);
  // The trailing block header has no body, so reading the file fails and the file keeps its bytes.
  EXPECT_EQ(SetHfot(fot.get(), path.c_str()), kErrReadFileData);
  EXPECT_EQ(ReadFile(path), broken);
  // A value that could not be read back.
  WriteFile(path, Flight3());
  ASSERT_EQ(SetPunFot(fot.get(), 2, 1, NAN, 0, 0), kOk);
  EXPECT_EQ(SetHfot(fot.get(), path.c_str()), kErrBadParameters);
  EXPECT_EQ(ReadFile(path), Flight3());
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  // Only VUELO.FLY is left after the failed rewrites.
  EXPECT_EQ(files, 1);
  // SetHfot needs an existing flight file that holds the record's photograph; a new path is not
  // created.
  EXPECT_EQ(SetHfot(fot.get(), (dir / "OTRO.FLY").c_str()), kErrOpenFile);
  EXPECT_EQ(SetHfot(fot.get(), (dir / "NOMBRELARGO.FLY").c_str()), kErrOpenHeader);
}

TEST(SetHfot, LongPathsFitAndAFileFoundUnderAnotherCaseIsTheOneRewritten) {
  TempDir dir;
  // A directory path of about 900 characters: the flight file's and the image's full
  // paths still fit their fields.
  std::filesystem::path deep = dir.path();
  while (deep.string().size() < 900) {
    // Components of at most 200 characters are added until the path reaches 900.
    deep /= std::string(std::min<std::size_t>(200, 900 - deep.string().size()), 'd');
  }
  std::filesystem::create_directories(deep);
  WriteFile(deep / "vuelo.fly", Flight3());
  FotPtr fot(SetMemFot());
  const std::string upper = (deep / "VUELO.FLY").string();
  // The file was written as vuelo.fly and is asked for as VUELO.FLY.
  ASSERT_EQ(CargaFot(fot.get(), 2, 1, upper.c_str()), kOk);
  EXPECT_EQ(std::string(fot->NomImg), (deep / "F21.IMX").string());
  ASSERT_EQ(SetPunFot(fot.get(), 3, 1, 1, 2, 3), kOk);
  ASSERT_EQ(SetHfot(fot.get(), upper.c_str()), kOk);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(deep)) files += e.is_regular_file();
  // One file in the directory: the rewrite went to vuelo.fly, not to a second file under the
  // upper-case name.
  EXPECT_EQ(files, 1);
  // Terrain X, Y, Z of point 1 as written, twelve places with three decimals.
  EXPECT_NE(ReadFile(deep / "vuelo.fly").find("        1.000        2.000        3.000\n"),
            std::string::npos);
}

// Index ranges follow the record: 4 marks, 3 control points and 1 relative point, all counted from
// 1. Kinds outside 1 to 5 return kOk whatever the index, and a null record gives
// kErrBadParameters.
TEST(SetPunFot, ChecksItsIndex) {
  TempDir dir;
  FotPtr fot;
  ASSERT_EQ(Load(dir, Flight3(), 1, 1, fot), kOk);
  struct Case {
    int kind, index, code;
  };
  const Case cases[] = {{1, 0, kErrRange}, {1, 5, kErrRange}, {1, 4, kOk},     {2, 4, kErrRange},
                        {3, 0, kErrRange}, {3, 3, kOk},       {4, 2, kErrRange}, {5, 1, kOk},
                        {6, 99, kOk},      {0, -5, kOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatC("kind %d index %d", c.kind, c.index));
    EXPECT_EQ(SetPunFot(fot.get(), c.kind, c.index, 1, 2, 3), c.code);
  }
  EXPECT_EQ(SetPunFot(nullptr, 1, 1, 0, 0, 0), kErrBadParameters);
}

// Parsing and then formatting Flight3 gives back the same text, so kHead and Block are in the
// rewrite layout.
TEST(FormatFlight, WritesTheRewriteLayout) {
  Flight f;
  ASSERT_EQ(ParseFlight(Flight3(), f), kOk);
  EXPECT_EQ(FormatFlight(f), Flight3());
  // Without calibration the strip count follows the terrain words.
  Flight plain;
  // Single-letter keywords are accepted. The one strip line "7 0" lists no photographs, so no
  // block follows.
  ASSERT_EQ(ParseFlight("A : 1\nC : 2\nF : 3\nR : 4\nS : a\nT : b\nU : c\nN : 1\nN\n7 0\n", plain),
            kOk);
  // Numbers come back as twelve places with three decimals and words as given, each line with a
  // trailing space.
  EXPECT_EQ(FormatFlight(plain),
            "A :        1.000 \nC :        2.000 \nF :        3.000 \nR :        4.000 \n"
            "S : a \nT : b \nU : c \n\nN : 1 \nN \n7 0 \n\n");
}

// Two strips of three and two photographs give five blocks, and the file loads.
TEST(FormatFlyTemplate, WritesTheProgramsLayoutAndLoads) {
  FlyTemplate t;
  t.flight_height = 4500;
  t.ref_height = 523.7;
  t.focal_mm = 153;
  t.resolution = 25;
  const FlyTemplatePhoto photo{"F.IMX", "void", 0, 9000, 0, 8000};
  // Strip 1 has three photographs and strip 2 has two, all alike.
  t.strips = {{photo, photo, photo}, {photo, photo}};
  const std::string text = FormatFlyTemplate(t);
  const std::string head =
      "Altura_vuelo(m) : 4500.000\nCota_ref(m) :  523.700\nFocal(mm) :   153.000\n"
      "Resolucion(micras) :   25.00\nSis_Ref/Externa : RNDEF\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("NPasadas : 2\nNPasada/Num_fotogramas\n1 3\n2 2\n\n"
                      "Pasada/Fotograma : 1 1\nF.IMX\nvoid\nMarcas_fiduciarias\n"
                      "1        0.000     8000.000\n"),
            std::string::npos)
      << text;
  // The reference height as a whole number; the last photograph of a strip pairs with the
  // first.
  EXPECT_NE(text.find("4     9000.000     8000.000     9000.000     8000.000   523\n"
                      "Relativa/Pasada_Fotograma : 1 2\n"),
            std::string::npos);
  // Photograph 1 3 exists, and its relative partner wraps back to 1 1.
  EXPECT_NE(text.find("Pasada/Fotograma : 1 3\n"), std::string::npos);
  EXPECT_NE(text.find("Relativa/Pasada_Fotograma : 1 1\nRelativa/NPuntos : 0\n\n"
                      "Pasada/Fotograma : 2 1\n"),
            std::string::npos);
  EXPECT_NE(text.find("Relativa/Pasada_Fotograma : 2 1\nRelativa/NPuntos : 0\n\n"),
            std::string::npos);
  Flight f;
  ASSERT_EQ(ParseFlight(text, f), kOk);
  // One block per photograph: 3 + 2.
  EXPECT_EQ(f.blocks.size(), 5u);
  TempDir dir;
  FotPtr fot;
  // Photograph 2 2, the last block, loads with calibration and no marks.
  ASSERT_EQ(Load(dir, text, 2, 2, fot), kOk);
  EXPECT_EQ(fot->Calibrada, 1);
  EXPECT_EQ(fot->Marcas4, 0);
  EXPECT_DOUBLE_EQ(fot->PPx, 4500);
  EXPECT_DOUBLE_EQ(fot->Ext->Puntos[3].Hrel, 4500 + 523.7 - 523);
}

// ---- Interior orientation and distortion --------------------------------------------

// A record with square marks of half-width 4000 px around (5000, 5000), scanned as an
// ordinary positive turned by `angle`, with calibrated marks at the unturned square.
FotPtr SquareMarks(double angle, double pp_px, bool four) {
  FotPtr fot(SetMemFot());
  fot->Resol = 25;
  fot->Calibrada = 1;
  fot->Marcas4 = four ? 1 : 0;
  // pp_px pixels as millimetres at 25 um: 1 px is 0.025 mm in x and -0.025 mm in y. The principal
  // point therefore sits one column right of and one row below the mark centre, before the turn.
  fot->PPxmm = pp_px * 25 / 1000;
  fot->PPymm = -pp_px * 25 / 1000;
  const double cal[4][2] = {{4000, -4000}, {-4000, -4000}, {-4000, 4000}, {4000, 4000}};
  for (int i = 0; i < 4; ++i) {
    fot->MarcaCalX[i] = cal[i][0];
    fot->MarcaCalY[i] = cal[i][1];
    const double c = std::cos(angle), s = std::sin(angle);
    // Calibration y points up and rows grow down, hence the minus sign on the y term of the row.
    fot->MarcaX[i] = 5000 + c * cal[i][0] + s * cal[i][1];
    fot->MarcaY[i] = 5000 + s * cal[i][0] - c * cal[i][1];
  }
  return fot;
}

// For a rigid square both orientations fit the marks exactly and map any pixel to the same photo
// coordinates.
TEST(InteriorOrientation, RotationAndAffineAgreeOnASquareWithAnOffset) {
  for (double angle : {0.0, 0.01, -0.2}) {
    SCOPED_TRACE(angle);
    FotPtr rot = SquareMarks(angle, 1.0, false);
    FotPtr aff = SquareMarks(angle, 1.0, true);
    ASSERT_EQ(InteriorOrientation(*rot), kOk);
    ASSERT_EQ(InteriorOrientation(*aff), kOk);
    EXPECT_NEAR(rot->EmcGiro, 0, 1e-9);
    EXPECT_NEAR(aff->EmcAfin, 0, 1e-6);
    for (auto [col, row] : {std::pair{5000.0, 5000.0}, {1200.0, 8700.0}, {9000.0, 400.0}}) {
      double xr, yr, xa, ya;
      ImageToPhoto(*rot, col, row, xr, yr);
      ImageToPhoto(*aff, col, row, xa, ya);
      EXPECT_NEAR(xr, xa, 1e-6);
      EXPECT_NEAR(yr, ya, 1e-6);
    }
    // The principal point itself maps to photo coordinates (0, 0), and the photo axes
    // are the calibration's whatever the turn of the scan.
    const double c = std::cos(angle), s = std::sin(angle);
    // The same turned and mirrored mapping that SquareMarks applies to the marks.
    auto image = [&](double x, double y) {
      return std::pair{5000 + c * x + s * y, 5000 + s * x - c * y};
    };
    for (const FotRecord* f : {rot.get(), aff.get()}) {
      double x, y;
      // (1, -1) is the principal point offset from SquareMarks with pp_px 1.
      const auto [pc, pr] = image(1, -1);
      ImageToPhoto(*f, pc, pr, x, y);
      EXPECT_NEAR(x, 0, 1e-6);
      EXPECT_NEAR(y, 0, 1e-6);
      const auto [qc, qr] = image(1001, 1999);
      ImageToPhoto(*f, qc, qr, x, y);
      EXPECT_NEAR(x, 1000, 1e-6);
      EXPECT_NEAR(y, 2000, 1e-6);
    }
  }
}

TEST(InteriorOrientation, TheBetterFittingOrientationStaysInUse) {
  // Measured marks a little sheared (the lower two moved sideways): the affine
  // orientation follows them, the rotation cannot, so the four-mark orientation stays.
  FotPtr shear = SquareMarks(0, 0, true);
  // Marks 0 and 1 are the two with row 9000, the lower ones at angle 0.
  shear->MarcaX[0] += 3;
  shear->MarcaX[1] += 3;
  ASSERT_EQ(InteriorOrientation(*shear), kOk);
  EXPECT_EQ(shear->Marcas4, 1);
  EXPECT_LT(shear->EmcAfin, shear->EmcGiro);
  // Calibrated marks that disagree with a clean square: the rotation wins.
  FotPtr bad_cal = SquareMarks(0, 0, true);
  bad_cal->MarcaCalX[0] += 30;
  ASSERT_EQ(InteriorOrientation(*bad_cal), kOk);
  EXPECT_EQ(bad_cal->Marcas4, 0);
  EXPECT_NEAR(bad_cal->OriA[1], 1, 1e-12);
}

TEST(Distortion, CentreAndTheTablesEnds) {
  FotPtr fot = SquareMarks(0, 0, false);
  ASSERT_EQ(InteriorOrientation(*fot), kOk);
  double x, y;
  // At the principal point there is nothing to correct, whatever the table.
  fot->K[0] = 5;
  fot->E[0] = -3;
  // At radius 0 every term K 10^e r^(2i-1) is zero, so the centre comes out exactly (0, 0).
  ASSERT_EQ(ImageToPhoto(*fot, 5000, 5000, x, y), kOk);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // First entry only: dr = K1 10^e1 r; last entry only: dr = K4 10^e4 r^7 (r in
  // thousands of pixels).
  struct Case {
    int entry;
    double k, e, dr_at_4;
  };
  // At 4000 px, r = 4. K1 10^e1 r = 5e-3 * 4 = 0.02, and K4 10^e4 r^7 = 2e-7 * 16384 = 0.0032768,
  // in thousands of pixels.
  const Case cases[] = {{0, 5, -3, 5e-3 * 4}, {3, 2, -7, 2e-7 * 16384}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    for (int i = 0; i < 4; ++i) fot->K[i] = 0;
    fot->K[c.entry] = c.k;
    fot->E[c.entry] = c.e;
    EXPECT_NEAR(RadialDistortion(*fot, 4), c.dr_at_4, 1e-12);
    // (9000, 5000) lies 4000 px right of the centre, so x is shortened by 1000 dr: 3980 in the
    // first case.
    ASSERT_EQ(ImageToPhoto(*fot, 9000, 5000, x, y), kOk);
    EXPECT_NEAR(x, 4000 * (4 - c.dr_at_4) / 4, 1e-9);
    EXPECT_NEAR(y, 0, 1e-9);
    // The one-step reverse comes back within its approximation; the exact one exactly.
    double col, row;
    ASSERT_EQ(PhotoToImage(*fot, x, y, col, row), kOk);
    // 0.05 px is the tolerance allowed to the one-step reverse at this radius.
    EXPECT_NEAR(col, 9000, 0.05);
    ASSERT_EQ(PhotoToImageExact(*fot, x, y, col, row), kOk);
    EXPECT_NEAR(col, 9000, 1e-9);
    EXPECT_NEAR(row, 5000, 1e-9);
  }
  // A distortion that swallows the radius cannot be reversed.
  for (int i = 0; i < 4; ++i) fot->K[i] = 0;
  fot->K[0] = 1;
  fot->E[0] = 0;
  // dr equals r, so every radius corrects to zero and no image point maps to x = 100. The reverse
  // fails with kErrRaysDivZero.
  EXPECT_EQ(PhotoToImage(*fot, 100, 0, x, y), kErrRaysDivZero);
}

}  // namespace
}  // namespace kel::test
