// SPDX-License-Identifier: GPL-2.0-or-later
// READ VERIFY, READ SECTORS and WRITE SECTORS: addressing, data, and the defect model.
#include <gtest/gtest.h>

#include <fstream>

#include "support/case_name.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

// Drives a simulated ATA disk through its task-file registers and checks sector addressing, stored
// data and the configured defects. Each test describes one drive in TOML text, issues commands,
// waits for busy to clear, then compares the status, error, address and count registers. Order
// matters: those registers describe the latest command, so they must be read before the next one
// goes out. A sector waiting under DRQ is transferred before going on. Timing tests read the
// simulated clock, not real time.
constexpr uint8_t kUnc = 0x40, kIdnf = 0x10, kAbrt = 0x04, kAmnf = 0x01, kT0nf = 0x02, kBbk = 0x80;

// Returns only the status; the error, address and remaining-count registers stay as the command
// left them, and callers read those straight afterwards.
uint8_t Verify(RegisterDriver& r, uint32_t lba, uint8_t count) {
  r.LbaCommand(0x41, lba, count);
  return r.WaitNotBusy(100);
}

// Sends one sector per DRQ, filling sector i with fill + i so that a misplaced sector shows up. A
// count of 0 stands for 256, as in the count register. The ASSERT leaves only this helper, not the
// calling test.
void WriteSectors(RegisterDriver& r, uint32_t lba, uint8_t count, uint16_t fill) {
  r.LbaCommand(0x30, lba, count);
  for (int i = 0; i < (count ? count : 256); ++i) {
    ASSERT_TRUE(r.WaitNotBusy() & kDrq) << "sector " << i;
    r.WriteSector(static_cast<uint16_t>(fill + i));
  }
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq | kDrdy), kDrdy);
}

TEST(ReadWrite, WrittenSectorsReadBackAndLiveInTheImage) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  WriteSectors(r, 100, 3, 0xA100);
  // The registers end on the last sector transferred, 100 + 3 - 1 = 102, not on the one after it.
  EXPECT_EQ(r.AddressRegisters(), 102u);
  EXPECT_EQ(r.In(2), 0);

  // Reads 99 to 103, one sector more on either side, to catch a write that spills over. Each
  // sector is 256 words, so data[256] opens LBA 100 and data[512 + 255] closes LBA 101.
  r.LbaCommand(0x20, 99, 5);
  std::vector<uint16_t> data;
  ASSERT_TRUE(r.ReadSectors(5, &data));
  EXPECT_EQ(r.Status() & (kDrq | kErr | kBsy), 0);
  EXPECT_EQ(data[0], 0);  // never written: zeros
  EXPECT_EQ(data[256], 0xA100);
  EXPECT_EQ(data[512 + 255], 0xA101);
  EXPECT_EQ(data[768], 0xA102);
  EXPECT_EQ(data[1024], 0);

  // The image is opened while the drive is still powered, so the data must have reached the file
  // by the end of the write command.
  std::ifstream img(dir / "d1.img", std::ios::binary);
  img.seekg(101 * 512);
  EXPECT_EQ(img.get(), 0x01);  // low byte first
  EXPECT_EQ(img.get(), 0xA1);

  r.PowerCycle();
  r.LbaCommand(0x20, 102, 1);
  data.clear();
  ASSERT_TRUE(r.ReadSectors(1, &data));
  EXPECT_EQ(data[0], 0xA102);
}

TEST(ReadWrite, CountZeroMeans256Sectors) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  EXPECT_EQ(Verify(r, 1000, 0) & kErr, 0);
  EXPECT_EQ(r.AddressRegisters(), 1000u + 255);
}

