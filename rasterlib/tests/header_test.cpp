/*
 * Tests for loading, checking, writing and unloading image headers. Each test builds an image with
 * the fixtures and usually edits one header line with WithLine. It then calls CargaImg, LeeCab,
 * CreaCab, GrabaImg, DescargaImg or HayPal and checks the returned code, the record's fields or
 * the written bytes. The cases cover the code for each broken line, text forms the reader accepts,
 * VOID and zero-band images, and that a rewrite is byte-for-byte stable. They also check that a
 * refused write leaves the existing header file untouched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "kel/bandbuf.h"
#include "kel/image.h"
#include "kel/vocabulary.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// The header text with the first line starting with `keyword` replaced (or removed when
// `line` is empty).
std::string WithLine(std::string text, const std::string& keyword, const std::string& line) {
  // The keyword is matched only after a newline, so the first line of the text can never be
  // targeted; the version cases cut that line off with substr instead. The +1 moves from the
  // newline to the keyword's first letter.
  const auto start = text.find("\n" + keyword) + 1;
  const auto end = text.find('\n', start) + 1;
  // An empty `line` removes the whole line, including its newline. Otherwise a newline is
  // appended, so a `line` that already starts and ends with one leaves blank lines around it.
  return text.replace(start, end - start, line.empty() ? "" : line + "\n");
}

TEST(CargaImg, LoadsTheHeaderAndItsBands) {
  TempDir dir;
  // Every band value is 7, and each band goes to its own file named after the image with the band
  // number appended.
  const auto header = MakeImage(dir, {.type = "INTEGER", .columns = 100, .rows = 50, .bands = 2},
                                [](int, int64_t) { return 7; });
  // 100 columns x 50 rows = 5000 cells in 10000 bytes, so each INTEGER value takes 2 bytes in a
  // band file.
  EXPECT_EQ(fs::file_size(dir / "SCENE1.RAW"), 10000u);
  Img img = Load(header);
  const CabRecord& cab = *img->cab;
  EXPECT_EQ(img->loaded, 1);
  EXPECT_STREQ(cab.version, "1.0");
  // The description is kept with the blanks that surround it on its line, not trimmed.
  EXPECT_STREQ(cab.description, " Test scene ");
  EXPECT_STREQ(cab.data_type, "INTEGER");
  EXPECT_EQ(cab.columns, 100);
  EXPECT_EQ(cab.rows, 50);
  EXPECT_EQ(cab.band_count, 2);
  // Band names are indexed from 1, and each one is stored with the header's directory in front.
  EXPECT_EQ(std::string(cab.file_names[2]), dir / "SCENE2.RAW");
  EXPECT_EQ(std::string(img->directory), dir.path().string() + "/");
  EXPECT_EQ(std::string(img->prefix), dir / "SCENE");
  EXPECT_DOUBLE_EQ(cab.cell_x, 1.2);
  EXPECT_DOUBLE_EQ(cab.cell_y, 1.8);
  EXPECT_DOUBLE_EQ(cab.max_y, 4500090.0);
}

TEST(CargaImg, FailureCodes) {
  TempDir dir;
  const ImageSpec shape{.columns = 4, .rows = 3, .bands = 2};
  const std::string good = HeaderText(shape);
  MakeImage(dir, shape, [](int, int64_t) { return 1; });
  struct Case { const char* what; std::string text; int code; };
  // Each case starts from the valid `good` header and breaks or removes one line, so the expected
  // code pins down which check failed.
  const Case cases[] = {
      {"good header", good, 0},
      {"version missing", good.substr(good.find('\n') + 1), 2},
      {"version too long", "Version : 1.00 \n" + good.substr(good.find('\n') + 1), 2},
      {"data title letter", WithLine(good, "Datos", "Zatos :"), 3},
      {"description without separator", WithLine(good, "Descripcion", "Descripcion"), 4},
      {"description too long", WithLine(good, "Descripcion", "Descripcion : " + std::string(300, 'x')), 4},
      {"date letter", WithLine(good, "Fecha", "Date : 1999"), 5},
      {"sensor letter", WithLine(good, "Sensor", "Zensor : TM"), 6},
      {"sensor word", WithLine(good, "Sensor", "Sensor : LANDSAT"), 7},
      {"sensor too long", WithLine(good, "Sensor", "Sensor : " + std::string(40, 'S')), 6},
      {"type letter", WithLine(good, "Tipo_Datos", "Xipo : BYTE"), 7},
      {"type word", WithLine(good, "Tipo_Datos", "Tipo_Datos : WORD"), 8},
      {"columns negative", WithLine(good, "Columnas", "Columnas : -4"), 9},
      {"columns beyond 32 bits", WithLine(good, "Columnas", "Columnas : 4294967300"), 9},
      {"columns not a number", WithLine(good, "Columnas", "Columnas : four"), 9},
      {"rows missing value", WithLine(good, "Filas", "Filas :"), 10},
      {"bands 21", WithLine(good, "Nbandas", "Nbandas : 21"), 11},
      {"bands negative", WithLine(good, "Nbandas", "Nbandas : -1"), 11},
      {"band line missing", WithLine(good, "Banda2", ""), 12},
      {"band token climbs out", WithLine(good, "Banda2", "Banda2 : ..\\SCENE2"), 12},
      {"band token with a directory", WithLine(good, "Banda2", "Banda2 : sub/SCENE2"), 12},
      {"reference not listed", WithLine(good, "Sis_Ref", "Sis_Ref. : NOWHERE"), 51},
      {"reference letter", WithLine(good, "Sis_Ref", "Ref : UTM30N"), 14},
      {"coordinate letter", WithLine(good, "Tipo_Coord", "Coord : PLANAS"), 17},
      {"coordinate word", WithLine(good, "Tipo_Coord", "Tipo_Coord. : POLAR"), 18},
      {"unit letter", WithLine(good, "Unidad", "Xunidad : METRO"), 19},
      {"unit word", WithLine(good, "Unidad", "Unidad : METRE"), 20},
      {"min x not a number", WithLine(good, "Min.X", "Min.X : abc"), 21},
      {"min x NaN", WithLine(good, "Min.X", "Min.X : nan"), 21},
      {"max x infinite", WithLine(good, "Max.X", "Max.X : inf"), 22},
      {"min y missing value", WithLine(good, "Min.Y", "Min.Y :"), 23},
      {"max y line missing", WithLine(good, "Max.Y", ""), 29},
      {"equal x", WithLine(good, "Max.X", "Max.X : 400000"), 21},
      {"equal y", WithLine(good, "Max.Y", "Max.Y : 4500000"), 23},
      {"TM with 2 bands", WithLine(good, "Sensor", "Sensor : tm"), 37},
      {"undefined type with a band", WithLine(good, "Tipo_Datos", "Tipo_Datos : VNDEF"), 8},
      {"band file of the wrong size", WithLine(good, "Columnas", "Columnas : 5"), 42},
      {"band file missing", WithLine(good, "Banda2", "Banda2 : OTHER"), 24},
  };
  // The same CASE.IMX file is overwritten for every case, and a fresh record is used each time so
  // no earlier load affects the result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "CASE.IMX", c.text);
    Img img(SetMemImg());
    EXPECT_EQ(CargaImg(img.get(), (dir / "CASE.IMX").c_str()), c.code);
    // A failed load must leave the record unloaded, whatever code it returns.
    EXPECT_EQ(img->loaded, c.code == 0 ? 1 : 0);
  }
  Img img(SetMemImg());
  // A header file that does not exist gives code 1.
  EXPECT_EQ(CargaImg(img.get(), (dir / "NONE.IMX").c_str()), 1);
  // This file does not exist either, yet the result is 15 rather than 1, so the name is checked
  // before any attempt to open the file.
  EXPECT_EQ(CargaImg(img.get(), (dir / "LONGNAME1.IMX").c_str()), 15);
  // A bare name with no directory part is refused with 15 as well.
  EXPECT_EQ(CargaImg(img.get(), "CASE.IMX"), 15);
}

TEST(CargaImg, TolerantReading) {
  TempDir dir;
  const ImageSpec shape{.bands = 2};
  MakeImage(dir, shape, [](int, int64_t) { return 1; });
  std::string crlf;
  // Rewrites every LF as CR LF to check that the reader accepts either line end.
  for (char c : HeaderText(shape)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case { const char* what; std::string text; };
  const Case cases[] = {
      {"CR LF line ends", crlf},
      {"lower-case words", WithLine(WithLine(HeaderText(shape), "Tipo_Datos", "tipo_datos : byte"),
                                    "Unidad", "unidad : metro")},
      {"lower-case band tokens", WithLine(HeaderText(shape), "Banda1", "banda1 : scene1")},
      {"blank lines between items", WithLine(HeaderText(shape), "Filas", "\nFilas : 3\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "CASE.IMX", c.text);
    Img img = Load(dir / "CASE.IMX");
    // Whatever form each case gives its lines in, the loaded fields come out upper-case and
    // identical.
    EXPECT_STREQ(img->cab->data_type, "BYTE");
    EXPECT_STREQ(img->cab->unit, "METRO");
    EXPECT_EQ(std::string(img->cab->file_names[1]), dir / "SCENE1.RAW");
    // The date keeps one blank on each side, as the description does in the load test.
    EXPECT_STREQ(img->cab->date, " 12/12/2026 ");
  }
}

TEST(CargaImg, VoidBandsAndNoBands) {
  TempDir dir;
  const ImageSpec shape{.bands = 2};
  MakeImage(dir, shape, [](int, int64_t) { return 1; });
  // The band-2 file is deleted, so the load can only succeed if a VOID band needs no file.
  fs::remove(dir / "SCENE2.RAW");
  WriteFile(dir / "VOIDS.IMX", WithLine(HeaderText(shape), "Banda2", "Banda2      : void"));
  Img img = Load(dir / "VOIDS.IMX");
  // void_band is indexed by band number from 1: band 1 has data and band 2 is VOID.
  EXPECT_EQ(img->void_band[1], 0);
  EXPECT_EQ(img->void_band[2], 1);
  ASSERT_EQ(GrabaImg(img.get(), (dir / "OUT.IMX").c_str()), 0);
  // The lower-case "void" is written back as "VOID".
  EXPECT_NE(ReadFile(dir / "OUT.IMX").find("Banda2      : VOID\n"), std::string::npos);

  std::string none = WithLine(HeaderText(shape), "Nbandas", "Nbandas     : 0 ");
  // With the count set to 0 and both band lines removed, the header has no band lines at all, and
  // this must still load.
  none = WithLine(WithLine(none, "Banda1", ""), "Banda2", "");
  WriteFile(dir / "NONE.IMX", none);
  Img empty = Load(dir / "NONE.IMX");
  EXPECT_EQ(empty->cab->band_count, 0);
}

TEST(CargaImg, FindsFilesWhateverTheirCase) {
  TempDir dir;
  MakeImage(dir, {.name = "scene", .bands = 1}, [](int, int64_t) { return 1; });
  // Header and band file written in lower case; the system forms upper-case band names.
  Img img = Load(dir / "SCENE.IMX");
  // Opening band 1 only succeeds if the lower-case band file on disk is found under the upper-case
  // name the system forms.
  EXPECT_EQ(AbreBan(img.get(), 1, 'l'), 0);
}

TEST(CargaImg, ReloadingUnloadsFirst) {
  TempDir dir;
  const auto header = MakeImage(dir, {}, [](int, int64_t) { return 1; });
  Img img = Load(header);
  // Band 1 is left open so the reload can show that it gets closed.
  ASSERT_EQ(AbreBan(img.get(), 1, 'l'), 0);
  ASSERT_EQ(CargaImg(img.get(), header.c_str()), 0);
  EXPECT_EQ(img->band_open[1], 0);
  // Reloading into the same record unloads it first, so band 1 is closed and its file pointer
  // cleared before the new header is read.
  EXPECT_EQ(img->cab->files[1], nullptr);
}

TEST(Header, WrittenByteForByte) {
  TempDir dir;
  // The record is filled by hand with lower-case words and mixed path separators to show how
  // CreaCab normalises them.
  CabRecord* cab = SetMemCab();
  std::strcpy(cab->version, "1.0");
  std::strcpy(cab->description, "Scene");
  std::strcpy(cab->date, "12/12/2026");
  std::strcpy(cab->sensor, "rgb");
  std::strcpy(cab->data_type, "byte");
  cab->columns = 100;
  cab->rows = 50;
  cab->band_count = 3;
  std::strcpy(cab->file_names[1], "C:\\D\\SCENE1.RAW");
  std::strcpy(cab->file_names[2], "C:\\D\\SCENE2.RAW");
  std::strcpy(cab->file_names[3], "/d/SCENE3.RAW");
  std::strcpy(cab->ref_system, "utm30n");
  std::strcpy(cab->coord_type, "PLANAS");
  std::strcpy(cab->unit, "METRO");
  cab->min_x = 400000;
  cab->max_x = 403000.5;
  cab->min_y = 4498500.25;
  cab->max_y = 4500000;
  ASSERT_EQ(CreaCab(cab, (dir / "OUT.IMX").c_str()), 0);
  // In the expected text, sensor, type and reference are upper-cased, and Datos_Imagen is written
  // with an empty value. Each band line keeps only the file stem, whether the path used
  // backslashes or slashes. Coordinates take 12 characters with 3 decimals, e.g. 4498500.25
  // becomes " 4498500.250".
  const std::string expected =
      "Version     : 1.0 \n"
      "Datos_Imagen :  \n"
      "Descripcion : Scene \n"
      "Fecha_Img   : 12/12/2026 \n"
      "Sensor      : RGB \n"
      "Tipo_Datos  : BYTE \n"
      "Columnas    : 100 \n"
      "Filas       : 50 \n"
      "Nbandas     : 3 \n"
      "Banda1      : SCENE1\n"
      "Banda2      : SCENE2\n"
      "Banda3      : SCENE3\n"
      "Sis_Ref.    : UTM30N \n"
      "Tipo_Coord. : PLANAS \n"
      "Unidad      : METRO \n"
      "Min.X       :   400000.000 \n"
      "Max.X       :   403000.500 \n"
      "Min.Y       :  4498500.250 \n"
      "Max.Y       :  4500000.000 \n";
  EXPECT_EQ(ReadFile(dir / "OUT.IMX"), expected);
  // Reading it back and writing it again gives the same bytes (no blanks gained).
  CabRecord* back = SetMemCab();
  ASSERT_EQ(LeeCab(back, (dir / "OUT.IMX").c_str()), 0);
  // The reader adds the blank after the colon to the value, so the description comes back as "
  // Scene ".
  EXPECT_STREQ(back->description, " Scene ");
  std::strcpy(back->file_names[1], "C:\\D\\SCENE1.RAW");
  ASSERT_EQ(CreaCab(back, (dir / "OUT2.IMX").c_str()), 0);
  // Writing the read-back record must not add a second blank to each value.
  EXPECT_EQ(ReadFile(dir / "OUT2.IMX"), expected);
  FreeMemCab(back);
  FreeMemCab(cab);
}

TEST(Header, WriterChecksAndLeavesNoPartialFile) {
  TempDir dir;
  // Seven bands with sensor TM is a valid combination, which is what makes the "bands for the
  // sensor" case, with 6 bands, fail with 37.
  const auto header = MakeImage(dir, {.sensor = "TM", .bands = 7}, [](int, int64_t) { return 1; });
  Img img = Load(header);
  const std::string original = ReadFile(header);
  struct Case { const char* what; std::function<void(CabRecord&)> change; int code; };
  const Case cases[] = {
      {"data type", [](CabRecord& c) { std::strcpy(c.data_type, "WORD"); }, 8},
      {"coordinates", [](CabRecord& c) { std::strcpy(c.coord_type, "X"); }, 18},
      {"sensor", [](CabRecord& c) { std::strcpy(c.sensor, "X"); }, 7},
      {"unit", [](CabRecord& c) { std::strcpy(c.unit, "X"); }, 20},
      {"bands for the sensor", [](CabRecord& c) { c.band_count = 6; }, 37},
      {"equal x", [](CabRecord& c) { c.max_x = c.min_x; }, 21},
      {"equal y", [](CabRecord& c) { c.max_y = c.min_y; }, 23},
      {"description with a line end", [](CabRecord& c) { std::strcpy(c.description, "a\nb"); }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case loads its own copy, so one case's change never leaks into the next.
    Img copy = Load(header);
    c.change(*copy->cab);
    EXPECT_EQ(GrabaImg(copy.get(), header.c_str()), c.code);
    // After every refused write the header on disk must still be byte-identical to the original,
    // so nothing is written until all checks pass.
    EXPECT_EQ(ReadFile(header), original);
  }
  // Writing the header that is loaded replaces it whole.
  EXPECT_EQ(GrabaImg(img.get(), header.c_str()), 0);
  // Writing the loaded record over its own header file gives back exactly the same bytes.
  EXPECT_EQ(ReadFile(header), original);
  // A path whose directory does not exist gives 1.
  EXPECT_EQ(GrabaImg(img.get(), (dir / "nodir/X.IMX").c_str()), 1);
  Img unloaded(SetMemImg());
  // Writing from a record that was never loaded gives 36.
  EXPECT_EQ(GrabaImg(unloaded.get(), header.c_str()), 36);
}

TEST(Header, LongDateKeptWhole) {
  TempDir dir;
  const ImageSpec shape;
  MakeImage(dir, shape, [](int, int64_t) { return 1; });
  const std::string date = "12 de diciembre de 2026, 10:30:00 hora local de Madrid";
  WriteFile(dir / "DATE.IMX", WithLine(HeaderText(shape), "Fecha", "Fecha_Img   : " + date + " "));
  Img img = Load(dir / "DATE.IMX");
  // A long free-text date is kept whole, with the blanks around it.
  EXPECT_EQ(std::string(img->cab->date), " " + date + " ");

  // The longest value a field holds still writes and reads back to the same header.
  const std::string longest(kTextField - 3, 'd');
  // Three blanks on each side of the longest value are read as one blank on each side, so the
  // value plus its two blanks fills the field.
  WriteFile(dir / "LONG.IMX", WithLine(HeaderText(shape), "Fecha", "Fecha_Img   :    " + longest + "   "));
  Img first = Load(dir / "LONG.IMX");
  ASSERT_EQ(GrabaImg(first.get(), (dir / "LONG2.IMX").c_str()), 0);
  Img second = Load(dir / "LONG2.IMX");
  EXPECT_EQ(std::string(second->cab->date), " " + longest + " ");
  ASSERT_EQ(GrabaImg(second.get(), (dir / "LONG3.IMX").c_str()), 0);
  // The second write reproduces the first, so the longest value survives repeated round trips
  // unchanged.
  EXPECT_EQ(ReadFile(dir / "LONG2.IMX"), ReadFile(dir / "LONG3.IMX"));
  // Two more characters and no trailing blank make the value too long for the field, and the load
  // is refused with 5.
  WriteFile(dir / "LONG.IMX", WithLine(HeaderText(shape), "Fecha", "Fecha_Img   : " + longest + "dd"));
  Img refused(SetMemImg());
  EXPECT_EQ(CargaImg(refused.get(), (dir / "LONG.IMX").c_str()), 5);
}

TEST(DescargaImg, ResetsTheRecord) {
  TempDir dir;
  const auto header = MakeImage(dir, {.bands = 1}, [](int, int64_t) { return 1; });
  Img img = Load(header);
  ASSERT_EQ(AbreBan(img.get(), 1, 'l'), 0);
  img->hist_values = static_cast<float*>(std::malloc(4 * sizeof(float)));
  img->hist_counts = static_cast<int32_t*>(std::malloc(4 * sizeof(int32_t)));
  // The histogram buffers must be freed even when hist_band is 0.
  img->hist_band = 0;  // even when no band is recorded, nothing leaks
  img->mean[1] = 5;
  ASSERT_EQ(DescargaImg(img.get()), 0);
  EXPECT_EQ(img->loaded, 0);
  EXPECT_EQ(img->hist_values, nullptr);
  EXPECT_EQ(img->hist_counts, nullptr);
  EXPECT_EQ(img->band_open[1], 0);
  EXPECT_EQ(img->mean[1], 0);
  // After unloading, each text field holds its undefined marker and the counts are zero.
  EXPECT_STREQ(img->cab->sensor, "SNDEF");
  EXPECT_STREQ(img->cab->ref_system, "RNDEF");
  EXPECT_STREQ(img->cab->unit, "UNDEF");
  EXPECT_STREQ(img->cab->data_type, "VNDEF");
  EXPECT_STREQ(img->cab->coord_type, "CNDEF");
  EXPECT_EQ(img->cab->columns, 0);
  // Unloading an already unloaded record gives 36.
  EXPECT_EQ(DescargaImg(img.get()), 36);
  // Both free functions accept a null pointer and return 0.
  EXPECT_EQ(FreeMemImg(nullptr), 0);
  EXPECT_EQ(FreeMemCab(nullptr), 0);
}

TEST(HayPal, OnlyOneBandImagesHavePalettes) {
  TempDir dir;
  const auto one = MakeImage(dir, {.name = "ONE", .bands = 1}, [](int, int64_t) { return 1; });
  const auto three = MakeImage(dir, {.name = "THREE", .bands = 3}, [](int, int64_t) { return 1; });
  Img img1 = Load(one);
  // Without a .pal file next to the header, the result is 62.
  EXPECT_EQ(HayPal(img1.get()), 62);
  WriteFile(dir / "ONE.pal", std::string(768, '\0'));
  WriteFile(dir / "THREE.pal", std::string(768, '\0'));
  // A 768-byte file named after the header's stem, with the .pal extension, counts as a palette
  // for a one-band image.
  EXPECT_EQ(HayPal(img1.get()), 0);
  Img img3 = Load(three);
  // Even with its palette file present, a three-band image is reported as having none.
  EXPECT_EQ(HayPal(img3.get()), 62);
}

}  // namespace
}  // namespace kel::test
