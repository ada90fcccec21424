// Every sample table the raster operations write reads back through the one sample
// loader with the counts, values and classes the writer meant.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures.h"
#include "kel/classstats.h"
#include "kel/cluster.h"
#include "kel/reclass.h"
#include "kel/sampling.h"

namespace kel::test {
namespace {

// Lets unique_ptr release records made by IniSmp through FreeMemSmp.
struct SmpDeleter {
  void operator()(SmpRecord* smp) const { FreeMemSmp(smp); }
};

// Puts a CR before each LF. The input is LF-only text, so the result is plain CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(SmpReadBack, EveryWriterReadsBackThroughTheLoader) {
  TempDir dir;
  const int kBand1[] = {5, 6, 7, 0, 5, 6, 8, 0, 6, 7, 7, 8, 9, 9, 9, 9};
  const int kBand2[] = {2, 2, 3, 0, 2, 3, 3, 0, 3, 3, 4, 4, 4, 4, 4, 4};
  auto img = Load(MakeImage(dir, {.columns = 4, .rows = 4, .bands = 2},
                            [&](int b, int64_t k) { return b == 1 ? kBand1[k] : kBand2[k]; }));
  const std::string classes = MakeImage(dir, {.name = "CLASES", .columns = 4, .rows = 4},
                                        [](int, int64_t k) { return 1 + k % 3; });
  auto p = [&](const char* name) { return dir / name; };
  struct Case {
    const char* what;
    std::function<int()> write;
    std::string table;
    int samples, values, classes;
    int first_id;
    std::vector<float> first_values;
    int first_class;
  };
  // The cases run in order. The deviations case writes nothing, because MEDIA.DES comes from the
  // means case before it.
  const Case kCases[] = {
      {"mode samples, all kept", [&] { return MuesModa(img.get(), 1, 3, p("MODA.SMP").c_str(), 1); },
       p("MODA.SMP"), 9, 2, 1, 1, {6, 2}, 1},
      {"mode samples without zeros (\"\\n \" rows)",
       [&] { return MuesModa(img.get(), 1, 3, p("SINCERO.SMP").c_str(), 0); }, p("SINCERO.SMP"), 7, 2, 1, 1, {6, 2}, 1},
      {"window means", [&] { return MuesDestip(img.get(), 1, 3, p("MEDIA.SMP").c_str()); },
       p("MEDIA.SMP"), 9, 2, 1, 1, {6.333f, 2.778f}, 1},
      {"window deviations", [] { return 0; }, p("MEDIA.DES"), 9, 2, 1, 1, {0.943f, 0.629f}, 1},
      {"intervals", [&] { return SmpReclas(img.get(), 1, 3, p("INTERV.SMP").c_str()); },
       p("INTERV.SMP"), 3, 2, 3, 1, {0, 3}, 1},
      {"values", [&] { return SmpReasign(img.get(), 2, p("VALORES.SMP").c_str()); },
       p("VALORES.SMP"), 5, 1, 5, 0, {0}, 0},
      {"class means", [&] { return ImxVarClaStat(img.get(), classes.c_str(), 1, p("EST.SMP").c_str(), 1); },
       p("EST.SMP"), 3, 2, 3, 1, {(5 + 0 + 8 + 7 + 9 + 9) / 6.0f, (2 + 0 + 3 + 3 + 4 + 4) / 6.0f}, 1},
      {"confusion", [&] { return ImxConfuse(img.get(), classes.c_str(), 1, 2, p("CONF.SMP").c_str()); },
       p("CONF.SMP"), 3, 4, 3, 1, {100.0f / 6, 100.0f / 6, 100.0f / 3, 100.0f / 3}, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.write(), 0);
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(crlf ? "CR LF" : "LF");
      std::string path = c.table;
      if (crlf) {
        // The CR LF copy goes under another name, leaving the writer's file as it was for the LF
        // pass.
        path = p("CRLF.SMP");
        WriteFile(path, WithCrLf(ReadFile(c.table)));
      }
      std::unique_ptr<SmpRecord, SmpDeleter> smp(IniSmp());
      ASSERT_EQ(LoadSmp(smp.get(), path.c_str()), 0);
      EXPECT_EQ(smp->sample_count, c.samples);
      EXPECT_EQ(smp->value_count, c.values);
      EXPECT_EQ(smp->class_count, c.classes);
      EXPECT_EQ(smp->sample_ids[0], c.first_id);
      for (std::size_t m = 0; m < c.first_values.size(); ++m) {
        // The tolerance covers the three decimals the tables print.
        EXPECT_NEAR(smp->sample_values[m], c.first_values[m], 0.0006) << m;
      }
      EXPECT_EQ(smp->sample_classes[0], c.first_class);
    }
  }
}

}  // namespace
}  // namespace kel::test