TEST(ReadWrite, ChsAddressesGoThroughTheCurrentTranslation) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  // Default 16 heads x 63: cylinder 1, head 2, sector 3 is LBA (1*16+2)*63+2.
  r.ChsCommand(0x30, 1, 2, 3, 1);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0xC0DE);
  r.WaitNotBusy();
  EXPECT_EQ(r.In(3), 3);  // the address comes back in CHS form
  EXPECT_EQ(r.In(4), 1);
  EXPECT_EQ(r.In(6) & 0x0F, 2);
  // Sector numbers start at 1, hence the + 2 for sector 3: 18 * 63 + 2 = LBA 1136.
  r.LbaCommand(0x20, (1 * 16 + 2) * 63 + 2, 1);
  std::vector<uint16_t> data;
  ASSERT_TRUE(r.ReadSectors(1, &data));
  EXPECT_EQ(data[0], 0xC0DE);

  // 8 heads x 32 sectors: cylinder 0, head 1, sector 1 is LBA 32.
  r.Command(0x91, {0, 32, 0, 0, 0, 0xA7});
  // The count register carried 32 sectors per track, and the low four bits of 0xA7 carried the
  // highest head number, 7, which makes 8 heads.
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  r.ChsCommand(0x30, 0, 1, 1, 1);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0xBEEF);
  r.WaitNotBusy();
  r.LbaCommand(0x20, 32, 1);
  data.clear();
  ASSERT_TRUE(r.ReadSectors(1, &data));
  EXPECT_EQ(data[0], 0xBEEF);

  struct Bad {
    uint32_t cylinder;
    uint8_t head, sector;
  };
  // In order: sector 0, though numbering starts at 1; head 8, where the last is 7; sector 33 on a
  // 32-sector track; and cylinder 60000, which is LBA 15360000 on a drive of 1008000 sectors.
  for (Bad b : {Bad{0, 0, 0}, Bad{0, 8, 1}, Bad{0, 0, 33}, Bad{60000, 0, 1}}) {
    r.ChsCommand(0x41, b.cylinder, b.head, b.sector, 1);
    const uint8_t s = r.WaitNotBusy();
    EXPECT_EQ(s & kErr, kErr);
    EXPECT_EQ(r.In(1), kIdnf);
  }
}

TEST(ReadWrite, UnusableTranslationFailsChsUntilAValidOneIsSet) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  r.Command(0x91, {0, 0, 0, 0, 0, 0xAF});  // zero sectors per track
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  EXPECT_EQ(r.In(1), kAbrt);
  // This address is valid in the default translation, so the IDNF shows that the aborted command
  // still took the old translation out of use.
  r.ChsCommand(0x41, 0, 0, 1, 1);
  r.WaitNotBusy();
  EXPECT_EQ(r.In(1), kIdnf);
  EXPECT_EQ(Verify(r, 0, 1) & kErr, 0);  // LBA still works
  r.Command(0x91, {0, 63, 0, 0, 0, 0xAF});
  r.WaitNotBusy();
  r.ChsCommand(0x41, 0, 0, 1, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  // A soft reset brings the default translation back.
  r.Command(0x91, {0, 0, 0, 0, 0, 0xAF});
  r.WaitNotBusy();
  r.Control(0x04);
  r.Control(0x00);
  r.WaitNotBusy();
  r.ChsCommand(0x41, 0, 0, 1, 1);
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
}

TEST(ReadWrite, SectorsBeyondTheMaximumAreNotFound) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  // Sectors run from 0 to 1007999, so this is the first one missing.
  EXPECT_EQ(Verify(r, 1008000, 1) & kErr, kErr);
  EXPECT_EQ(r.In(1), kIdnf);
  // A command that runs over the end stops at the first missing sector.
  EXPECT_EQ(Verify(r, 1008000 - 10, 20) & kErr, kErr);
  EXPECT_EQ(r.In(1), kIdnf);
  EXPECT_EQ(r.AddressRegisters(), 1008000u);
  // Ten of the twenty sectors, 1007990 to 1007999, were verified; the count left includes the
  // missing one.
  EXPECT_EQ(r.In(2), 10);
  r.LbaCommand(0x30, 1008000, 1);
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr);  // no data phase for a missing sector
}

