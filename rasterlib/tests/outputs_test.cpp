// How an operation's outputs reach the disk: never over an input, whole or not at all,
// one writer at a time, never over another image's band or through a planted link.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "kel/arith.h"
#include "kel/enhance.h"
#include "kel/errors.h"
#include "kel/files.h"
#include "kel/filters.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

double Ramp(int band, int64_t k) { return (band * 37 + k * 11) % 251; }

bool HasTemporaries(const TempDir& dir) {
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().starts_with(".kel-")) return true;
  }
  return false;
}

// What a directory holds, name by name, to compare before and after.
std::vector<std::pair<std::string, std::string>> Snapshot(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    files.emplace_back(e.path().filename().string(), ReadFile(e.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

MaskRecord Smoothing() {
  MaskRecord mask{};
  const int32_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  CargaMask(&mask, ones, 3);
  return mask;
}

// Runs `body` in a child process and returns its exit code (or -signal).
template <class Body>
int InChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(Outputs, InputNamedInAnotherCaseIsNeverAnOutput) {
  TempDir dir;
  // The header names its band "tm1"; the loader looks for "TM1.RAW" and finds "tm1.RAW".
  MakeImage(dir, {.name = "tm", .columns = 16, .rows = 8}, Ramp);
  std::string text = HeaderText({.name = "tm", .columns = 16, .rows = 8});
  WriteFile(dir / "scene.imx", text);
  fs::remove(dir / "tm.IMX");
  const auto before = Snapshot(dir);
  struct Case { const char* what; std::string input; std::string output; };
  const Case cases[] = {
      {"band formed for the output is the input band", dir / "scene.imx", dir / "tm.imx"},
      {"output header is the input header typed in another case", dir / "SCENE.IMX",
       dir / "scene.imx"},
      {"output header is the input header's other case", dir / "scene.imx", dir / "SCENE.IMX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Img img = Load(c.input);
    EXPECT_EQ(FSigma(img.get(), 1, 3, c.output.c_str()), kErrOpenBandWrite);
    EXPECT_EQ(Snapshot(dir), before);
  }
}

// A re-run over an existing output that fails (a full disk) or is cancelled leaves the
// old result as it was; one that succeeds replaces it whole.
TEST(Outputs, FailedOrCancelledReRunLeavesTheOldResult) {
  TempDir dir;
  const auto source = MakeImage(dir, {.columns = 64, .rows = 64}, Ramp);
  const std::string out = dir / "OUT.IMX";
  {
    Img img = Load(source);
    ASSERT_EQ(TrLineal(img.get(), 1, 0, 255, 0, 255, out.c_str()), kOk);  // BYTE band
  }
  const auto before = Snapshot(dir);
  const int full_disk = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};  // less than the new REAL band
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Img img = Load(source);
    return Convoluciona(img.get(), Smoothing(), 1, out.c_str());
  });
  EXPECT_EQ(full_disk, kErrWriteFile);
  EXPECT_EQ(Snapshot(dir), before);
  {
    Img img = Load(source);
    RecordingSink sink;
    sink.stop_at_progress = 0;
    img->progress_wnd = sink.wnd();
    EXPECT_EQ(FSigma(img.get(), 1, 3, out.c_str()), kErrInterrupted);
  }
  EXPECT_EQ(Snapshot(dir), before);
  Img img = Load(source);
  ASSERT_EQ(FSigma(img.get(), 1, 3, out.c_str()), kOk);
  Img result = Load(out);
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW").size(), 64u * 64 * 4);
}

// Killed at any moment of its run (the new REAL band growing past the old BYTE band's
// size, complete, or not yet begun), a re-run leaves the old header over its own bytes.
TEST(Outputs, KilledReRunNeverLeavesAHeaderOverForeignBytes) {
  TempDir dir;
  const auto source = MakeImage(dir, {.columns = 512, .rows = 512}, Ramp);
  const std::string out = dir / "OUT.IMX";
  {
    Img img = Load(source);
    ASSERT_EQ(TrLineal(img.get(), 1, 0, 255, 0, 255, out.c_str()), kOk);
  }
  const auto old_header = ReadFile(out);
  const auto old_band = ReadFile(dir / "OUT1.RAW");
  for (int kill_at : {0, 1, 2}) {  // start, first percentage, end of the traversal
    SCOPED_TRACE(kill_at);
    const int status = InChild([&] {
      Img img = Load(source);
      static int messages = 0;
      static int target = 0;
      messages = 0;
      target = kill_at;
      KelSink killer{[](void*, unsigned, intptr_t, intptr_t) {
                       if (messages++ == target) std::raise(SIGKILL);
                       return 0;
                     },
                     nullptr};
      img->progress_wnd = &killer;
      return FSigma(img.get(), 1, 3, out.c_str());
    });
    EXPECT_EQ(status, -SIGKILL);
    EXPECT_EQ(ReadFile(out), old_header);
    EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), old_band);
    Img reloaded = Load(out);
  }
}

