// SPDX-License-Identifier: GPL-2.0-or-later
// The security state machine, driven through the parameter block.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "sim/identify_dumps.h"
#include "support/files.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

constexpr uint8_t kSetPassword = 0xF1, kUnlock = 0xF2, kDisable = 0xF6;

std::vector<uint16_t> Block(const std::string& password, uint16_t control = 0) {
  std::vector<uint16_t> b(256, 0);
  b[0] = control;
  std::string p = password;
  p.resize(32, ' ');
  for (size_t k = 0; k < 16; ++k)
    b[1 + k] = static_cast<uint16_t>(uint8_t(p[2 * k]) | uint8_t(p[2 * k + 1]) << 8);
  return b;
}

// Issues a security command; true when it accepted the block and ended without ERR.
// `offered` tells whether the drive asked for the block at all.
bool Security(RegisterDriver& r, uint8_t command, const std::string& password, uint16_t control = 0,
              bool* offered = nullptr) {
  r.Out(6, 0xA0);
  r.Out(7, command);
  const uint8_t s = r.WaitNotBusy();
  if (offered) *offered = s & kDrq;
  if (!(s & kDrq)) return false;
  r.WriteWords(Block(password, control));
  return !(r.WaitNotBusy() & kErr);
}

uint16_t Word128(RegisterDriver& r) {
  r.Out(6, 0x00);
  r.Out(7, 0xEC);
  r.WaitNotBusy();
  return r.Words(256)[128];
}

bool MediaWorks(RegisterDriver& r) {
  r.LbaCommand(0x40, 0, 1);
  return !(r.WaitNotBusy() & kErr);
}

// The file system takes no more (a file size limit stands for a full disk) while the drive
// saves its state.
class NoRoomForTheState {
 public:
  NoRoomForTheState() : handler_(signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~NoRoomForTheState() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, handler_);
  }

 private:
  sighandler_t handler_;
  rlimit old_{};
};

// A drive that cannot record a non-volatile change fails the command (ERR, ABRT) and drops the
// change, so that nothing reports success and then is gone after the next power-on.
TEST(Security, ChangesTheDriveCannotSaveFailAndAreDropped) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  r.Command(0xB0, {0xD8, 0, 0, 0x4F, 0xC2, 0});  // SMART ENABLE: saved while there is room
  ASSERT_EQ(r.WaitNotBusy() & kErr, 0);
  {
    NoRoomForTheState full;
    EXPECT_FALSE(Security(r, kSetPassword, "secret"));
    EXPECT_EQ(r.In(1) & 0x04, 0x04);
    r.Command(0xB0, {0xD9, 0, 0, 0x4F, 0xC2, 0});  // SMART DISABLE
    EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
    EXPECT_EQ(r.In(1) & 0x04, 0x04);
  }
  EXPECT_EQ(Word128(r) & 0x0002, 0) << "no password was set";
  r.Command(0xB0, {0xD0, 0, 0, 0x4F, 0xC2, 0});  // READ DATA: only while SMART is on
  EXPECT_EQ(r.WaitNotBusy() & (kDrq | kErr), kDrq);
  r.PowerCycle();
  EXPECT_EQ(Word128(r) & 0x0006, 0) << "neither enabled nor locked after a power-on";
}

TEST(Security, PasswordLocksTheDriveFromTheNextPowerOn) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  EXPECT_EQ(Word128(r) & 0x0007, 0x0001);
  ASSERT_TRUE(Security(r, kSetPassword, "secret"));
  EXPECT_EQ(Word128(r) & 0x0107, 0x0003);  // enabled, not locked, level high
  EXPECT_TRUE(MediaWorks(r));
  r.PowerCycle();
  EXPECT_EQ(Word128(r) & 0x0007, 0x0007);
  EXPECT_FALSE(MediaWorks(r));
  EXPECT_EQ(r.In(1), 0x04);
  r.LbaCommand(0x30, 0, 1);  // writes are refused before any data phase
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr);
  // Housekeeping still works while locked.
  r.Command(0xB0, {0xD8, 0, 0, 0x4F, 0xC2, 0});
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  ASSERT_TRUE(Security(r, kUnlock, "secret"));
  EXPECT_TRUE(MediaWorks(r));
  EXPECT_EQ(Word128(r) & 0x0007, 0x0003);
}

