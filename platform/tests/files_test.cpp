/*
 * Tests path resolution, staged output sets, cancellation, atomic writes, progress messages and
 * the reference-file setting in real temporary directories. Replacement prepares an old header and
 * two bands. Its Stage method locks the header, writes a new band and header, and marks the second
 * band for removal, so tests can check that the old files stay until Commit. Two tests use a
 * second thread to exercise header-lock waiting, and one forks so that a re-raised SIGINT ends
 * only the child.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "kel/errors.h"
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
  // Opening goes through the same case-insensitive lookup.
  EXPECT_TRUE(OpenForReading(dir / "Scene1.Raw"));
  // Two candidates: no guess, the exact (missing) name stays.
  test::WriteFile(dir / "Scene2.raw", "x");
  test::WriteFile(dir / "SCENE2.raw", "x");
  // The exact name is kept because two entries match it.
  EXPECT_EQ(ResolveForReading(dir / "scene2.RAW"), fs::path(dir / "scene2.RAW"));
}

TEST(ResolveForReading, BackslashSeparatesDirectories) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  test::WriteFile(dir.path() / "sub" / "a.txt", "x");
  // Backslashes and a wrong-case name are resolved together.
  EXPECT_TRUE(OpenForReading(dir.path().string() + "\\sub\\A.TXT"));
}

// The names in a directory, hidden ones included, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  // directory_iterator skips "." and "..", so an empty directory gives an empty list.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Put(File file, std::string_view text) {
  // A failed ASSERT returns only from this helper; the test continues with the failure recorded.
  ASSERT_TRUE(file);
  ASSERT_TRUE(WriteFully(file.get(), text.data(), text.size()));
  ASSERT_TRUE(CloseChecked(file));
}

// An old image (header and two bands) that a new one-band image replaces.
struct Replacement {
  test::TempDir dir;
  Replacement() {
    test::WriteFile(dir / "OUT.IMX", "old header");
    test::WriteFile(dir / "OUT1.RAW", "old band 1");
    test::WriteFile(dir / "OUT2.RAW", "old band 2");
  }
  void Stage(OutputFiles& set) {
    ASSERT_EQ(set.LockHeader(dir / "OUT.IMX"), kOk);
    Put(set.Create(dir / "OUT1.RAW"), "new band 1");
    const std::string header = set.AddHeader(dir / "OUT.IMX");
    ASSERT_FALSE(header.empty());
    // AddHeader returns the name to write the new header to; the test writes it directly.
    test::WriteFile(header, "new header");
    set.RemoveOnCommit(dir / "OUT2.RAW");
  }
  bool Old() const {
    return test::ReadFile(dir / "OUT.IMX") == "old header" &&
           test::ReadFile(dir / "OUT1.RAW") == "old band 1" && fs::exists(dir / "OUT2.RAW");
  }
  std::vector<std::string> OldNames() const { return {"OUT.IMX", "OUT1.RAW", "OUT2.RAW"}; }
};

TEST(OutputFiles, OldResultStaysUntilCommitAndWhenNotCommitted) {
  Replacement r;
  {
    OutputFiles set;
    r.Stage(set);
    EXPECT_TRUE(r.Old());  // nothing replaced while the operation runs
  }
  EXPECT_TRUE(r.Old());
  // Nothing extra left behind means no temporary and no lock file.
  EXPECT_EQ(Entries(r.dir.path()), r.OldNames());  // no temporary and no lock file left
}

TEST(OutputFiles, CommitPutsTheWholeSetInPlace) {
  Replacement r;
  // Drains names recorded by earlier tests so that the check below sees only this commit.
  TakeWrittenFiles();
  OutputFiles set;
  r.Stage(set);
  ASSERT_EQ(set.Commit(), kOk);
  EXPECT_EQ(test::ReadFile(r.dir / "OUT.IMX"), "new header");
  EXPECT_EQ(test::ReadFile(r.dir / "OUT1.RAW"), "new band 1");
  EXPECT_EQ(Entries(r.dir.path()), (std::vector<std::string>{"OUT.IMX", "OUT1.RAW"}));
  // The expected order is band first, then header.
  EXPECT_EQ(TakeWrittenFiles(),
            (std::vector<std::string>{r.dir / "OUT1.RAW", r.dir / "OUT.IMX"}));
}

TEST(OutputFiles, CancelRequestedBeforeCommitKeepsTheOldResult) {
  Replacement r;
  OutputFiles set;
  r.Stage(set);
  RequestCancel();
  EXPECT_EQ(set.Commit(), kErrInterrupted);
  ClearCancel();
  EXPECT_TRUE(r.Old());
  EXPECT_EQ(Entries(r.dir.path()), r.OldNames());
}

TEST(OutputFiles, LinkPlantedUnderAnOutputNameIsReplacedNotFollowed) {
  test::TempDir dir;
  test::WriteFile(dir / "victim.txt", "keep me");
  fs::create_symlink(dir / "victim.txt", dir / "OUT1.RAW");
  // A plain open-for-writing refuses the link instead of writing through it.
  EXPECT_FALSE(OpenForWriting(dir / "OUT1.RAW"));  // in place: refused, not followed
  OutputFiles set;
  Put(set.Create(dir / "OUT1.RAW"), "band");
  ASSERT_EQ(set.Commit(), kOk);
  // The link's target is unchanged; the link itself was replaced by a regular file.
  EXPECT_EQ(test::ReadFile(dir / "victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "OUT1.RAW"));
  EXPECT_EQ(test::ReadFile(dir / "OUT1.RAW"), "band");
}

TEST(OutputFiles, SecondWriterOfAHeaderWaitsForTheFirst) {
  test::TempDir dir;
  auto first = std::make_unique<OutputFiles>();
  ASSERT_EQ(first->LockHeader(dir / "OUT.IMX"), kOk);
  std::atomic<bool> locked{false};
  std::thread second([&] {
    OutputFiles set;
    // The lock is shared by names that differ only in case.
    EXPECT_EQ(set.LockHeader(dir / "out.imx"), kOk);
    locked = true;
  });
  // Gives the second thread time to block on the lock; it must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(locked);
  // Destroying the first set releases the lock and lets the second thread through.
  first.reset();
  second.join();
  EXPECT_TRUE(locked);
  EXPECT_TRUE(Entries(dir.path()).empty());  // the lock file goes with the last holder
}

TEST(OutputFiles, CancelEndsTheWaitForAnotherWriter) {
  test::TempDir dir;
  OutputFiles first;
  ASSERT_EQ(first.LockHeader(dir / "OUT.IMX"), kOk);
  std::thread cancel([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RequestCancel();
  });
  OutputFiles second;
  // The cancel request set after 100 ms ends the wait with kErrInterrupted.
  EXPECT_EQ(second.LockHeader(dir / "OUT.IMX"), kErrInterrupted);
  cancel.join();
  // The flag is process-wide and would stop every later test if left set.
  ClearCancel();
}

// SIGINT once: the operation is asked to stop. SIGINT twice: the process ends at once,
// and no temporary survives it.
TEST(CancelSignals, FirstSignalCancelsSecondEndsWithoutTemporaries) {
  test::TempDir dir;
  // Forking keeps the default action of the re-raised SIGINT confined to the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InstallCancelSignals();
    OutputFiles set;
    File band = set.Create(dir / "OUT1.RAW");
    // The first raise only sets the flag; exit code 1 means it did not.
    std::raise(SIGINT);
    if (!CancelRequested()) ::_exit(1);
    // The second raise removes temporaries and kills the child, so exit code 2 means it survived.
    std::raise(SIGINT);
    ::_exit(2);  // not reached
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(WriteFileAtomically, ReplacesOrLeavesUntouched) {
  test::TempDir dir;
  test::WriteFile(dir / "h.imx", "old");
  EXPECT_EQ(WriteFileAtomically(dir / "h.imx", "new", 1, 27), 0);
  EXPECT_EQ(test::ReadFile(dir / "h.imx"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "h.imx").c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and then restored.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // an ordinary file, not the temporary's 0600
  // A missing directory gives 1, and the old file stays as it was.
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
    // j * 100 / 1000 is 0 for every j below 10, so only one progress message is sent.
    for (int j = 0; j < 10; ++j) progress.Step(j, 1000);  // all 0 %
    progress.Step(500, 1000);
  }
  ASSERT_EQ(sink.messages.size(), 4u);
  EXPECT_EQ(sink.messages.front().first, kMsgStart);
  EXPECT_EQ(sink.messages[1], (std::pair<unsigned, std::intptr_t>{kMsgProgress, 0}));
  EXPECT_EQ(sink.messages[2], (std::pair<unsigned, std::intptr_t>{kMsgProgress, 50}));
  EXPECT_EQ(sink.messages.back().first, kMsgEnd);
  // A missing window is answered with continue.
  EXPECT_EQ(SendProgress(nullptr, kMsgStart, 0, 0), kSinkContinue);
}

TEST(Settings, RefFileFromEnvironment) {
  const char* had = std::getenv("KEL_REF_FILE");
  // The variable's value is saved so it can be restored for later tests.
  const std::string saved = had ? had : "";
  setenv("KEL_REF_FILE", "/nowhere/ZEMA.ref", 1);
  EXPECT_EQ(RefFilePath(), "/nowhere/ZEMA.ref");
  unsetenv("KEL_REF_FILE");
  // Without the variable, the installed file or the source-tree file is chosen, and it must exist.
  EXPECT_TRUE(fs::exists(RefFilePath()));
  if (had) setenv("KEL_REF_FILE", saved.c_str(), 1);
}

}  // namespace
}  // namespace kel
