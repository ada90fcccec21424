#include <gtest/gtest.h>

#include <sys/stat.h>

#include "kel/files.h"
#include "kel/paths.h"
#include "kel/progress.h"
#include "kel/settings.h"
#include "testsupport.h"

namespace kel {
namespace {

namespace fs = std::filesystem;

TEST(ResolveForReading, SingleCaseInsensitiveMatch) {
  test::TempDir dir;
  test::WriteFile(dir / "scene1.raw", "x");
  EXPECT_EQ(ResolveForReading(dir / "SCENE1.RAW"), fs::path(dir / "scene1.raw"));
  EXPECT_TRUE(OpenForReading(dir / "Scene1.Raw"));
  // Two candidates: no guess, the exact (missing) name stays.
  test::WriteFile(dir / "Scene2.raw", "x");
  test::WriteFile(dir / "SCENE2.raw", "x");
  EXPECT_EQ(ResolveForReading(dir / "scene2.RAW"), fs::path(dir / "scene2.RAW"));
}

TEST(ResolveForReading, BackslashSeparatesDirectories) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  test::WriteFile(dir.path() / "sub" / "a.txt", "x");
  EXPECT_TRUE(OpenForReading(dir.path().string() + "\\sub\\A.TXT"));
}

TEST(OutputFiles, RemovedUnlessCommitted) {
  test::TempDir dir;
  {
    OutputFiles outputs;
    outputs.Add(dir / "half.raw");
    test::WriteFile(dir / "half.raw", "partial");
  }
  EXPECT_FALSE(fs::exists(dir / "half.raw"));
  {
    OutputFiles outputs;
    outputs.Add(dir / "done.raw");
    test::WriteFile(dir / "done.raw", "complete");
    outputs.Commit();
  }
  EXPECT_TRUE(fs::exists(dir / "done.raw"));
}

TEST(WriteFileAtomically, ReplacesOrLeavesUntouched) {
  test::TempDir dir;
  test::WriteFile(dir / "h.imx", "old");
  EXPECT_EQ(WriteFileAtomically(dir / "h.imx", "new", 1, 27), 0);
  EXPECT_EQ(test::ReadFile(dir / "h.imx"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "h.imx").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // an ordinary file, not the temporary's 0600
  EXPECT_EQ(WriteFileAtomically(dir / "missing/h.imx", "x", 1, 27), 1);
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Progress, PercentOnlyWhenItChangesAndEndOnEveryExit) {
  test::RecordingSink sink;
  {
    ProgressReporter progress(sink.wnd());
    for (int j = 0; j < 10; ++j) progress.Step(j, 1000);  // all 0 %
    progress.Step(500, 1000);
  }
  ASSERT_EQ(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages.front().first, kMsgStart);
  EXPECT_EQ(sink.messages[1], (std::pair<unsigned, std::intptr_t>{kMsgProgress, 0}));
  EXPECT_EQ(sink.messages[2], (std::pair<unsigned, std::intptr_t>{kMsgProgress, 50}));
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  EXPECT_EQ(SendProgress(nullptr, kMsgStart, 0, 0), kSinkContinue);
}

TEST(Settings, RefFileFromEnvironment) {
  const char* had = std::getenv("KEL_REF_FILE");
  const std::string saved = had ? had : "";
  setenv("KEL_REF_FILE", "/nowhere/ZEMA.ref", 1);
  EXPECT_EQ(RefFilePath(), "/nowhere/ZEMA.ref");
  unsetenv("KEL_REF_FILE");
  EXPECT_TRUE(fs::exists(RefFilePath()));
  if (had) setenv("KEL_REF_FILE", saved.c_str(), 1);
}

}  // namespace
}  // namespace kel
