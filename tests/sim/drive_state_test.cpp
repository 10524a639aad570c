// SPDX-License-Identifier: GPL-2.0-or-later
// The state file beside a drive's image: its format, damage, and atomic replacement.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/drive_state.h"
#include "support/files.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

// The salt is fixed and nothing random goes in, so two calls with one argument give equal states,
// and the tests compare against a fresh call. The argument sets only the length of the reallocated
// list, and with it the size of the saved file.
DriveState FullState(uint32_t reallocations) {
  DriveState s;
  s.salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  s.max_sectors = 123456;
  s.security_enabled = true;
  s.level_maximum = true;
  // Both digests depend on the salt, so it has to be filled in before them.
  s.user_password = DigestPassword(PasswordField("user"), s.salt);
  s.master_password = DigestPassword(PasswordField("master"), s.salt);
  s.smart_enabled = false;
  s.autosave = false;
  s.aam_level = 0x80;
  s.self_test_status = 0x73;
  s.offline_status = 0x82;
  s.own_smart_sector = true;
  s.power_on_seconds = 7201;
  s.power_cycles = 12;
  s.start_stops = 40;
  // Ascending, as the parser refuses a list that runs down: 3 gives 1000, 1003 and 1006.
  for (uint32_t i = 0; i < reallocations; ++i) s.reallocated.push_back(1000 + 3 * i);
  return s;
}

TEST(DriveState, FormatReadsBack) {
  DriveState read;
  ASSERT_TRUE(ParseDriveState(FormatDriveState(FullState(5)), read));
  EXPECT_EQ(read, FullState(5));
  // The target still holds five reallocated sectors and two digests from the first parse, so
  // equality here also requires the parser to clear old contents.
  ASSERT_TRUE(ParseDriveState(FormatDriveState(DriveState{}), read));
  EXPECT_EQ(read, DriveState{});
}

TEST(DriveState, TornOrDamagedFileIsRefusedAndAMissingOneIsNoState) {
  const std::string good = FormatDriveState(FullState(3));
  DriveState s;
  // The four characters cut are the last line and its newline. What is left is whole lines, so
  // only the missing end mark betrays the cut.
  EXPECT_FALSE(ParseDriveState(good.substr(0, good.size() - 4), s));  // no "end"
  EXPECT_FALSE(ParseDriveState("vorn-sim-state 1\nsmart x\nend\n", s));
  EXPECT_FALSE(ParseDriveState("vorn-sim-state 1\nreallocated 5 4\nend\n", s));
  TempDir dir;
  std::ofstream(dir / "x.state") << "garbage";
  std::string error;
  EXPECT_FALSE(LoadDriveState(dir / "x.state", s, error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  // Filled beforehand to show that a missing file counts as success and leaves the caller's state
  // untouched.
  DriveState kept = FullState(1);
  EXPECT_TRUE(LoadDriveState(dir / "absent.state", kept, error));
  EXPECT_EQ(kept, FullState(1));
}

struct DamagedState {
  const char* what;
  std::string text;
  int line;
  std::string why;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct.
void PrintTo(const DamagedState& d, std::ostream* os) {
  *os << d.what;
}

class RefusedState : public ::testing::TestWithParam<DamagedState> {};

// A state file that cannot be what a drive wrote stops the bench, naming the file and the
// line, and is left as it was.
TEST_P(RefusedState, NamesTheFileAndTheLine) {
  TempDir dir;
  const auto file = dir / "d1.img.state";
  std::ofstream(file) << GetParam().text;
  BenchDescription bench;
  std::string error;
  // The bench text itself is good and parses despite the damaged file; the refusal has to come
  // from building the bus.
  ASSERT_TRUE(ParseBench(OneDrive(), "b", dir.path(), bench, error));
  VirtualClock clock;
  EXPECT_EQ(BuildSimBus(bench, clock, error), nullptr);
  EXPECT_EQ(error, file.string() + ":" + std::to_string(GetParam().line) +
                       ": the drive state file is damaged: " + GetParam().why +
                       " (remove it to start afresh)");
  EXPECT_EQ(test::ReadFile(file), GetParam().text);
}

// 32 hex digits for 16 bytes. Version 2 texts that test another fault carry this line, as a
// missing salt is an error of its own.
const std::string kSalt = "salt 000102030405060708090a0b0c0d0e0f\n";

// The sector limit is 2^48 - 1, so 281474976710656 is the first value too large, and -1 must not
// wrap round to a huge unsigned number. An acoustic level of 5 falls in the gap between 0 and 128.
INSTANTIATE_TEST_SUITE_P(
    Damage, RefusedState,
    ::testing::Values(
        DamagedState{"locked for good", "vorn-sim-state 2\n" + kSalt + "security 1 0\nend\n", 3,
                     "security is on but no user password digest is kept"},
        DamagedState{"no sectors", "vorn-sim-state 2\n" + kSalt + "max_sectors 0\nend\n", 3,
                     "'max_sectors' must be a number from 1 to 281474976710655"},
        DamagedState{"negative sectors", "vorn-sim-state 1\nmax_sectors -1\nend\n", 2,
                     "'max_sectors' must be a number from 1 to 281474976710655"},
        DamagedState{"beyond 48 bits", "vorn-sim-state 1\nmax_sectors 281474976710656\nend\n", 2,
                     "'max_sectors' must be a number from 1 to 281474976710655"},
        DamagedState{"acoustic level", "vorn-sim-state 2\n" + kSalt + "aam 5\nend\n", 3,
                     "'aam' must be 0 (off) or a level from 128 to 254"},
        DamagedState{"flag of 2", "vorn-sim-state 1\nsmart 2 1\nend\n", 2,
                     "'smart' takes two flags, 0 or 1"},
        DamagedState{"a word too many", "vorn-sim-state 1\nsecurity 0 0 0\nend\n", 2,
                     "'security' takes two flags, 0 or 1"},
        DamagedState{"short digest", "vorn-sim-state 1\nuser 00ff\nend\n", 2,
                     "'user' must be 64 hex digits"},
        DamagedState{"no salt", "vorn-sim-state 2\nsmart 1 1\nend\n", 3, "'salt' is missing"},
        DamagedState{"cut short", "vorn-sim-state 1\nsmart 1 1\n", 2,
                     "the file ends before its 'end' line"},
        DamagedState{"another file", "# not a state file\n", 1, "this is not a drive state file"}),
    NameFromWhat());

TEST(DriveState, StateFileThatIsNoFileIsRefusedWithoutWaiting) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so
  // a plain open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "d1.img.state").c_str(), 0600), 0);
  BenchDescription bench;
  std::string error;
  ASSERT_TRUE(ParseBench(OneDrive(), "b", dir.path(), bench, error));
  VirtualClock clock;
  EXPECT_EQ(BuildSimBus(bench, clock, error), nullptr);
  // No line number follows the path, unlike in the messages about damaged text.
  EXPECT_EQ(error,
            (dir / "d1.img.state").string() + ": the drive state file is not a regular file");
}

TEST(DriveState, SavedForItsOwnerOnlyWithDigestsSaltedPerDrive) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"same\"") + "[[drive]]\ndevice = 2\nmedia = \"d2.img\"\n" +
                       "password = \"same\"\n",
                   dir.path());
  for (int device : {1, 2}) r.drive(device).SaveState();
  std::string texts[2];
  for (int device : {1, 2}) {
    const auto file = dir / ("d" + std::to_string(device) + ".img.state");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    texts[device - 1] = test::ReadFile(file);
  }
  // Skips the five characters of the key and takes 64 hex digits. A missing record gives an empty
  // string, which the length check below catches for the first drive.
  const auto digest = [](const std::string& text) {
    const size_t at = text.find("user ");
    return at == std::string::npos ? std::string() : text.substr(at + 5, 64);
  };
  EXPECT_EQ(digest(texts[0]).size(), 64u);
  EXPECT_NE(digest(texts[0]), digest(texts[1])) << "one password, two drives, two digests";
}