// One configured error and its expected result: the TOML array text pasted into the drive
// description, and the exact error register value it must produce.
struct DefectCase {
  const char* error;
  uint8_t bits;
};

// Has no members of its own; the test body builds the drive, because its description depends on
// GetParam().
class FailingSector : public ::testing::TestWithParam<DefectCase> {};

TEST_P(FailingSector, VerifyStopsAtItWithItsAddressAndTheCountLeft) {
  TempDir dir;
  RegisterDriver r(
      OneDrive("", std::string("[[drive.defect]]\nlba = 5000\nerror = ") + GetParam().error + "\n"),
      dir.path());
  EXPECT_EQ(Verify(r, 4990, 50) & (kErr | kDrq | kBsy), kErr);
  EXPECT_EQ(r.In(1), GetParam().bits);
  EXPECT_EQ(r.AddressRegisters(), 5000u);
  // 4990 to 4999 pass, so 50 - 10 = 40 remain, the failing sector included.
  EXPECT_EQ(r.In(2), 40);
  // The same sector addressed in CHS reports CHS: 5000 = cylinder 4, head 15, sector 24.
  r.ChsCommand(0x41, 4, 15, 20, 10);
  EXPECT_EQ(r.WaitNotBusy() & kErr, kErr);
  // (4 * 16 + 15) * 63 + 23 = 5000. The command began at sector 20, so four sectors passed and 10
  // - 4 = 6 remain.
  EXPECT_EQ(r.In(3), 24);
  EXPECT_EQ(r.In(4), 4);
  EXPECT_EQ(r.In(6) & 0x0F, 15);
  EXPECT_EQ(r.In(2), 6);
  EXPECT_EQ(Verify(r, 5001, 50) & kErr, 0);
}

// Several names in one list set their bits together. Instance names come from the error text and
// GoogleTest needs them unique, so no two cases may share the same text.
INSTANTIATE_TEST_SUITE_P(
    EveryErrorKind, FailingSector,
    ::testing::Values(DefectCase{"[\"unc\"]", kUnc}, DefectCase{"[\"idnf\"]", kIdnf},
                      DefectCase{"[\"amnf\"]", kAmnf}, DefectCase{"[\"t0nf\"]", kT0nf},
                      DefectCase{"[\"abrt\"]", kAbrt},
                      DefectCase{"[\"unc\", \"bbk\"]", kUnc | kBbk},
                      DefectCase{"[\"unc\", \"idnf\", \"amnf\"]", kUnc | kIdnf | kAmnf}),
    [](const auto& c) { return vorn::test::TestName(c.param.error); });

const std::string kBadAt300 = "[[drive.defect]]\nlba = 300\nerror = [\"unc\"]\n";

TEST(ReadWrite, FailingReadOffersTheBadSectorsDataByDefault) {
  TempDir dir;
  RegisterDriver f(OneDrive("", kBadAt300), dir.path());
  f.LbaCommand(0x20, 297, 8);
  // 297 to 299 arrive normally; the fourth block, LBA 300, comes with ERR and DRQ both set,
  // leaving 8 - 3 = 5.
  ASSERT_TRUE(f.ReadSectors(3));
  const uint8_t s = f.WaitNotBusy();
  EXPECT_EQ(s & (kErr | kDrq), kErr | kDrq);
  EXPECT_EQ(f.In(1), kUnc);
  EXPECT_EQ(f.AddressRegisters(), 300u);
  EXPECT_EQ(f.In(2), 5);
  f.Words(256);
  EXPECT_EQ(f.Status() & (kErr | kDrq | kBsy), kErr);  // the command ended there
}

TEST(ReadWrite, FailingReadCanEndWithoutData) {
  TempDir dir;
  RegisterDriver r(OneDrive("error_data = false", kBadAt300), dir.path());
  r.LbaCommand(0x20, 300, 2);
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr);
  EXPECT_EQ(r.AddressRegisters(), 300u);
}