TEST(Security, WrongPasswordsCountUntilUnlockIsRefusedUntilPowerOn) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"right\""), dir.path());
  for (int i = 0; i < 5; ++i) {
    bool offered = false;
    EXPECT_FALSE(Security(r, kUnlock, "wrong", 0, &offered));
    EXPECT_TRUE(offered) << "a wrong password is known only after the block";
    EXPECT_EQ(r.In(1), 0x04);
  }
  EXPECT_TRUE(Word128(r) & 0x0010);
  bool offered = true;
  EXPECT_FALSE(Security(r, kUnlock, "right", 0, &offered));
  EXPECT_FALSE(offered);  // refused at once now
  r.PowerCycle();
  EXPECT_FALSE(Word128(r) & 0x0010);
  EXPECT_TRUE(Security(r, kUnlock, "right"));
}

TEST(Security, CommandsInTheWrongStateAbortBeforeTheDataPhase) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"pw\""), dir.path());
  bool offered = true;
  EXPECT_FALSE(Security(r, kSetPassword, "new", 0, &offered));  // locked
  EXPECT_FALSE(offered);
  EXPECT_FALSE(Security(r, kDisable, "pw", 0, &offered));  // locked
  EXPECT_FALSE(offered);
  ASSERT_TRUE(Security(r, kUnlock, "pw"));
  EXPECT_FALSE(Security(r, kDisable, "nope"));
  ASSERT_TRUE(Security(r, kDisable, "pw"));
  EXPECT_EQ(Word128(r) & 0x0007, 0x0001);
  EXPECT_FALSE(Security(r, kDisable, "pw", 0, &offered));  // nothing to disable
  EXPECT_FALSE(offered);
  EXPECT_FALSE(Security(r, kUnlock, "pw", 0, &offered));
  EXPECT_FALSE(offered);
  r.PowerCycle();
  EXPECT_TRUE(MediaWorks(r));  // disabled for good
}

// FREEZE LOCK: refused on a locked drive; once frozen, no security command takes a block
// until the next power-on, and the media stay open.
TEST(Security, FreezeLockHoldsUntilPowerOnAndIsRefusedWhileLocked) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  ASSERT_TRUE(Security(r, kSetPassword, "secret"));
  r.PowerCycle();
  r.Out(6, 0xA0);
  r.Out(7, 0xF5);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);  // locked: aborted
  EXPECT_EQ(Word128(r) & 0x000F, 0x0007);
  ASSERT_TRUE(Security(r, kUnlock, "secret"));
  r.Out(6, 0xA0);
  r.Out(7, 0xF5);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  EXPECT_EQ(Word128(r) & 0x000F, 0x000B);  // enabled, unlocked, frozen
  for (uint8_t command : {kSetPassword, kUnlock, kDisable}) {
    bool offered = true;
    EXPECT_FALSE(Security(r, command, "secret", 0, &offered)) << int(command);
    EXPECT_FALSE(offered) << int(command);
  }
  EXPECT_TRUE(MediaWorks(r));
  r.PowerCycle();
  EXPECT_EQ(Word128(r) & 0x000F, 0x0007);  // the freeze is gone, the lock is back
  EXPECT_TRUE(Security(r, kUnlock, "secret"));
}

TEST(Security, MasterPasswordUnlocksOnlyAtLevelHigh) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  ASSERT_TRUE(Security(r, kSetPassword, "boss", 0x0001));  // master: state unchanged
  EXPECT_EQ(Word128(r) & 0x0002, 0);
  ASSERT_TRUE(Security(r, kSetPassword, "user"));
  r.PowerCycle();
  EXPECT_TRUE(Security(r, kUnlock, "boss", 0x0001));
  ASSERT_TRUE(Security(r, kSetPassword, "user", 0x0100));  // level maximum
  EXPECT_TRUE(Word128(r) & 0x0100);
  r.PowerCycle();
  EXPECT_FALSE(Security(r, kUnlock, "boss", 0x0001));
  EXPECT_TRUE(Security(r, kUnlock, "user"));
}

