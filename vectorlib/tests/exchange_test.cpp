// DXF, X-Y-Z lists, the IDRISI pair, the DirectX mesh and the control-point writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "../../photolib/tests/synthetic.h"
#include "fixtures.h"
#include "kel/exchange.h"
#include "kel/fit.h"
#include "kel/photo.h"
#include "predicates.h"
#include "testsupport.h"

namespace kel::test {
namespace {

// A point (identifier 7) and a line (identifier 8).
const char kSmall[] = "RNDEF\n0 10\n0 20\n1 1\n7 1\n1 2 3\n8 2\n0 0 0\n1.5 2.5 3.5\n0 0\n";

// The exact header the writer emits for kSmall. Its extent fields copy the DBV bounds (0 to 10 in
// X, 0 to 20 in Y) with Z fixed at zero, and the numbers are padded to a fixed width, so any
// change in the writer's number format breaks the whole-file comparisons below.
const char kDxfHead[] =
    "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.000       \n 20\n0.000       \n"
    " 30\n0.000       \n  9\n$EXTMAX\n 10\n10.000      \n 20\n20.000      \n 30\n0.000       \n"
    "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
// Text the writer appends after the entities, including an empty OBJECTS section; a drawing with
// nothing to write is exactly kDxfHead followed by this.
const char kDxfTail[] = "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nENDSEC\n  0\nEOF\n";

// The VERTEX text the writer emits for one polyline vertex: the handle 21 and the flag 32 are the
// same for every vertex, so only the layer and the three padded coordinates vary.
std::string Vertex(const char* layer, const char* x, const char* y, const char* z) {
  return std::string("  0\nVERTEX\n  5\n21\n100\nAcDbEntity\n  8\n") + layer +
         "\n100\nAcDbVertex\n 10\n" + x + "\n 20\n" + y + "\n 30\n" + z + "\n 70\n    32\n";
}

// Output of a command, or "" when it cannot run.
std::string RunCommand(const std::string& command) {
  // pclose is the deleter, so the pipe is closed on every return path; a failed popen yields an
  // empty string rather than an error.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

// Only ogr2ogr is probed, through the shell's command -v with exit status 0; the oracle tests that
// also run ogrinfo rely on it being installed alongside.
bool HaveOgr() { return std::system("command -v ogr2ogr >/dev/null 2>&1") == 0; }

// Modes 1 to 3 choose the layer naming or faces only; other modes and non-DXF output names are
// rejected.
TEST(VectoDxf, WritesEachLayerModeByteForByte) {
  TempDir dir;
  WriteFile(dir / "s.dbv", kSmall);
  const std::string dbv = dir / "s.dbv", dxf = dir / "s.DXF";
  // In mode 1 each entity's identifier becomes its layer, so the point goes on layer 7 and the
  // polyline on layer 8.
  ASSERT_EQ(VectoDxf(dbv.c_str(), dxf.c_str(), 1), 0);
  const std::string polyline =
      "  0\nPOLYLINE\n  8\n8\n  5\n20\n100\nAcDbEntity\n100\nAcDb3dPolyline\n 66\n     1\n"
      " 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     8\n" +
      Vertex("8", "0.000       ", "0.000       ", "0.000       ") +
      Vertex("8", "1.500       ", "2.500       ", "3.500       ") + "  0\nSEQEND\n  8\n0\n";
  EXPECT_EQ(ReadFile(dxf), std::string(kDxfHead) +
                               "  0\nPOINT\n  8\n7\n 10\n1.000       \n 20\n2.000       \n"
                               " 30\n3.000       \n" +
                               polyline + kDxfTail);
  ASSERT_EQ(VectoDxf(dbv.c_str(), dxf.c_str(), 2), 0);
  const std::string two = ReadFile(dxf);
  // In mode 2 layers name the kind of entity instead: the point is on puntos and each polyline
  // vertex is on lineas.
  EXPECT_NE(two.find("  0\nPOINT\n  8\npuntos\n 10\n"), std::string::npos);
  EXPECT_NE(two.find("  0\nVERTEX\n  5\n21\n100\nAcDbEntity\n  8\nlineas\n"), std::string::npos);
  // Faces only of polygons: none here.
  ASSERT_EQ(VectoDxf(dbv.c_str(), dxf.c_str(), 3), 0);
  // With no polygon to turn into faces, mode 3 writes nothing between the head and the tail.
  EXPECT_EQ(ReadFile(dxf), std::string(kDxfHead) + kDxfTail);
  // Mode 4 is outside the accepted range, so the call returns kErrRange.
  EXPECT_EQ(VectoDxf(dbv.c_str(), dxf.c_str(), 4), kErrRange);
  // The upper-case .DXF name above was accepted, so the extension check ignores case; .dbx is
  // refused.
  EXPECT_EQ(VectoDxf(dbv.c_str(), (dir / "s.dbx").c_str(), 1), kErrFileName);
}

TEST(VectoDxf, FacesOfWholeGroupsOfFour) {
  TempDir dir;
  // A triangle (4 vertices) and a polygon of 6: one face each, the partial group dropped.
  WriteFile(dir / "t.dbv", "RNDEF\n0 10\n0 20\n1 1\n1 4\n0 0 1\n1 0 2\n0 1 3\n0 0 1\n"
                           "2 6\n5 5 0\n6 5 0\n6 6 0\n5 6 0\n5 5.5 0\n5 5 0\n0 0\n");
  ASSERT_EQ(VectoDxf((dir / "t.dbv").c_str(), (dir / "t.dxf").c_str(), 3), 0);
  const std::string text = ReadFile(dir / "t.dxf");
  const std::string first =
      "  0\n3DFACE\n  5\n20\n100\nAcDbEntity\n  8\n0\n100\nAcDbFace\n"
      " 10\n0.000       \n 20\n0.000       \n 30\n1.000       \n"
      " 11\n1.000       \n 21\n0.000       \n 31\n2.000       \n"
      " 12\n0.000       \n 22\n1.000       \n 32\n3.000       \n"
      " 13\n0.000       \n 23\n0.000       \n 33\n1.000       \n";
  // The first face must begin directly after the header. Its four corners are the triangle's four
  // stored vertices, including the repeated first one at (0,0,1).
  EXPECT_EQ(text.find(first), std::string(kDxfHead).size());
  std::size_t faces = 0;
  // Each occurrence is counted by searching again one past the last match. The triangle gives one
  // face, and the six-vertex polygon gives one group of four, its remaining two vertices dropped,
  // so the total is 2.
  for (std::size_t at = 0; (at = text.find("3DFACE", at)) != std::string::npos; ++at) ++faces;
  EXPECT_EQ(faces, 2u);
}

TEST(DxftoVec, ReadsHandFixturesWithDefaults) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string dxf;
    int code;
    std::string dbv;
  };
  // Entities with no HEADER section. The LWPOLYLINE layer "  12 \r" still reads as 12, and its
  // vertex count of 99 is ignored, since only the two vertices given are kept. The CIRCLE does not
  // appear in the expected output. The extent is taken from the kept coordinates: X runs 0 to 5
  // and Y 0 to 6, and the circle's centre at 50 is left out.
  const std::string body_no_header =
      "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n5\n20\n6\n"
      "0\nLWPOLYLINE\n8\n  12 \r\n90\n99\n10\n0\n20\n0\n10\n3\n20\n4\n"
      "0\nLINE\n8\nABCD\n10\n1\n20\n1\n11\n2\n21\n2\n31\n9\n"
      "0\nCIRCLE\n8\n5\n10\n50\n20\n50\n40\n3\n0\nENDSEC\n";
  const Case cases[] = {
      {"no HEADER: extent from the entities; missing 8, 30, 38 take defaults",
       body_no_header + "0\nEOF\n", 0,
       "RNDEF\n       0.000         5.000\n       0.000         6.000\n   1     1\n"
       "1   1\n       5.000          6.000          0.000\n"
       "12   2\n       0.000          0.000          0.000\n       3.000          4.000          0.000\n"
       "4   2\n       1.000           1.000           0.000\n"
       "       2.000           2.000           9.000\n0 0\n"},
      {"a file ending without EOF", body_no_header, kErrReadFileData, ""},
      {"a section that does not start with SECTION", "0\nSECTON\n2\nHEADER\n0\nEOF\n",
       kErrFirstControl, ""},
      {"a section without its name", "0\nSECTION\n9\nHEADER\n0\nEOF\n", kErrFirstControl, ""},
      {"a group code that is no number", "0\nSECTION\nx\nHEADER\n0\nEOF\n", kErrReadFileData, ""},
      {"a coordinate that is no number", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\nabc\n0\nENDSEC\n0\nEOF\n",
       kErrReadFileData, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "in.dxf", c.dxf);
    // The output is removed before each case, so the existence check on failure sees only what
    // this run left behind.
    std::filesystem::remove(dir / "out.dbv");
    EXPECT_EQ(DxftoVec((dir / "in.dxf").c_str(), (dir / "out.dbv").c_str()), c.code);
    if (c.code == 0) {
      EXPECT_EQ(ReadFile(dir / "out.dbv"), c.dbv);
      // Loading the result back checks that the written text is also accepted by CargaVec.
      LoadDbv(dir / "out.dbv");
    } else {
      // A failing read leaves no output file at all, not even a partial one.
      EXPECT_FALSE(std::filesystem::exists(dir / "out.dbv"));
    }
  }
}

TEST(DxftoVec, LayerNamesToIdentifiers) {
  TempDir dir;
  for (const auto& [layer, id] : std::vector<std::pair<std::string, uint32_t>>{
           {"12", 12}, {"ABCD", 4}, {"0", 1}, {"12a", 3}, {"-5", uint32_t(-5)}, {"", 0}}) {
    SCOPED_TRACE(layer);
    WriteFile(dir / "in.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n" + layer +
                                  "\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n");
    ASSERT_EQ(DxftoVec((dir / "in.dxf").c_str(), (dir / "out.dbv").c_str()), 0);
    if (id == 0) continue;  // an entity of identifier 0 would read as the end mark
    EXPECT_EQ(LoadDbv(dir / "out.dbv")->Id[0], id);
  }
}

TEST(DxftoVec, ReadsBackItsOwnDrawingsAndTheTriples) {
  TempDir dir;
  WriteFile(dir / "s.dbv", kSmall);
  ASSERT_EQ(VectoDxf((dir / "s.dbv").c_str(), (dir / "s.dxf").c_str(), 1), 0);
  // The round trip keeps the polyline's two vertices but not the 0,0,0 triple in its header. The
  // extent comes from the HEADER section (0 to 10 and 0 to 20), not from the entities, whose X
  // reaches only 3.
  ASSERT_EQ(DxftoVec((dir / "s.dxf").c_str(), (dir / "back.dbv").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "back.dbv"),
            "RNDEF\n       0.000        10.000\n       0.000        20.000\n   1     1\n"
            "7   1\n       1.000          2.000          3.000\n"
            "8   2\n       0.000         0.000         0.000\n"
            "       1.500         2.500         3.500\n0 0\n");

  // Every triple after the HEADER: the point, the polyline's 0,0,0 and its two vertices.
  ASSERT_EQ(DxftoVecPun((dir / "s.dxf").c_str(), (dir / "pun.dbv").c_str()), 0);
  // Index 3 is the last triple taken, the vertex (1.5, 2.5, 3.5).
  Vec points = LoadDbv(dir / "pun.dbv");
  ASSERT_EQ(points->NumEnt, 4u);
  EXPECT_EQ(points->X[3], 1.5);
  // Every triple becomes a one-vertex entity with identifier 1, whatever layer it came from.
  const std::string pun_start =
      "RNDEF\n       0.000        10.000\n       0.000        20.000\n   1     1\n"
      "1  1\n       1.000        2.000        3.000\n";
  EXPECT_EQ(ReadFile(dir / "pun.dbv").substr(0, pun_start.size()), pun_start);
  // One line per triple, with identifier 1 and then X, Y and Z, in the same order as DxftoVecPun
  // reads them.
  ASSERT_EQ(DxftoIdXYZ((dir / "s.dxf").c_str(), (dir / "id.txt").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "id.txt"),
            "  1        1.000        2.000        3.000\n  1        0.000        0.000        0.000\n"
            "  1        0.000        0.000        0.000\n  1        1.500        2.500        3.500\n");
  // Without a HEADER section no point is taken.
  WriteFile(dir / "nohead.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n");
  ASSERT_EQ(DxftoVecPun((dir / "nohead.dxf").c_str(), (dir / "pun.dbv").c_str()), 0);
  // The output then holds only the end mark, with no RNDEF header lines.
  EXPECT_EQ(ReadFile(dir / "pun.dbv"), "0  0\n");
}

TEST(DxfOracle, OgrReadsOurDrawings) {
  if (!HaveOgr()) GTEST_SKIP() << "ogrinfo not installed";
  TempDir dir;
  // sizeof counts the terminating NUL, so subtracting 5 strips kSmall's four-character end mark "0
  // 0\n". Entity 9, a closed ring of four vertices, and a new end mark are then appended.
  WriteFile(dir / "s.dbv", std::string(kSmall, sizeof kSmall - 5) +
                               "9 4\n0 0 1\n4 0 1\n0 4 1\n0 0 1\n0 0\n");
  // Both layer modes must yield the same geometries; only the Layer field differs between them.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(VectoDxf((dir / "s.dbv").c_str(), (dir / "s.dxf").c_str(), mode), 0);
    const std::string info = RunCommand("ogrinfo -al -q " + (dir / "s.dxf") + " 2>&1");
    EXPECT_NE(info.find("POINT Z (1 2 3)"), std::string::npos) << info;
    EXPECT_NE(info.find("LINESTRING Z (0 0 0,1.5 2.5 3.5)"), std::string::npos) << info;
    EXPECT_NE(info.find("LINESTRING Z (0 0 1,4 0 1,0 4 1,0 0 1)"), std::string::npos) << info;
    EXPECT_NE(info.find(mode == 1 ? "Layer (String) = 8" : "Layer (String) = lineas"),
              std::string::npos);
  }
  // In mode 3 only the closed ring of entity 9 becomes a face, so the summary listing must report
  // exactly one feature.
  ASSERT_EQ(VectoDxf((dir / "s.dbv").c_str(), (dir / "s.dxf").c_str(), 3), 0);
  const std::string faces = RunCommand("ogrinfo -al -so " + (dir / "s.dxf") + " 2>&1");
  EXPECT_NE(faces.find("Feature Count: 1"), std::string::npos) << faces;
}