// A sink that holds its operation at the first percentage until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool open = false;
  KelSink sink{[](void* user, unsigned message, intptr_t, intptr_t) {
                 auto* gate = static_cast<Gate*>(user);
                 if (message != kMsgProgress) return 0;
                 std::unique_lock lock(gate->mutex);
                 gate->reached = true;
                 gate->changed.notify_all();
                 gate->changed.wait(lock, [&] { return gate->open; });
                 return 0;
               },
               this};
};

TEST(Outputs, SecondWriterOfAnOutputWaitsAndTheLaterCommitWinsWhole) {
  TempDir dir;
  const auto source = MakeImage(dir, {.columns = 64, .rows = 64}, Ramp);
  const std::string out = dir / "OUT.IMX";
  // What the second writer alone gives.
  {
    Img img = Load(source);
    ASSERT_EQ(Convoluciona(img.get(), Smoothing(), 1, (dir / "REF.IMX").c_str()), kOk);
  }
  Gate gate;
  std::thread first([&] {
    Img img = Load(source);
    img->progress_wnd = &gate.sink;
    EXPECT_EQ(FSigma(img.get(), 1, 3, out.c_str()), kOk);
  });
  {
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return gate.reached; });
  }
  std::atomic<bool> second_done{false};
  std::thread second([&] {
    Img img = Load(source);
    EXPECT_EQ(Convoluciona(img.get(), Smoothing(), 1, out.c_str()), kOk);
    second_done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(second_done);  // waiting for the first writer's lock
  {
    std::lock_guard lock(gate.mutex);
    gate.open = true;
  }
  gate.changed.notify_all();
  first.join();
  second.join();
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW"), ReadFile(dir / "REF1.RAW"));
  Img result = Load(out);
  EXPECT_FALSE(HasTemporaries(dir));
}

TEST(Outputs, BandNameOfAnotherImageIsRefusedAndOwnBandsAreReplaced) {
  TempDir dir;
  const auto source = MakeImage(dir, {.name = "S", .columns = 8, .rows = 4, .bands = 11}, Ramp);
  MakeImage(dir, {.name = "X1", .columns = 8, .rows = 4}, Ramp);  // band X11.RAW
  const auto before = Snapshot(dir);
  Img img = Load(source);
  ClearErrorDetail();
  EXPECT_EQ(ConvTip(img.get(), "INTEGER", (dir / "X.IMX").c_str()), kErrOpenBandWrite);
  EXPECT_EQ(Snapshot(dir), before);
  const std::string detail = TakeErrorDetail();
  EXPECT_NE(detail.find("X11.RAW"), std::string::npos) << detail;
  EXPECT_NE(detail.find("X1.IMX"), std::string::npos) << detail;

  // An image's own bands are replaced; bands it no longer has go with it.
  const std::string y = dir / "Y.IMX";
  ASSERT_EQ(ConvTip(img.get(), "INTEGER", y.c_str()), kOk);
  ASSERT_EQ(ConvTip(img.get(), "REAL", y.c_str()), kOk);
  ASSERT_EQ(FSigma(img.get(), 1, 3, y.c_str()), kOk);
  EXPECT_TRUE(fs::exists(dir / "Y1.RAW"));
  EXPECT_FALSE(fs::exists(dir / "Y2.RAW"));
  EXPECT_FALSE(fs::exists(dir / "Y11.RAW"));
  ASSERT_EQ(ConvTip(img.get(), "INTEGER", y.c_str()), kOk);
  EXPECT_FALSE(HasTemporaries(dir));
}

TEST(Outputs, LinkPlantedUnderABandNameIsReplacedNotFollowed) {
  TempDir dir;
  const auto source = MakeImage(dir, {.columns = 16, .rows = 8}, Ramp);
  const std::string out = dir / "OUT.IMX";
  Img img = Load(source);
  ASSERT_EQ(FSigma(img.get(), 1, 3, out.c_str()), kOk);
  WriteFile(dir / "victim.txt", "keep me");
  fs::remove(dir / "OUT1.RAW");
  fs::create_symlink(dir / "victim.txt", dir / "OUT1.RAW");
  // A link under a band name that no header being replaced owns is refused outright.
  fs::create_symlink(dir / "victim.txt", dir / "NEW1.RAW");
  EXPECT_EQ(FSigma(img.get(), 1, 3, (dir / "NEW.IMX").c_str()), kErrOpenBandWrite);
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep me");
  ASSERT_EQ(FSigma(img.get(), 1, 3, out.c_str()), kOk);
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(dir / "OUT1.RAW"));
  EXPECT_EQ(ReadFile(dir / "OUT1.RAW").size(), 16u * 8 * 4);
}

}  // namespace
}  // namespace kel::test
