/*
 * Tests loading DBV vector files into a record with CargaVec, writing them back with GrabaVec, and
 * freeing records and entities. The DBV text these tests build is whitespace-separated: a
 * reference name, min and max X, min and max Y, X and Y resolution, then entities as "identifier
 * count" followed by count x y z triples, and a final "0 0". Each test writes its input into a
 * TempDir and loads it into a fresh record from SetMemVec. It then checks the record's counters
 * and arrays, and compares GrabaVec's output with an expected text byte for byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fixtures.h"
#include "kel/vector.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// Holds a one-vertex entity (7) and a four-vertex entity (12) whose last vertex repeats its first,
// so it loads as a polygon; the text is already in GrabaVec's column layout, so a load and write
// must give it back unchanged.
const char kPointAndTriangle[] =
    "RNDEF\n"
    "  400000.000   403000.000\n"
    " 4497000.000  4500000.000\n"
    "      30.000       30.000\n"
    "7 1\n"
    "  400100.500  4499000.250  12.125\n"
    "12 4\n"
    "  400000.000  4497000.000 100.000\n"
    "  403000.000  4497000.000 200.000\n"
    "  401500.000  4500000.000 1500.500\n"
    "  400000.000  4497000.000 100.000\n"
    "0 0\n";

TEST(CargaVec, LoadsEntitiesAndWritesThemBackByteForByte) {
  TempDir dir;
  WriteFile(dir / "IN.DBV", kPointAndTriangle);
  Vec vec(SetMemVec());
  ASSERT_EQ(CargaVec(vec.get(), (dir / "IN.DBV").c_str()), 0);
  EXPECT_STREQ(vec->SisRef, "RNDEF");
  EXPECT_EQ(vec->NumEnt, 2u);
  // Five coordinates: one for the point and four for the polygon, so the polygon's vertices start
  // at index 1 and Z[3] is its third vertex, 1500.5.
  EXPECT_EQ(vec->NumCoor, 5u);
  EXPECT_EQ(vec->NumPun, 1);
  EXPECT_EQ(vec->NumLin, 0);
  EXPECT_EQ(vec->NumPol, 1u);
  EXPECT_EQ(vec->Id[0], 7u);
  EXPECT_EQ(vec->Id[1], 12u);
  EXPECT_EQ(vec->IniEnt[1], 1u);
  EXPECT_EQ(vec->NumPunEnt[1], 4u);
  EXPECT_EQ(vec->Tipo[0], kTipoPunto);
  EXPECT_EQ(vec->Tipo[1], kTipoPoligono);
  EXPECT_DOUBLE_EQ(vec->Z[3], 1500.5);
  EXPECT_DOUBLE_EQ(vec->MaxY, 4500000.0);
  EXPECT_DOUBLE_EQ(vec->ResY, 30.0);
  // The record keeps the path it was loaded from.
  EXPECT_EQ(std::string(vec->NomFile), dir / "IN.DBV");

  ASSERT_EQ(GrabaVec(vec.get(), (dir / "OUT.dbv").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "OUT.dbv"), kPointAndTriangle);
}

// The kind comes from comparing the first and last vertex: one vertex gives a point, a matching
// pair gives a polygon, anything else a line; differences below 0.001 (5 against 5.0009) still
// match, while 0.001 apart does not, even at 4.5 million.
TEST(CargaVec, KindsByTheFirstAndLastVertex) {
  struct Case { const char* what; const char* vertices; int kind; };
  const Case cases[] = {
      {"one vertex", "1 1\n0 0 0\n", kTipoPunto},
      {"two coincident vertices", "1 2\n5 5 5\n5.0009 5 5.0009\n", kTipoPoligono},
      {"Z differs by 0.001", "1 2\n5 5 5\n5 5 5.001\n", kTipoLinea},
      {"written with three decimals", "1 2\n1 1 10.000\n1 1 10.001\n", kTipoLinea},
      {"large coordinates 0.001 apart", "1 2\n4499999.999 1 1\n4500000.000 1 1\n", kTipoLinea},
      {"Y differs", "1 3\n0 0 0\n1 1 0\n0 -1 0\n", kTipoLinea},
      {"entity without vertices", "5 0\n", kTipoPunto},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The header is given on one line, since line breaks in the DBV text count as ordinary
    // separators.
    WriteFile(dir / "K.DBV", std::string("RNDEF 0 1 0 1 1 1\n") + c.vertices + "0 0\n");
    Vec vec(SetMemVec());
    ASSERT_EQ(CargaVec(vec.get(), (dir / "K.DBV").c_str()), 0);
    EXPECT_EQ(vec->Tipo[0], c.kind);
    // Each entity raises exactly one of the three kind counters.
    EXPECT_EQ(vec->NumPun + vec->NumLin + static_cast<int32_t>(vec->NumPol), 1);
  }
}

TEST(CargaVec, FailureCodes) {
  const std::string head = "RNDEF\n0 10\n0 10\n1 1\n";
  struct Case { const char* what; std::string name; std::string text; int code; };
  const Case cases[] = {
      {"good file", "A.DBV", head + "3 1\n1 2 3\n0 0\n", 0},
      {"lower-case extension", "A.dbv", head + "3 1\n1 2 3\n0 0\n", 0},
      {"mixed-case extension", "A.Dbv", head + "3 1\n1 2 3\n0 0\n", 0},
      {"identifier 0 is an ordinary entity", "A.DBV", head + "0 3\n1 2 3\n4 5 6\n7 8 9\n0 0\n", 0},
      {"negative identifier", "A.DBV", head + "-10 1\n1 2 3\n0 0\n", 0},
      {"CR LF and odd layout", "A.DBV", "RNDEF\r\n0 10 0\r\n10 1 1 3\r\n1 1 2 3 0\r\n0\r\n", 0},
      {"other extension", "A.DBX", head + "3 1\n1 2 3\n0 0\n", 15},
      {"only the end mark", "A.DBV", head + "0 0\n", 52},
      {"no end mark", "A.DBV", head + "3 1\n1 2 3\n", 52},
      {"vertex cut short", "A.DBV", head + "3 2\n1 2 3\n4 5\n", 52},
      {"header value missing", "A.DBV", "RNDEF\n0 10\n0 10\n1\n", 52},
      {"header value not a number", "A.DBV", "RNDEF\n0 ten\n0 10\n1 1\n3 1\n1 2 3\n0 0\n", 52},
      {"not a number", "A.DBV", head + "3 1\n1 2 x\n0 0\n", 52},
      {"NaN coordinate", "A.DBV", head + "3 1\nnan 2 3\n0 0\n", 52},
      {"infinite coordinate", "A.DBV", head + "3 1\n1 inf 3\n0 0\n", 52},
      {"trailing letters", "A.DBV", head + "3 1\n1 2 3m\n0 0\n", 52},
      {"decimal comma", "A.DBV", head + "3 1\n1,5 2 3\n0 0\n", 52},
      {"negative count", "A.DBV", head + "3 -1\n0 0\n", 52},
      {"count beyond 32 bits", "A.DBV", head + "3 4294967297\n1 2 3\n0 0\n", 52},
      {"huge count, few vertices", "A.DBV", head + "3 4000000000\n1 2 3\n0 0\n", 52},
      {"identifier beyond 32 bits", "A.DBV", head + "4294967296 1\n1 2 3\n0 0\n", 52},
      {"endless token", "A.DBV", head + "3 1\n1 2 " + std::string(100000, '7') + "\n0 0\n", 52},
      {"reference longer than 19", "A.DBV", std::string(20, 'R') + "\n0 10\n0 10\n1 1\n3 1\n1 2 3\n0 0\n", 52},
      {"NUL byte in the reference", "A.DBV", std::string("\0RNDEF", 6) + " 0 10 0 10 1 1\n3 1\n1 2 3\n0 0\n", 52},
      {"empty file", "A.DBV", "", 52},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / c.name, c.text);
    Vec vec(SetMemVec());
    EXPECT_EQ(CargaVec(vec.get(), (dir / c.name).c_str()), c.code);
  }
  // One record is reused for the checks on the name and on the record pointer; a null record gives
  // 68 even though A.DBV exists.
  Vec vec(SetMemVec());
  EXPECT_EQ(CargaVec(vec.get(), (dir / "NONE.DBV").c_str()), 16);
  EXPECT_EQ(CargaVec(vec.get(), "DBV"), 15);
  EXPECT_EQ(CargaVec(vec.get(), nullptr), 15);
  EXPECT_EQ(CargaVec(nullptr, (dir / "A.DBV").c_str()), 68);
}

TEST(CargaVec, FailedLoadKeepsTheRecord) {
  TempDir dir;
  WriteFile(dir / "GOOD.DBV", kPointAndTriangle);
  // The count says 2 but only one vertex follows and there is no end mark, so the load fails
  // partway through.
  WriteFile(dir / "BAD.DBV", "RNDEF 0 1 0 1 1 1\n3 2\n1 1 1\n");
  Vec vec(SetMemVec());
  ASSERT_EQ(CargaVec(vec.get(), (dir / "GOOD.DBV").c_str()), 0);
  EXPECT_EQ(CargaVec(vec.get(), (dir / "BAD.DBV").c_str()), 52);
  // The failed load leaves the earlier entities and file name in place, as the rewrite that
  // follows shows.
  EXPECT_EQ(vec->NumEnt, 2u);
  EXPECT_EQ(std::string(vec->NomFile), dir / "GOOD.DBV");
  ASSERT_EQ(GrabaVec(vec.get(), (dir / "AGAIN.DBV").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "AGAIN.DBV"), kPointAndTriangle);
  // Loading again over a loaded record replaces its arrays without leaking them.
  ASSERT_EQ(CargaVec(vec.get(), (dir / "AGAIN.DBV").c_str()), 0);
  EXPECT_EQ(vec->NumCoor, 5u);
}

TEST(GrabaVec, EmptyVectorsAndRounding) {
  TempDir dir;
  Vec vec(SetMemVec());
  // IniVec sets the extent and resolution of an empty record and gives it a four-space file name.
  ASSERT_EQ(IniVec(vec.get(), 380000, 410720, 4449280, 4480000, 30, 30), 0);
  EXPECT_STREQ(vec->NomFile, "    ");
  ASSERT_EQ(GrabaVec(vec.get(), (dir / "EMPTY.DBV").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "EMPTY.DBV"),
            "RNDEF\n  380000.000   410720.000\n 4449280.000  4480000.000\n"
            "      30.000       30.000\n0 0\n");
  // What GrabaVec writes for an empty vector does not load: a list must hold an entity.
  EXPECT_EQ(CargaVec(vec.get(), (dir / "EMPTY.DBV").c_str()), 52);

  // Identifier 4294967286 is stored as an unsigned 32-bit value that reads as -10 when taken as
  // signed; GrabaVec writes it back unsigned.
  WriteFile(dir / "R.DBV", "UTM30N 0 1 0 1 1 1\n4294967286 2\n1.23456 -0.0004 123456.78949\n"
                           "0 9 -1\n0 0\n");
  ASSERT_EQ(CargaVec(vec.get(), (dir / "R.DBV").c_str()), 0);
  EXPECT_EQ(static_cast<int32_t>(vec->Id[0]), -10);
  ASSERT_EQ(GrabaVec(vec.get(), (dir / "R2.DBV").c_str()), 0);
  // Values are written with three decimals: 1.23456 becomes 1.235, 123456.78949 becomes
  // 123456.789, and -0.0004 keeps its sign as -0.000.
  EXPECT_EQ(ReadFile(dir / "R2.DBV"),
            "UTM30N\n       0.000        1.000\n       0.000        1.000\n"
            "       1.000        1.000\n4294967286 2\n       1.235       -0.000 123456.789\n"
            "       0.000        9.000  -1.000\n0 0\n");
}

TEST(GrabaVec, SkipsAnEntityThatWouldEndTheList) {
  TempDir dir;
  WriteFile(dir / "Z.DBV", "RNDEF 0 1 0 1 1 1\n5 0\n6 1\n1 1 1\n0 0\n");
  Vec vec(SetMemVec());
  ASSERT_EQ(CargaVec(vec.get(), (dir / "Z.DBV").c_str()), 0);
  // Identifier 0 on an entity with no vertices would be written as "0 0", which would end the list
  // early, so GrabaVec leaves that entity out.
  vec->Id[0] = 0;
  ASSERT_EQ(GrabaVec(vec.get(), (dir / "OUT.DBV").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "OUT.DBV"),
            "RNDEF\n       0.000        1.000\n       0.000        1.000\n"
            "       1.000        1.000\n6 1\n       1.000        1.000   1.000\n0 0\n");
}

TEST(GrabaVec, FailuresLeaveNoFile) {
  TempDir dir;
  Vec vec(SetMemVec());
  IniVec(vec.get(), 0, 1, 0, 1, 1, 1);
  // A name without the DBV extension and a path into a directory that does not exist both fail
  // before anything is written, so the directory stays empty.
  EXPECT_EQ(GrabaVec(vec.get(), (dir / "OUT.TXT").c_str()), 15);
  EXPECT_EQ(GrabaVec(vec.get(), (dir / "missing/OUT.DBV").c_str()), 16);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(FreeMemVec, ReleasesEverythingAndKeepsTheRecord) {
  TempDir dir;
  WriteFile(dir / "IN.DBV", kPointAndTriangle);
  Vec vec(SetMemVec());
  // Freeing a record that was never loaded, or a null pointer, succeeds.
  EXPECT_EQ(FreeMemVec(vec.get()), 0);
  EXPECT_EQ(FreeMemVec(nullptr), 0);
  ASSERT_EQ(CargaVec(vec.get(), (dir / "IN.DBV").c_str()), 0);
  EXPECT_EQ(FreeMemVec(vec.get()), 0);
  // Freeing empties the arrays but keeps the record, so it can be loaded again straight away.
  EXPECT_EQ(vec->NumEnt, 0u);
  EXPECT_EQ(vec->X, nullptr);
  ASSERT_EQ(CargaVec(vec.get(), (dir / "IN.DBV").c_str()), 0);

  EntRecord* ent = SetMemEnt(3);
  ASSERT_NE(ent, nullptr);
  // SetMemEnt(3) gives room for three vertices, indices 0 to 2; FreeMemEnt releases the arrays and
  // DeleteEnt releases the entity itself.
  EXPECT_EQ(ent->Capacidad, 3u);
  ent->X[2] = 1;
  EXPECT_EQ(FreeMemEnt(ent), 0);
  EXPECT_EQ(ent->X, nullptr);
  EXPECT_EQ(FreeMemEnt(nullptr), 0);
  DeleteEnt(ent);
}

}  // namespace
}  // namespace kel::test