// Gives the busy time of one verify in simulated microseconds. Every call builds a fresh drive, so
// results for different defects can be subtracted. The busy time is taken before WaitNotBusy,
// while the command is still pending.
uint64_t VerifyBusyUs(const std::string& tail, uint32_t lba, uint8_t count) {
  TempDir dir;
  RegisterDriver r(OneDrive("", tail), dir.path());
  r.clock.AdvanceUs(1000);
  r.LbaCommand(0x40, lba, count);
  const uint64_t now = r.clock.NowUs();
  const uint64_t busy = r.drive(1).BusyUntil(now) - now;
  EXPECT_EQ(r.WaitNotBusy() & kErr, 0);
  return busy;
}

TEST(ReadWrite, SlowSectorsAddTheirDelayForEverySectorRead) {
  const std::string slow = "[[drive.defect]]\nlba = 2000\ncount = 16\ndelay_ms = 40\n";
  const uint64_t plain = VerifyBusyUs("", 1990, 30);
  EXPECT_EQ(VerifyBusyUs(slow, 1990, 30), plain + 16 * 40'000);
  // 2010 to 2019 overlaps the slow range 2000 to 2015 in six sectors, so only those add 40 ms
  // each.
  EXPECT_EQ(VerifyBusyUs(slow, 2010, 10) - VerifyBusyUs("", 2010, 10), 6 * 40'000u);
}

TEST(ReadWrite, BusyRangeKeepsTheDriveBusyThenCompletes) {
  const std::string busy = "[[drive.defect]]\nlba = 3000\nbusy_ms = 12000\n";
  EXPECT_EQ(VerifyBusyUs(busy, 2900, 200), VerifyBusyUs("", 2900, 200) + 12'000'000);
}

TEST(ReadWrite, FlakySectorsFailTheirFirstReadsThenReadGood) {
  TempDir dir;
  RegisterDriver r(OneDrive("", "[[drive.defect]]\nlba = 700\ncount = 2\nflaky = 2\n"), dir.path());
  // Each sector counts its own failures. The first pass stops at 700, so 701 is not read and still
  // has both of its failures to come when 700 has used up its two.
  EXPECT_EQ(Verify(r, 690, 20) & kErr, kErr);
  EXPECT_EQ(r.In(1), kUnc);
  EXPECT_EQ(r.AddressRegisters(), 700u);
  EXPECT_EQ(Verify(r, 700, 1) & kErr, kErr);
  EXPECT_EQ(Verify(r, 690, 20) & kErr, kErr);  // now its neighbour's first failure
  EXPECT_EQ(r.AddressRegisters(), 701u);
  EXPECT_EQ(Verify(r, 701, 1) & kErr, kErr);
  EXPECT_EQ(Verify(r, 690, 20) & kErr, 0);
}

// Fetches the SMART data and returns the low three raw bytes of the attribute. The table has 30
// entries of 12 bytes from byte 2, so the scan ends at 362. A missing attribute fails the test and
// gives 0.
uint32_t SmartRaw(RegisterDriver& r, uint8_t id) {
  r.Command(0xB0, {0xD0, 0, 0, 0x4F, 0xC2, 0});
  EXPECT_TRUE(r.WaitNotBusy() & kDrq);
  const auto w = r.Words(256);
  for (size_t at = 2; at < 362; at += 12) {
    // Words arrive low byte first: an even index takes the low half of its word, an odd one the
    // high half.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(i % 2 ? w[i / 2] >> 8 : w[i / 2]); };
    if (byte(at) == id)
      return byte(at + 5) | uint32_t{byte(at + 6)} << 8 | uint32_t{byte(at + 7)} << 16;
  }
  ADD_FAILURE() << "no attribute " << int(id);
  return 0;
}

TEST(ReadWrite, WriteReallocatesARepairableSectorForGood) {
  TempDir dir;
  RegisterDriver r(OneDrive("", "[[drive.defect]]\nlba = 900\ncount = 2\nerror = [\"unc\"]\n"),
                   dir.path());
  EXPECT_EQ(SmartRaw(r, 197), 2u);
  EXPECT_EQ(Verify(r, 900, 1) & kErr, kErr);
  WriteSectors(r, 900, 1, 0xBBBB);
  EXPECT_EQ(Verify(r, 900, 1) & kErr, 0);
  EXPECT_EQ(Verify(r, 895, 10) & kErr, kErr);  // its neighbour still fails
  EXPECT_EQ(r.AddressRegisters(), 901u);
  // The write moved one sector from pending (197) to reallocated (5): 2 and 0 became 1 and 1.
  EXPECT_EQ(SmartRaw(r, 5), 1u);
  EXPECT_EQ(SmartRaw(r, 197), 1u);
  r.PowerCycle();
  EXPECT_EQ(Verify(r, 900, 1) & kErr, 0);
  EXPECT_EQ(SmartRaw(r, 5), 1u);
}

TEST(ReadWrite, UnrepairableSectorRefusesAWriteAndStaysBad) {
  TempDir dir;
  RegisterDriver r(
      OneDrive("", "[[drive.defect]]\nlba = 900\nerror = [\"unc\"]\nrepairable = false\n"),
      dir.path());
  r.LbaCommand(0x30, 899, 3);  // the sector before it is written, then the write stops
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0xAAAA);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  // The drive takes this block before it reports the error, so the failure at 900 shows only after
  // the data phase; the third sector is never requested.
  r.WriteSector(0xBBBB);
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr);
  EXPECT_EQ(r.In(1), kUnc);
  EXPECT_EQ(r.AddressRegisters(), 900u);
  EXPECT_EQ(Verify(r, 900, 1) & kErr, kErr);
  EXPECT_EQ(SmartRaw(r, 5), 0u);
}

