// The state file beside a drive's image: its format, damage, and atomic replacement.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "sim/drive_state.h"
#include "sim/register_driver.h"

namespace vorn::sim::testing {
namespace {

DriveState FullState(uint32_t reallocations) {
  DriveState s;
  s.max_sectors = 123456;
  s.security_enabled = true;
  s.level_maximum = true;
  s.user_password = DigestPassword(PasswordField("user"));
  s.master_password = DigestPassword(PasswordField("master"));
  s.smart_enabled = false;
  s.autosave = false;
  s.aam_level = 0x80;
  s.self_test_status = 0x73;
  s.offline_status = 0x82;
  s.own_smart_sector = true;
  s.power_on_seconds = 7201;
  s.power_cycles = 12;
  s.start_stops = 40;
  for (uint32_t i = 0; i < reallocations; ++i) s.reallocated.push_back(1000 + 3 * i);
  return s;
}

TEST(DriveState, FormatReadsBack) {
  DriveState read;
  ASSERT_TRUE(ParseDriveState(FormatDriveState(FullState(5)), read));
  EXPECT_EQ(read, FullState(5));
  ASSERT_TRUE(ParseDriveState(FormatDriveState(DriveState{}), read));
  EXPECT_EQ(read, DriveState{});
}

TEST(DriveState, TornOrDamagedFileIsRefusedAndAMissingOneIsNoState) {
  const std::string good = FormatDriveState(FullState(3));
  DriveState s;
  EXPECT_FALSE(ParseDriveState(good.substr(0, good.size() - 4), s));  // no "end"
  EXPECT_FALSE(ParseDriveState("vorn-sim-state 1\nsmart x\nend\n", s));
  EXPECT_FALSE(ParseDriveState("vorn-sim-state 1\nreallocated 5 4\nend\n", s));
  TempDir dir;
  std::ofstream(dir / "x.state") << "garbage";
  std::string error;
  EXPECT_FALSE(LoadDriveState(dir / "x.state", s, error));
  EXPECT_NE(error.find("damaged"), std::string::npos);
  DriveState kept = FullState(1);
  EXPECT_TRUE(LoadDriveState(dir / "absent.state", kept, error));
  EXPECT_EQ(kept, FullState(1));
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

// A process killed at any moment of a save leaves the old state or the new one.
TEST(DriveState, KillDuringSaveNeverLeavesAHalfWrittenFile) {
  TempDir dir;
  const auto file = dir / "drive.img.state";
  const DriveState a = FullState(40'000), b = FullState(80'000);
  std::string error;
  ASSERT_TRUE(SaveDriveState(file, a, error)) << error;
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string e;
      for (int i = 0;; ++i) SaveDriveState(file, i % 2 ? a : b, e);
    }
    ::usleep(static_cast<useconds_t>(2000 + round * 1500));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    DriveState read;
    ASSERT_TRUE(LoadDriveState(file, read, error)) << "round " << round << ": " << error;
    EXPECT_TRUE(read == a || read == b) << "round " << round;
  }
  ASSERT_TRUE(SaveDriveState(file, a, error));
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1) << "the killed saves' temporary files are gone";
}

}  // namespace
}  // namespace vorn::sim::testing
