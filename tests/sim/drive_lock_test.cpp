// SPDX-License-Identifier: GPL-2.0-or-later
// Two VORN processes on one bench: the second refuses to start instead of saving its copy of
// the drives' state over the first one's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/bench.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBench = R"([[drive]]
device = 1
model = "VORN ONE"
media = "sim/one.img"

[[drive]]
device = 3
model = "VORN THREE"
media = "sim/three.img"
)";

BenchDescription Bench(const fs::path& dir) {
  BenchDescription bench;
  std::string error;
  EXPECT_TRUE(ParseBench(kBench, "bench", dir, bench, error)) << error;
  return bench;
}

// A child process that holds the bench open until the pipe is closed.
struct OtherVorn {
  explicit OtherVorn(const BenchDescription& bench) {
    int ready[2], hold[2];
    if (::pipe(ready) != 0 || ::pipe(hold) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      ::close(hold[1]);
      VirtualClock clock;
      std::string error;
      auto bus = BuildSimBus(bench, clock, error);
      const char answer = bus ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = ::write(ready[1], &answer, 1);
      char c;
      n = ::read(hold[0], &c, 1);  // until the parent closes its end
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    release = hold[1];
    char answer = 'n';
    started = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~OtherVorn() { End(); }
  void End() {
    if (release >= 0) ::close(release);
    release = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  pid_t pid = -1;
  int release = -1;
  bool started = false;
};

TEST(DriveLock, SecondProcessOnTheSameBenchIsRefusedWithTheHoldersPid) {
  TempDir dir;
  const BenchDescription bench = Bench(dir.path());
  OtherVorn other(bench);
  ASSERT_TRUE(other.started);
  VirtualClock clock;
  std::string error;
  EXPECT_EQ(BuildSimBus(bench, clock, error), nullptr);
  EXPECT_EQ(error, "Device 1 (VORN ONE) is in use: its image " +
                       (dir.path() / "sim/one.img").string() + " is locked by process " +
                       std::to_string(other.pid) +
                       " (another VORN on this bench); end that one "
                       "first.");

  // Once the other one has ended, the bench opens; when this one ends, no lock file is left.
  other.End();
  {
    auto bus = BuildSimBus(bench, clock, error);
    ASSERT_NE(bus, nullptr) << error;
    EXPECT_TRUE(fs::exists(dir.path() / "sim/one.img.lock"));
    EXPECT_TRUE(fs::exists(dir.path() / "sim/three.img.lock"));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "sim/one.img.lock"));
  EXPECT_FALSE(fs::exists(dir.path() / "sim/three.img.lock"));

  // A run that wrote nothing leaves no folder behind that it made only for its locks.
  TempDir fresh;
  ASSERT_NE(BuildSimBus(Bench(fresh.path()), clock, error), nullptr) << error;
  EXPECT_FALSE(fs::exists(fresh.path() / "sim"));
}

TEST(DriveLock, RefusalLeavesWhatWasThereAndCreatesNothing) {
  TempDir dir;
  const BenchDescription bench = Bench(dir.path());
  fs::create_directories(dir.path() / "sim");
  std::ofstream(dir.path() / "sim/three.img.state") << "damaged";
  VirtualClock clock;
  std::string error;
  EXPECT_EQ(BuildSimBus(bench, clock, error), nullptr);
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "sim")) ++entries;
  EXPECT_EQ(entries, 1) << "only the state file: the lock files are gone";
}

// A second bench that reaches the same image under another name: a symbolic link (also while
// the image is not there yet) or a hard link. Locked by the file, not by its name.
struct SharedImageCase {
  const char* name;
  bool image_exists;
  bool hard_link;
};

class DriveLockSharedImage : public ::testing::TestWithParam<SharedImageCase> {};

TEST_P(DriveLockSharedImage, SecondBenchReachingTheImageUnderAnotherNameIsRefused) {
  const SharedImageCase c = GetParam();
  TempDir dir;
  const BenchDescription first = Bench(dir.path());
  fs::create_directories(dir.path() / "sim");
  if (c.image_exists) std::ofstream(dir.path() / "sim/one.img") << std::string(512, 'x');
  if (c.hard_link)
    fs::create_hard_link(dir.path() / "sim/one.img", dir.path() / "other.img");
  else
    fs::create_symlink(dir.path() / "sim/one.img", dir.path() / "other.img");
  BenchDescription second;
  std::string error;
  ASSERT_TRUE(ParseBench("[[drive]]\ndevice = 1\nmodel = \"VORN OTHER\"\nmedia = \"other.img\"\n",
                         "other", dir.path(), second, error))
      << error;
  OtherVorn other(first);
  ASSERT_TRUE(other.started);
  VirtualClock clock;
  EXPECT_EQ(BuildSimBus(second, clock, error), nullptr);
  EXPECT_NE(error.find("Device 1 (VORN OTHER) is in use"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "other.img.lock")));
  other.End();
  EXPECT_NE(BuildSimBus(second, clock, error), nullptr) << error;
}

INSTANTIATE_TEST_SUITE_P(Links, DriveLockSharedImage,
                         ::testing::Values(SharedImageCase{"SymbolicLink", true, false},
                                           SharedImageCase{"DanglingSymbolicLink", false, false},
                                           SharedImageCase{"HardLink", true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// Names every run makes and removes (the lock file) or every save clears (the state file's
// temporaries) are no drive's media: that image would be deleted.
TEST(DriveLock, MediaUnderANameTheBenchDeletesIsRefused) {
  for (const char* media :
       {"sim/one.img.lock", "sim/one.img.state.tmp7", "sim/one.img.state.tmp"}) {
    TempDir dir;
    const std::string text =
        std::string(kBench) + "\n[[drive]]\ndevice = 5\nmedia = \"" + media + "\"\n";
    BenchDescription bench;
    std::string error;
    EXPECT_FALSE(ParseBench(text, "bench", dir.path(), bench, error)) << media;
    EXPECT_EQ(error.rfind("bench:", 0), 0u) << error;
    EXPECT_NE(error.find("drive at line 1"), std::string::npos) << media << ": " << error;
  }
}

}  // namespace
}  // namespace vorn::sim::testing