// A command written while the block is half sent abandons it, and the drive keeps nothing of
// what came.
TEST(Security, BlockBrokenOffHalfWayIsForgotten) {
  TempDir dir;
  RegisterDriver r(OneDrive("password = \"pw\""), dir.path());
  r.Out(6, 0xA0);
  r.Out(7, kUnlock);
  ASSERT_EQ(r.WaitNotBusy() & kDrq, kDrq);
  const std::vector<uint16_t> block = Block("pw");
  r.WriteWords(std::vector<uint16_t>(block.begin(), block.begin() + 100));
  r.Control(0x04);  // only a reset ends a data phase that asks for more
  r.Control(0x00);
  r.WaitNotBusy();
  for (uint16_t w : r.drive(1).buf) ASSERT_EQ(w, 0);
  EXPECT_EQ(Word128(r) & 0x0004, 0x0004);  // still locked
}

TEST(Security, NoPasswordIsKeptInTheClear) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  ASSERT_TRUE(Security(r, kSetPassword, "hunter2-secret"));
  std::ifstream in(dir / "d1.img.state");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("user "), std::string::npos);
  EXPECT_EQ(text.str().find("hunter2"), std::string::npos);
}

// A state file of the first format: the digest of "user" without a salt, locked.
TEST(Security, UnsaltedDigestOfAnOldStateFileStillUnlocksAndIsSavedSalted) {
  TempDir dir;
  const std::string old_digest = "6188c7061f9b4977e257355f07223cd25007425c8ae6f9a000d6a9591c063abc";
  std::ofstream(dir / "d1.img.state")
      << "vorn-sim-state 1\nsecurity 1 0\nuser " << old_digest << "\nsmart 1 1\naam 254\n"
      << "self_test 0\noffline 0\nreallocated\nend\n";
  RegisterDriver r(OneDrive(), dir.path());
  EXPECT_EQ(Word128(r) & 0x0007, 0x0007);
  EXPECT_FALSE(Security(r, kUnlock, "wrong"));
  ASSERT_TRUE(Security(r, kUnlock, "user"));
  r.drive(1).SaveState();
  const std::string text = test::ReadFile(dir / "d1.img.state");
  EXPECT_EQ(text.rfind("vorn-sim-state 2\nsalt ", 0), 0u) << text;
  EXPECT_EQ(text.find(old_digest), std::string::npos);
  r.PowerCycle();
  EXPECT_TRUE(Security(r, kUnlock, "user"));
}

// A dump whose words say security is enabled locks at power-on: with the bench's password,
// or with one no one knows.
TEST(Security, DumpWithSecurityEnabledLocksWithTheBenchPasswordOrAnUnknownOne) {
  const auto dump = CornerCaseDump("security_high");
  for (const std::string password : {"", "bench-pw"}) {
    SCOPED_TRACE(password);
    TempDir dir;
    WriteHexDump(dir / "dump.hex", dump);
    RegisterDriver r("[[drive]]\ndevice = 1\nidentify = \"dump.hex\"\nmedia = \"d.img\"\n" +
                         (password.empty() ? "" : "password = \"" + password + "\"\n"),
                     dir.path());
    EXPECT_EQ(Word128(r) & 0x0107, 0x0007);
    EXPECT_FALSE(MediaWorks(r));
    for (const std::string guess : {"", "user", "vorn"}) EXPECT_FALSE(Security(r, kUnlock, guess));
    if (!password.empty()) {
      EXPECT_TRUE(Security(r, kUnlock, password));
      EXPECT_TRUE(MediaWorks(r));
    }
  }
}

}  // namespace
}  // namespace vorn::sim::testing