TEST(ReadWrite, FaultCountdownFailsTheNthTransferOnce) {
  TempDir dir;
  RegisterDriver r(OneDrive(), dir.path());
  // The countdown is in sectors: 10 and 11 pass and the third, 12, fails.
  r.drive(1).FailTransfer(3, kUnc);
  r.LbaCommand(0x20, 10, 5);
  ASSERT_TRUE(r.ReadSectors(2));
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr | kDrq);
  EXPECT_EQ(r.AddressRegisters(), 12u);
  // Takes the failed sector's data, which is still on offer, before the next command.
  r.Words(256);
  r.drive(1).FailTransfer(2, kIdnf);  // a write stops there and keeps nothing of that sector
  r.LbaCommand(0x30, 20, 3);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0x1111);
  ASSERT_TRUE(r.WaitNotBusy() & kDrq);
  r.WriteSector(0x2222);
  EXPECT_EQ(r.WaitNotBusy() & (kErr | kDrq), kErr);
  EXPECT_EQ(r.In(1), kIdnf);
  EXPECT_EQ(r.AddressRegisters(), 21u);
  r.LbaCommand(0x20, 20, 2);
  std::vector<uint16_t> data;
  ASSERT_TRUE(r.ReadSectors(2, &data));  // the countdown fired once only
  EXPECT_EQ(data[0], 0x1111);
  // Sector 21 was the second transfer; its 0x2222 was accepted but not stored, so it still reads
  // as never written.
  EXPECT_EQ(data[256], 0);
}

TEST(ReadWrite, MediaCommandInStandbySpinsUpFirst) {
  TempDir dir;
  RegisterDriver r(OneDrive("spinup_ms = 4000"), dir.path());
  // 0xE0 is STANDBY IMMEDIATE, which stops the spindle, so the write that follows has to wait for
  // the spin-up.
  r.Out(6, 0xA0);
  r.Out(7, 0xE0);
  r.WaitNotBusy();
  r.LbaCommand(0x30, 10, 1);
  const uint64_t now = r.clock.NowUs();
  EXPECT_GE(r.drive(1).BusyUntil(now) - now, 4'000'000u);  // no DRQ before the spindle runs
  EXPECT_TRUE(r.WaitNotBusy(1000) & kDrq);
}

}  // namespace
}  // namespace vorn::sim::testing