TEST(DxfOracle, WeReadOgrDrawings) {
  if (!HaveOgr()) GTEST_SKIP() << "ogr2ogr not installed";
  TempDir dir;
  // Each WKT geometry carries its own Layer value. The 5000-vertex line makes the reader handle a
  // long polyline.
  std::string csv = "WKT,Layer\n\"POINT (1 2)\",12\n\"LINESTRING (0 0,1 1,2 0)\",ABCD\n"
                    "\"LINESTRING Z (0 0 5,1 1 6)\",3\n\"LINESTRING (";
  for (int k = 0; k < 5000; ++k) csv += FormatC("%s%d %d", k ? "," : "", k, k % 7);
  csv += ")\",7\n";
  WriteFile(dir / "in.csv", csv);
  const std::string dxf = dir / "ogr.dxf";
  ASSERT_EQ(std::system(("ogr2ogr -f DXF " + dxf + " " + (dir / "in.csv") + " >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(DxftoVec(dxf.c_str(), (dir / "ogr.dbv").c_str()), 0);
  Vec v = LoadDbv(dir / "ogr.dbv");
  ASSERT_EQ(v->NumEnt, 4u);
  // Layer 12 stays 12, ABCD becomes 4, and 3 and 7 are kept; the vertex counts follow the CSV
  // geometries in order.
  const uint32_t ids[] = {12, 4, 3, 7};
  const uint32_t counts[] = {1, 3, 2, 5000};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(v->Id[e], ids[e]);
    EXPECT_EQ(v->NumPunEnt[e], counts[e]);
  }
  EXPECT_EQ(v->Z[0], 0);  // POINT without 30
  EXPECT_EQ(v->X[0], 1);
  EXPECT_EQ(v->Y[3], 0);  // the second line's last vertex
  EXPECT_EQ(v->Z[5], 6);
  // The last stored coordinate is the long line's vertex k = 4999, whose Y is 4999 % 7.
  EXPECT_EQ(v->X[v->NumCoor - 1], 4999);
  EXPECT_EQ(v->Y[v->NumCoor - 1], 4999 % 7);
}

TEST(Xyz, ListsBothWays) {
  TempDir dir;
  // Each line is an identifier followed by X, Y and Z. Reading stops at the line fin, so the point
  // with identifier 7 after it is not taken.
  WriteFile(dir / "in.txt", "5 1 2 3\n6 4 5.5 6\nfin\n7 0 0 0\n");
  ASSERT_EQ(XyztoDbv((dir / "in.txt").c_str(), (dir / "p.dbv").c_str()), 0);
  // The bounds are computed from the two points taken: X from 1 to 4 and Y from 2 to 5.5.
  EXPECT_EQ(ReadFile(dir / "p.dbv"),
            "RNDEF\n       1.000        4.000\n       2.000        5.500\n     1.00  1.00\n"
            "5 1\n       1.000        2.000        3.000\n6 1\n       4.000        5.500        6.000\n"
            "0 0\n");
  ASSERT_EQ(DbvtoXyz((dir / "p.dbv").c_str(), (dir / "out.xyz").c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "out.xyz"),
            "       1.000        2.000        3.000\n       4.000        5.500        6.000\n");
  // Its own output has no identifiers: not an input of the list reader.
  EXPECT_EQ(XyztoDbv((dir / "out.xyz").c_str(), (dir / "q.dbv").c_str()), kErrReadFileData);
  // The output names must carry the expected extensions (.dbv for the DBV, .xyz for the list), and
  // a missing input file gives kErrOpenFile.
  EXPECT_EQ(XyztoDbv((dir / "in.txt").c_str(), (dir / "q").c_str()), kErrFileName);
  EXPECT_EQ(DbvtoXyz((dir / "p.dbv").c_str(), (dir / "xyz").c_str()), kErrFileName);
  EXPECT_EQ(XyztoDbv((dir / "none.txt").c_str(), (dir / "q.dbv").c_str()), kErrOpenFile);
}

TEST(Idrisi, DvcPairBothWays) {
  TempDir dir;
  WriteFile(dir / "c.dbv", "RNDEF\n0 10\n0 20\n1 1\n3 2\n0 0 1250.4\n1 2 1250.4\n9 1\n5 5 7\n0 0\n");
  // The call writes c.vec beside c.dvc. With the arguments 1 and 2, only the line is written,
  // labelled 1250, which is its Z of 1250.4 truncated, and the .dvc declares object type line.
  ASSERT_EQ(DbvtoDvc((dir / "c.dbv").c_str(), (dir / "c.dvc").c_str(), 1, 2), 0);
  EXPECT_EQ(ReadFile(dir / "c.vec"),
            "  1250 2\n0.000         0.000       \n1.000         2.000       \n0 0\n");
  EXPECT_EQ(ReadFile(dir / "c.dvc"),
            "file title  :\nid type     : integer\nfile type   : ascii\nobject type : line\n"
            "ref. system : plane\nref. units  : m\nunit dist.  : 1.0000000\n"
            "min. X      : 0.000       \nmax. X      : 10.000      \nmin. Y      : 0.000       \n"
            "max. Y      : 20.000      \npos'n error : unknown\nresolution  : unknown\n");
  ASSERT_EQ(DbvtoDvc((dir / "c.dbv").c_str(), (dir / "p.dvc").c_str(), 0, 1), 0);
  // With the arguments 0 and 1, only the point is written, under its own identifier 9.
  EXPECT_EQ(ReadFile(dir / "p.vec"), "9 1\n5.000         5.000       \n0 0\n");
  EXPECT_EQ(DbvtoDvc((dir / "c.dbv").c_str(), (dir / "p.doc").c_str(), 0, 1), kErrFileName);
  // A first argument of 2 is outside the accepted range.
  EXPECT_EQ(DbvtoDvc((dir / "c.dbv").c_str(), (dir / "p.dvc").c_str(), 2, 1), kErrRange);

  // A ring whose last vertex repeats its first is a polygon.
  WriteFile(dir / "r.vec", "4 4\n0 0\n3 0\n0 3\n0 0\n  12 2\n1 1\n2 2\n0 0\n");
  ASSERT_EQ(DvctoDbv((dir / "r.dvc").c_str()), 0);
  Vec v = LoadDbv(dir / "r.dbv");
  ASSERT_EQ(v->NumEnt, 2u);
  EXPECT_EQ(v->Tipo[0], kTipoPoligono);
  EXPECT_EQ(v->Tipo[1], kTipoLinea);
  EXPECT_EQ(v->Id[1], 12u);
  EXPECT_EQ(v->MaxX, 3);
  EXPECT_EQ(v->ResX, 1);
  // The bad inputs are: an entity announcing four vertices but giving two, an identifier that is
  // not a number, and a file that ends without its end mark.
  for (const char* bad : {"4 4\n0 0\n3 0\n", "x1 1\n0 0\n0 0\n", "4 1\n0 0\n"}) {
    SCOPED_TRACE(bad);
    WriteFile(dir / "r.vec", bad);
    EXPECT_EQ(DvctoDbv((dir / "r.dvc").c_str()), kErrReadFileData);
  }
}

TEST(DbvToXfile, MeshOfATriangleNetwork) {
  TempDir dir;
  // Two triangles of a unit square, each vertex repeated as a network file stores them.
  WriteFile(dir / "t.dbv", "RNDEF\n0 1\n0 1\n1 1\n1 4\n0 0 0\n1 0 0\n1 1 1\n0 0 0\n"
                           "2 4\n0 0 0\n1 1 1\n0 1 0\n0 0 0\n0 0\n");
  ASSERT_EQ(DbvToXfile((dir / "t.dbv").c_str(), (dir / "t.x").c_str(), 1.0), 0);
  std::istringstream in(ReadFile(dir / "t.x"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // The line count is made up of three header lines, the vertex count, eight vertices, the face
  // count, two faces and the closing brace.
  ASSERT_EQ(lines.size(), 3u + 1 + 8 + 1 + 2 + 1);
  EXPECT_EQ(lines[0], "xof 0303txt 0032");
  EXPECT_EQ(lines[2], "Mesh Terrain {");
  EXPECT_EQ(lines[3], "8;");
  // Coordinates are centred on the mean of the eight stored vertices, 0.375 in X and Y and 0.25 in
  // Z, and Z is negated. Vertex (0,0,0) thus becomes (-0.375, -0.375, 0.25), and (1,1,1) becomes
  // (0.625, 0.625, -0.75).
  EXPECT_EQ(lines[4], "-0.375000;-0.375000;0.250000;,");
  EXPECT_EQ(lines[6], "0.625000;0.625000;-0.750000;,");  // Z turned: the viewer's axis is down
  // The last vertex ends with ";;" where the others end with ";,".
  EXPECT_EQ(lines[11], "-0.375000;-0.375000;0.250000;;");
  EXPECT_EQ(lines[12], "2;");
  const double xs[] = {0, 1, 1, 0, 0, 1, 0, 0}, ys[] = {0, 0, 1, 0, 0, 1, 1, 0};
  for (int t = 13; t < 15; ++t) {
    long a, b, c;
    ASSERT_EQ(std::sscanf(lines[t].c_str(), " 3;%ld,%ld,%ld;;", &a, &b, &c), 3) << lines[t];
    // Repeated positions collapse to their first index: (0,0) is 0, (1,0) is 1, (1,1) is 2 and
    // (0,1) is 6.
    for (long i : {a, b, c}) EXPECT_TRUE(i == 0 || i == 1 || i == 2 || i == 6) << lines[t];
    // A positive orientation means each face runs counterclockwise in X and Y.
    EXPECT_GT(kel::vec::Orient2d(xs[a], ys[a], xs[b], ys[b], xs[c], ys[c]), 0) << lines[t];
  }
  EXPECT_EQ(lines.back(), "}");
  WriteFile(dir / "e.dbv", "RNDEF\n0 1\n0 1\n1 1\n1 0\n0 0\n");
  // An entity with zero vertices yields kErrRange.
  EXPECT_EQ(DbvToXfile((dir / "e.dbv").c_str(), (dir / "e.x").c_str(), 1.0), kErrRange);
}

TEST(DbvtoRec, PairsByIdentifierAndLoadsAsControlPoints) {
  TempDir dir;
  WriteFile(dir / "a.dbv", "RNDEF\n0 1\n0 1\n1 1\n7 1\n1 2 0\n7 1\n3 4 0\n8 1\n5 6 0\n0 0\n");
  WriteFile(dir / "b.dbv", "RNDEF\n0 1\n0 1\n1 1\n9 1\n0 0 0\n7 1\n10 20 30\n0 0\n");
  // Points pair by identifier. Both points numbered 7 in a.dbv pair with the single 7 in b.dbv,
  // while 8 and 9 have no partner. Each line gives X and Y from the first file, then X and Y from
  // the second, with Z dropped.
  ASSERT_EQ(DbvtoRec((dir / "a.dbv").c_str(), (dir / "b.dbv").c_str(), (dir / "p.rec").c_str()), 0);
  const std::string text = ReadFile(dir / "p.rec");
  EXPECT_EQ(text,
            "Sis_Ref     : RNDEF\nTipo_coord  : planas\nUnidad      : metro\nNpuntos     : 2\n"
            "7         1.000         2.000        10.000        20.000 \n"
            "7         3.000         4.000        10.000        20.000 \n");
  std::unique_ptr<FitRecord, int (*)(FitRecord*)> fit(SetMemFit(), FreeMemFit);
  // The written text must load back as two control points.
  ASSERT_EQ(ReadRecText(text, *fit), 0);
  EXPECT_EQ(fit->NumPun, 2);
  EXPECT_EQ(fit->Id[1], 7u);

  WriteFile(dir / "c.dbv", "RNDEF\n0 1\n0 1\n1 1\n1 1\n0 0 0\n0 0\n");
  WriteFile(dir / "l.dbv", "RNDEF\n0 1\n0 1\n1 1\n7 2\n0 0 0\n1 1 1\n0 0\n");
  // c.dbv's only point (identifier 1) has no partner, so there are no pairs. In l.dbv, entity 7 is
  // a two-vertex line, which is refused. Neither failure may create q.rec.
  EXPECT_EQ(DbvtoRec((dir / "a.dbv").c_str(), (dir / "c.dbv").c_str(), (dir / "q.rec").c_str()),
            kErrControlPointsNumber);
  EXPECT_EQ(DbvtoRec((dir / "a.dbv").c_str(), (dir / "l.dbv").c_str(), (dir / "q.rec").c_str()),
            kErrTypeNotAllowed);
  EXPECT_FALSE(std::filesystem::exists(dir / "q.rec"));
}

TEST(DbvtoFly, ReplacesThePhotographsControlPoints) {
  const Camera cam;
  Truth t;
  const std::vector<GroundPoint> old_points = Spread(t, 3, 2000);
  TempDir dir;
  WriteFile(dir / "VUELO.FLY", FlyText(cam, {{t, old_points}}));
  // The new points: four of the old ones, measured afresh, one without a partner.
  std::string photo = "RNDEF\n0 1\n0 1\n1 1\n", ground = photo;
  // Every other old point (indices 0, 2, 4 and 6) is taken: the photo file gets its projected
  // column and row, and the ground file its true coordinates.
  for (std::size_t k = 0; k < 4; ++k) {
    const GroundPoint& p = old_points[2 * k];
    const Pixel px = ImageOf(cam, t, p.X, p.Y, p.Z);
    photo += FormatC("%u 1\n%.3f %.3f 0\n", p.id, px.col, px.row);
    ground += FormatC("%u 1\n%.3f %.3f %.3f\n", p.id, p.X, p.Y, p.Z);
  }
  // Identifier 999 has no ground partner and is expected to be dropped.
  photo += "999 1\n1 1 0\n0 0\n";
  ground += "0 0\n";
  WriteFile(dir / "foto.dbv", photo);
  WriteFile(dir / "terreno.dbv", ground);
  const std::string fly = dir / "VUELO.FLY";
  ASSERT_EQ(DbvtoFly((dir / "foto.dbv").c_str(), (dir / "terreno.dbv").c_str(), 1, 1, fly.c_str()), 0);
  std::unique_ptr<FotRecord, int (*)(FotRecord*)> fot(SetMemFot(), FreeMemFot);
  ASSERT_EQ(CargaFot(fot.get(), 1, 1, fly.c_str()), 0);
  // Four pairs replace the old control points in their input order, so the second of them is
  // old_points[2].
  ASSERT_EQ(fot->Ext->NPuntos, 4);
  EXPECT_EQ(fot->Ext->Puntos[1].Id, old_points[2].id);
  EXPECT_NEAR(fot->Ext->Puntos[1].X, old_points[2].X, 1e-3);
  EXPECT_NEAR(fot->Ext->Puntos[1].Col, ImageOf(cam, t, old_points[2].X, old_points[2].Y,
                                               old_points[2].Z).col, 1e-3);
  // A photo point that finds no ground partner is expected to leave no pairs and give
  // kErrControlPointsNumber.
  WriteFile(dir / "none.dbv", "RNDEF\n0 1\n0 1\n1 1\n5 1\n0 0 0\n0 0\n");
  EXPECT_EQ(DbvtoFly((dir / "none.dbv").c_str(), (dir / "terreno.dbv").c_str(), 1, 1, fly.c_str()),
            kErrControlPointsNumber);
}

}  // namespace
}  // namespace kel::test
