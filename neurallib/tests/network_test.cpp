/*
 * Drives the network through its C entry points on small sample tables and weight files written
 * into a temporary directory. The cases cover initial weights from the generator, the W file
 * layout and its reload, one back-propagation step checked by hand, saturated nodes, refused
 * arguments and files, and both classifiers. Each record is held by a unique_ptr whose deleter
 * calls FreeMemBak. Expected texts are compared exactly, so any change of format or arithmetic
 * shows here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kel/errors.h"
#include "kel/network.h"
#include "kel/text.h"
#include "testsupport.h"

namespace kel {
namespace {

using test::ReadFile;
using test::RecordingSink;
using test::TempDir;
using test::WriteFile;

struct BakDeleter {
  void operator()(BakRecord* b) const { FreeMemBak(b); }
};
using Bak = std::unique_ptr<BakRecord, BakDeleter>;

// A sample table of rows (values..., class) with K classes.
std::string Table(int classes, const std::vector<std::vector<double>>& rows) {
  // The class is the last entry of a row, so the value count is one less than the row size; an
  // empty table still declares 1 value.
  const std::size_t values = rows.empty() ? 1 : rows[0].size() - 1;
  // Header as the reader takes it: label and sensor, then two numbers, then rows, values and
  // classes; each row is prefixed with its id from 1.
  std::string text = FormatC("MODA TM\n   5 20.00\n%zu %zu %d\n", rows.size(), values, classes);
  int id = 0;
  for (const auto& row : rows) {
    text += std::to_string(++id);
    for (double v : row) text += FormatC(" %g", v);
    text += "\n";
  }
  return text;
}

TEST(Network, UntrainedTwoByTwoWritesTheGeneratorsWeights) {
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(2, {{10, 20, 1}, {200, 100, 2}}));
  // Two values and two classes with no hidden layer give a 2 x 2 network, so MaxNodos is 2 and
  // Entradas holds each value divided by 255.
  Bak bak(SetMemTrainBak(0, nullptr, 1.0, 0.0, 0.5, 0.1, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  EXPECT_EQ(bak->NumCapas, 2u);
  EXPECT_EQ(bak->MaxNodos, 2);
  EXPECT_DOUBLE_EQ(bak->Entradas[1], 20 / 255.0);
  // MaxIter 0 runs no iteration, so Iteracion stays 1 and the untrained weights are written.
  ASSERT_EQ(TrainBak(bak.get(), (dir / "RED.w").c_str(), 0), kOk);
  EXPECT_EQ(bak->Iteracion, 1);
  // The first four numbers of the generator with seed 1: 16838, 5758, 10113, 17515.
  EXPECT_EQ(ReadFile(dir / "RED.w"),
            "  2\n  2   2 \n\n  1.000   0.000   0.500\n\n"
            "  0.338   0.258 \n -0.387   0.015 \n\n");
  // With no iteration, Salidas is still all zero and every Prediccion is 0, which prints as class
  // 1.
  EXPECT_EQ(ReadFile(dir / "RED.fuz"),
            "    1   0.000   0.000    1 \n    2   0.000   0.000    1 \n");
}

TEST(Network, FourSixThreeLayoutReloads) {
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(3, {{1, 2, 3, 4, 1}, {5, 6, 7, 8, 2}, {9, 9, 9, 9, 3}}));
  const int hidden[] = {6};
  Bak bak(SetMemTrainBak(1, hidden, 1.0, 0.0, 0.5, 0.1, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  ASSERT_EQ(TrainBak(bak.get(), (dir / "N.w").c_str(), 0), kOk);
  const std::string text = ReadFile(dir / "N.w");
  std::vector<std::string> lines;
  LineReader reader(text);
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  // 16 lines: layer count, sizes, blank, parameters, blank, six rows of the 4-input layer, blank,
  // three rows of the 6-node layer, blank.
  ASSERT_EQ(lines.size(), 5u + 6 + 1 + 3 + 1);
  EXPECT_EQ(lines[0], "  3");
  EXPECT_EQ(lines[1], "  4   6   3 ");
  EXPECT_EQ(lines[2], "");
  // Each weight prints as "%7.3lf " (8 characters), so a row is 8 times its input count long.
  for (int j = 0; j < 6; ++j) EXPECT_EQ(lines[5 + j].size(), 4u * 8) << j;
  EXPECT_EQ(lines[11], "");
  for (int j = 0; j < 3; ++j) EXPECT_EQ(lines[12 + j].size(), 6u * 8) << j;
  EXPECT_EQ(lines[15], "");

  Bak loaded(SetMemWBak((dir / "N.w").c_str()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->NumCapas, 3u);
  EXPECT_EQ(loaded->MaxNodos, 6);
  EXPECT_EQ(loaded->Nodos[1], 6u);
  // A record read from a W file gets no training arrays, so Net stays null.
  EXPECT_EQ(loaded->Net, nullptr);
  const std::size_t m = 6;
  for (std::size_t i = 0; i < 2 * m * m; ++i) {
    // The file keeps three decimals, so a reloaded weight differs from the trained one by at most
    // half of 0.001.
    EXPECT_NEAR(loaded->Pesos[i], bak->Pesos[i], 0.0005 + 1e-12) << i;
  }
  // Weights already rounded to three decimals print back to the same text.
  EXPECT_EQ(WeightFileText(*loaded), text);
}

TEST(Network, OneTrainingStepByHand) {
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(1, {{255, 1}}));
  Bak bak(SetMemTrainBak(0, nullptr, 1.0, 0.0, 0.5, 0.5, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  // One input of 255 (scaled to 1), one class and a weight of 0.2 make the step computable by
  // hand.
  bak->Pesos[0] = 0.2;
  RecordingSink sink;
  bak->HWndProg = sink.wnd();
  ASSERT_EQ(TrainBak(bak.get(), (dir / "H.w").c_str(), 100), kOk);
  // Output sig(0.2) = 0.549834 against target 1, so the error is 0.450166.
  EXPECT_NEAR(bak->Salidas[0], 0.549834, 1e-6);
  // Delta 0.549834 * 0.450166 * 0.450166 = 0.111424, times the rate 0.5 and the input 1, moves the
  // weight by 0.055712 to 0.255712.
  EXPECT_NEAR(bak->Pesos[0], 0.255712, 1e-6);
  EXPECT_NEAR(bak->Maxerr, 0.450166, 1e-6);
  // Maxerr 0.450166 is not above ErrorLimite 0.5, so one iteration ends training and Iteracion is
  // 2.
  EXPECT_EQ(bak->Iteracion, 2);
  EXPECT_DOUBLE_EQ(bak->Aciertos, 100.0);
  EXPECT_EQ(bak->Progreso, 0);
  EXPECT_EQ(ReadFile(dir / "H.w"), "  2\n  1   1 \n\n  1.000   0.000   0.500\n\n  0.256 \n\n");
  EXPECT_EQ(ReadFile(dir / "H.fuz"), "    1   0.550    1 \n");
  // Only the first and last message codes are fixed; every 1025 message must carry a value within
  // 0..100.
  ASSERT_GE(sink.messages.size(), 3u);
  EXPECT_EQ(sink.messages.front().first, 1026u);
  EXPECT_EQ(sink.messages.back().first, 1027u);
  for (const auto& [message, value] : sink.messages) {
    if (message == 1025) {
      EXPECT_TRUE(value >= 0 && value <= 100) << value;
    }
  }
}

TEST(Network, SaturatedNodesKeepFiniteWeights) {
  // (x + D) / I far below -709: the activation's slope is 0, never inf / inf.
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(2, {{255, 0, 1}, {0, 255, 2}}));
  const int hidden[] = {3};
  // Inclinacion 0.01 and Desplazamiento -10 push the exponent near 1000, so exp overflows and the
  // activation becomes 0.
  Bak bak(SetMemTrainBak(1, hidden, 0.01, -10.0, 0.5, 1.0, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  RecordingSink sink;
  bak->HWndProg = sink.wnd();
  ASSERT_EQ(TrainBak(bak.get(), (dir / "S.w").c_str(), 5), kOk);
  for (int i = 0; i < 2 * 9; ++i) EXPECT_TRUE(std::isfinite(bak->Pesos[i])) << i;
  EXPECT_EQ(ReadFile(dir / "S.w").find("nan"), std::string::npos);
  // ErrorLimite 1 ends after one iteration; its percentage stays within 0..100.
  EXPECT_EQ(bak->Iteracion, 2);
  for (const auto& [message, value] : sink.messages) {
    if (message == 1025) {
      EXPECT_TRUE(value >= 0 && value <= 100) << value;
    }
  }
}

TEST(Network, TrainingRefusesBeforeWriting) {
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(1, {{255, 1}}));
  Bak bak(SetMemTrainBak(0, nullptr, 1.0, 0.0, 0.5, 0.5, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  struct Case {
    const char* what;
    std::string path;
    int iterations;
    double inclinacion;
    int code;
  } cases[] = {
      {"too many iterations", dir / "A.w", 32768, 1.0, kErrBadParameters},
      {"negative iterations", dir / "A.w", -1, 1.0, kErrBadParameters},
      {"zero slope divisor", dir / "A.w", 10, 0.0, kErrBadParameters},
      {"not a .w path", dir / "A.wt", 10, 1.0, kErrFileName},
      {".fuz name too long", dir / "ABCDEFGHI.w", 10, 1.0, kErrFileName},
  };
  // All cases run against one record; each is refused before training, so the record is left for
  // the final call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bak->Inclinacion = c.inclinacion;
    EXPECT_EQ(TrainBak(bak.get(), c.path.c_str(), c.iterations), c.code);
  }
  // At most T.SMP may be in the directory: no refused call left a W or .fuz file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()) ||
              std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()) == 1);
  // The record is still the caller's and usable.
  bak->Inclinacion = 1.0;
  EXPECT_EQ(TrainBak(bak.get(), (dir / "OK.w").c_str(), 1), kOk);
}

TEST(Network, StoppedTrainingWritesNothing) {
  TempDir dir;
  WriteFile(dir / "T.SMP", Table(2, {{10, 20, 1}, {200, 100, 2}}));
  // ErrorLimite 0 keeps training going, so the sink's stop is reached before training can end on
  // its own.
  Bak bak(SetMemTrainBak(0, nullptr, 1.0, 0.0, 0.5, 0.0, (dir / "T.SMP").c_str()));
  ASSERT_TRUE(bak);
  RecordingSink sink;
  sink.stop_at_progress = 1;
  bak->HWndProg = sink.wnd();
  EXPECT_EQ(TrainBak(bak.get(), (dir / "C.w").c_str(), 1000), kErrInterrupted);
  // A stopped run still ends with the 1027 message and leaves neither output file.
  EXPECT_EQ(sink.messages.back().first, 1027u);
  EXPECT_FALSE(std::filesystem::exists(dir / "C.w"));
  EXPECT_FALSE(std::filesystem::exists(dir / "C.fuz"));
}

TEST(Network, RefusedTablesAndWeightFiles) {
  TempDir dir;
  struct TableCase {
    const char* what;
    std::string text;
    int hidden_count;
    int hidden;
  } tables[] = {
      {"no samples", "MODA TM\n5 20\n0 2 2\n", 0, 0},
      {"no classes", Table(0, {{1, 2, 1}}), 0, 0},
      {"unreadable value", "MODA TM\n5 20\n1 2 2\n1 4 x 1\n", 0, 0},
      {"empty hidden layer", Table(2, {{1, 2, 1}}), 1, 0},
      {"hidden layer of 256", Table(2, {{1, 2, 1}}), 1, 256},
      {"four hidden layers", Table(2, {{1, 2, 1}}), 4, 3},
  };
  // The cases fail in turn on the row count, the class count, a value that does not parse, a
  // hidden layer of 0 nodes, one above 255 and a layer count above 5.
  for (const auto& c : tables) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "T.SMP", c.text);
    const int hidden[] = {c.hidden, c.hidden, c.hidden, c.hidden};
    Bak bak(SetMemTrainBak(c.hidden_count, hidden, 1, 0, 0.5, 0.1, (dir / "T.SMP").c_str()));
    EXPECT_FALSE(bak);
  }
  EXPECT_FALSE(SetMemTrainBak(0, nullptr, 1, 0, 0.5, 0.1, (dir / "NONE.SMP").c_str()));

  // Each text is refused for a different reason: too few weights, a layer count outside 2..5, a
  // layer size outside 1..255, a non-finite number or a word.
  const char* weights[][2] = {
      {"a missing weight", "2\n2 1\n1 0 0.5\n0.1\n"},
      {"one layer", "1\n2\n1 0 0.5\n"},
      {"six layers", "6\n1 1 1 1 1 1\n1 0 0.5\n0 0 0 0 0\n"},
      {"a layer of 0 nodes", "2\n0 1\n1 0 0.5\n"},
      {"a layer of 256 nodes", "2\n256 1\n1 0 0.5\n"},
      {"a nan weight", "2\n1 1\n1 0 0.5\nnan\n"},
      {"an infinite parameter", "2\n1 1\ninf 0 0.5\n0.1\n"},
      {"a word for a weight", "2\n1 1\n1 0 0.5\nx\n"},
  };
  for (const auto& [what, text] : weights) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ParseWeightFile(text), nullptr);
  }
  // Carriage returns, tabs and a missing final newline are all taken as white space.
  Bak ok(ParseWeightFile("2\r\n1\t1\n1 0 0.5 0.25"));
  ASSERT_TRUE(ok);
  EXPECT_DOUBLE_EQ(ok->Pesos[0], 0.25);
  EXPECT_EQ(FreeMemBak(nullptr), kOk);
}

// A network of one input and two outputs whose outputs for the input 1 are the given
// activations.
Bak Outputs(double a, double b) {
  // With one input of 1, Inclinacion 1 and Desplazamiento 0, a weight equal to the logit of p
  // makes that output exactly p.
  auto logit = [](double p) { return std::log(p / (1 - p)); };
  return Bak(ParseWeightFile(FormatC("2\n1 2\n1 0 0.5\n%.17g\n%.17g\n", logit(a), logit(b))));
}

TEST(Network, ClasBakVecTakesTheLargestOutputWhenClearlyAhead) {
  struct Case {
    double a, b, min_out, min_diff;
    int cls;
  } cases[] = {
      {0.7, 0.68, 0.1, 0.05, 0},  // too close to the runner-up
      {0.68, 0.7, 0.1, 0.05, 0},  // the same in the other order
      {0.3, 0.2, 0.5, 0.05, 0},   // the largest is too weak
      {0.7, 0.3, 0.5, 0.1, 1},
      {0.3, 0.7, 0.5, 0.1, 2},
      {0.6, 0.6, 0.1, 0.0, 1},    // a tie goes to the first when no margin is asked
  };
  // A margin of 0.02 is below 0.05, 0.3 is below MinSalida 0.5, and a tie with no margin keeps the
  // first output.
  for (const auto& c : cases) {
    SCOPED_TRACE(FormatC("(%g, %g)", c.a, c.b));
    Bak bak = Outputs(c.a, c.b);
    ASSERT_TRUE(bak);
    const double x = 1.0;
    unsigned char cls = 99;
    ASSERT_EQ(ClasBakVec(bak.get(), &x, 1, &cls, c.min_out, c.min_diff), kOk);
    EXPECT_EQ(cls, c.cls);
  }
  Bak bak = Outputs(0.7, 0.3);
  const double x[2] = {1, 1};
  unsigned char cls = 0;
  // Two values for a one-input network are refused before any pass.
  EXPECT_EQ(ClasBakVec(bak.get(), x, 2, &cls, 0.1, 0.1), kErrNodeCount);
  bak->Inclinacion = 0;
  EXPECT_EQ(ClasBakVec(bak.get(), x, 1, &cls, 0.1, 0.1), kErrBadParameters);
}

TEST(Network, ClasBakFileWritesClassesAndOutputs) {
  TempDir dir;
  // Inclinacion 1, Desplazamiento 0 and weights 2 and -2 for the single input.
  WriteFile(dir / "N.w", "2\n1 2\n1 0 0.5\n2.0\n-2.0\n");
  WriteFile(dir / "IN.SMP", "MODA TM\n5 20.5\n2 1 7\n1 255 3\n2 0 3\n");
  ASSERT_EQ(ClasBakFile((dir / "N.w").c_str(), (dir / "IN.SMP").c_str(), (dir / "OUT.SMP").c_str()),
            kOk);
  // The table's class count 7 is replaced by the network's 2 outputs; each row keeps its raw value
  // and gets class 1.
  EXPECT_EQ(ReadFile(dir / "OUT.SMP"),
            "MODA TM\n5  20.500\n2 1 2\n  1      255.000   1\n  2        0.000   1\n");
  // Input 1 gives sig(2) = 0.881 and sig(-2) = 0.119; input 0 gives 0.5 twice, and the tie goes to
  // class 1.
  EXPECT_EQ(ReadFile(dir / "OUT.fuz"),
            "  1   0.881   0.119   1\n  2   0.500   0.500   1\n");

  struct Case {
    const char* what;
    std::string in, out;
    int code;
  } cases[] = {
      {"output is the input", dir / "IN.SMP", dir / "IN.SMP", kErrOpenFile},
      {"output not .SMP", dir / "IN.SMP", dir / "OUT.TXT", kErrFileName},
      {"missing input", dir / "NO.SMP", dir / "O2.SMP", kErrOpenFile},
      {"two values for one input", dir / "TWO.SMP", dir / "O2.SMP", kErrNodeCount},
  };
  WriteFile(dir / "TWO.SMP", "MODA TM\n5 20.5\n1 2 7\n1 255 3 1\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClasBakFile((dir / "N.w").c_str(), c.in.c_str(), c.out.c_str()), c.code);
    // No refused call may create its output table.
    EXPECT_FALSE(std::filesystem::exists(dir / "O2.SMP"));
  }
  // An unreadable W file is reported as kErrBufferMemory.
  EXPECT_EQ(ClasBakFile((dir / "NONE.w").c_str(), (dir / "IN.SMP").c_str(),
                        (dir / "O3.SMP").c_str()),
            kErrBufferMemory);
  // A W file whose Inclinacion is 0 loads but is refused before classifying.
  WriteFile(dir / "Z.w", "2\n1 2\n0 0 0.5\n2.0\n-2.0\n");
  EXPECT_EQ(ClasBakFile((dir / "Z.w").c_str(), (dir / "IN.SMP").c_str(), (dir / "O3.SMP").c_str()),
            kErrBadParameters);
}

}  // namespace
}  // namespace kel