TEST(DriveState, DamagedStateFileStopsTheBenchWithAMessage) {
  TempDir dir;
  std::ofstream(dir / "d1.img.state") << "vorn-sim-state 1\nsmart 1 1\n";  // torn
  BenchDescription bench;
  std::string error;
  ASSERT_TRUE(ParseBench(OneDrive(), "b", dir.path(), bench, error));
  VirtualClock clock;
  EXPECT_EQ(BuildSimBus(bench, clock, error), nullptr);
  EXPECT_NE(error.find("d1.img.state"), std::string::npos);
}

// A link planted under the temporary name aims root's save at another file: the target must
// keep its bytes and mode, and the state still lands under its own name.
TEST(DriveState, SaveNeverWritesThroughAPlantedTemporaryLink) {
  TempDir dir;
  const auto file = dir / "drive.img.state";
  const auto victim = dir / "victim";
  std::ofstream(victim) << "precious";
  std::filesystem::permissions(victim, std::filesystem::perms(0644));
  std::filesystem::path tmp = file;
  // The save runs in this process, so its own pid completes the temporary name; a link under
  // another name would test nothing.
  tmp += ".tmp" + std::to_string(::getpid());
  std::filesystem::create_symlink(victim, tmp);
  std::string error;
  ASSERT_TRUE(SaveDriveState(file, FullState(40'000), error)) << error;
  EXPECT_EQ(test::ReadFile(victim), "precious");
  EXPECT_EQ(std::filesystem::status(victim).permissions(), std::filesystem::perms(0644));
  DriveState read;
  ASSERT_TRUE(LoadDriveState(file, read, error)) << error;
  EXPECT_TRUE(read == FullState(40'000));
  // symlink_status looks at the link itself instead of following it, and a name that is gone also
  // passes.
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(tmp)));
}

// A process killed at any moment of a save leaves the old state or the new one.
TEST(DriveState, KillDuringSaveNeverLeavesAHalfWrittenFile) {
  TempDir dir;
  const auto file = dir / "drive.img.state";
  // Long lists make each save take longer, giving the kill a chance to land inside one. The
  // lengths differ, so a mixture of the two would equal neither.
  const DriveState a = FullState(40'000), b = FullState(80'000);
  std::string error;
  // A complete file must exist before the first kill; loading a missing one succeeds and would
  // leave a default state.
  ASSERT_TRUE(SaveDriveState(file, a, error)) << error;
  // The delay before the kill grows from 2000 to 18500 us over the rounds, so it strikes at
  // varying points of a save.
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string e;
      // Starts with b, then alternates. The loop has no exit, so the child never returns into the
      // test or runs the destructor that belongs to the parent's folder.
      for (int i = 0;; ++i) SaveDriveState(file, i % 2 ? a : b, e);
    }
    ::usleep(static_cast<useconds_t>(2000 + round * 1500));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so nothing writes while this loads. A fresh object keeps
    // the last round's result from passing for this one.
    DriveState read;
    ASSERT_TRUE(LoadDriveState(file, read, error)) << "round " << round << ": " << error;
    EXPECT_TRUE(read == a || read == b) << "round " << round;
  }
  // The killed children had other pids, so this save must also clear temporaries that do not bear
  // its own.
  ASSERT_TRUE(SaveDriveState(file, a, error));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "the killed saves' temporary files are gone";
}

}  // namespace
}  // namespace vorn::sim::testing
