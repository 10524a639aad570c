// SPDX-License-Identifier: GPL-2.0-or-later
// ID, INIT, STOP and READ NATIVE MAX on a simulated drive: the failure paths and the exact
// register writes. Where a case needs an answer no bench drive gives (IDENTIFY refused, a
// geometry with a zero in it, a command that keeps BSY for a minute), the scripted bus answers
// that one command in the drive's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "device/ata.h"
#include "device/identify.h"
#include "drive/identify_command.h"
#include "drive/init_standby.h"
#include "features/host_protected_area.h"
#include "sim/identify_dumps.h"
#include "support/device_harness.h"
#include "support/identify_dump.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// IDENTIFY ends with ERR and ABRT, and no data.
const ScriptedBus::Script kRefused{.status = {{0, 0x51}}, .error = ata::kErrorAbrt};
// BSY from the command on, for good.
const ScriptedBus::Script kBusyForGood{.status = {{0, 0x80}}};

// IDENTIFY answered with these words, as a drive shows them: DRQ until the last is read.
ScriptedBus::Script IdentifyAnswer(const IdentifyDescription& desc) {
  const auto words = MakeIdentify(desc);
  return {.status = {{0, 0x58}}, .words = {words.begin(), words.end()}};
}

// A shell on device 1, the only drive of the bench, with every access recorded. Without
// further keys the drive identifies as an LBA drive of a million sectors and no feature sets,
// so that ID issues IDENTIFY alone.
struct DriveScenario : BenchScenario {
  explicit DriveScenario(std::string_view keys = "capacity = 1000000\nfeatures = []\n")
      : BenchScenario("[[drive]]\ndevice = 1\nserial = \"TD-0001\"\n" + std::string(keys)) {
    StartOn(1);
  }
  // The writes without the refreshes' legacy select (A0h to 1F6h), which every poll makes.
  Writes CommandWrites() const {
    Writes w = trace.Writes();
    std::erase(w, std::pair<uint16_t, uint16_t>{0x1F6, 0xA0});
    return w;
  }
  // The command bytes written since the trace was last cleared, lost ones included.
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> commands;
    for (const auto& [port, value] : trace.Writes())
      if (port == 0x1F7) commands.push_back(value);
    return commands;
  }
  // The first row of the command area that starts with `text`.
  int RowStarting(std::string_view text) const {
    for (int row = 3; row <= 24; ++row)
      if (h.Row(row).starts_with(text)) return row;
    ADD_FAILURE() << "no row starts with " << text;
    return 3;
  }
  // Holds the channel in soft reset: the drive stays busy until SRST is released.
  void HoldInReset() { h.v.m.Out8(0x3F6, ata::kControlSrst); }
  uint8_t LastCommandRun() { return sim->Drive(1)->opcode; }
};

TEST(IdFailures, EachWaitResultHasItsMessage) {
  DriveScenario timeout;
  timeout.HoldInReset();
  timeout.h.Command("id");
  EXPECT_EQ(timeout.Rows(4, 6), " ! ERROR: Drive not ready\n\nVORN>\n");
  EXPECT_EQ(timeout.h.Attr(2, 4), 0x0C);
  EXPECT_GE(timeout.h.clock.NowUs(), 10'000'000u);  // 1000 polls of 10 ms

  DriveScenario error;
  error.script.Answer(ata::kIdentifyDevice, kRefused);
  error.h.Command("id");
  EXPECT_EQ(error.Rows(4, 6), " ! ERROR: Drive say: ERROR! :(\n\nVORN>\n");

  DriveScenario cancelled;
  cancelled.HoldInReset();
  cancelled.h.Type("id\r");
  cancelled.h.Key(27, cancelled.h.clock.NowUs() + 500'000);
  cancelled.h.Run();
  EXPECT_EQ(cancelled.Rows(4, 6), " ! ERROR: Operation cancelled\n\nVORN>\n");
  EXPECT_LT(cancelled.h.clock.NowUs(), 1'000'000u);
}

TEST(IdFailures, KeepThePreviousDrivesData) {
  DriveScenario s("model = \"FIRST\"\ncapacity = 5000\nfeatures = []\n");
  s.h.Command("id");
  s.script.Answer(ata::kIdentifyDevice, kRefused);
  s.h.Command("id");
  EXPECT_EQ(s.h.v.drive.model, "FIRST");
  EXPECT_EQ(s.h.v.drive.lba_capacity, 5000);
}

TEST(IdFailures, InvalidGeometrySkipsInitButMarksTheDriveReady) {
  // 64 sectors a bench drive can have; a zero only a scripted answer gives.
  for (const auto& [heads, sectors] : {std::pair<uint16_t, uint16_t>{16, 0}, {16, 64}, {0, 63}}) {
    const bool zero = heads == 0 || sectors == 0;
    DriveScenario s("model = \"ODD ONE\"\nfeatures = []\n" +
                    (zero ? std::string()
                          : "heads = " + std::to_string(heads) +
                                "\nsectors = " + std::to_string(sectors) + "\n"));
    if (zero)
      s.script.Answer(ata::kIdentifyDevice,
                      IdentifyAnswer({.model = "ODD ONE", .heads = heads, .sectors = sectors}));
    s.h.Command("i");
    EXPECT_EQ(s.Rows(4, 6), "ODD ONE\n! ERROR: Invalid drive configuration!\nVORN>\n");
    EXPECT_EQ(s.h.Attr(1, 5), 0x0C);
    EXPECT_TRUE(s.h.v.dev.drive_ready);
    EXPECT_EQ(s.Commands(), std::vector<uint16_t>{0xEC});  // no INIT
    EXPECT_EQ(s.h.v.drive.heads, heads);
    EXPECT_EQ(s.h.v.drive.sectors, sectors);
  }
}

TEST(IdFailures, InvalidGeometryKeepsThePreviousCapacityAndSize) {
  DriveScenario s("cylinders = 1000\ncapacity = 2000000\nfeatures = []\n");
  s.h.Command("id");
  ASSERT_EQ(s.h.v.drive.size_mb, 976);
  s.script.Answer(
      ata::kIdentifyDevice,
      IdentifyAnswer({.model = "ODD ONE", .cylinders = 77, .heads = 0, .capacity = 5000}));
  s.h.Command("id");
  const DriveInfo& d = s.h.v.drive;
  EXPECT_EQ(d.model, "ODD ONE");
  EXPECT_EQ(d.cylinders, 77);  // word 1 as read, not worked out from a capacity
  EXPECT_EQ(d.heads, 0);
  EXPECT_EQ(d.lba_capacity, 2'000'000);
  EXPECT_EQ(d.size_mb, 976);
  EXPECT_EQ(d.identify[61] * 65536 + d.identify[60], 5000);  // the words are the new ones
}

TEST(IdFeatures, LabelsFlagsAndHostProtectedArea) {
  // 48-bit alone prints no label (the words give sectors without the LBA bit, which no bench
  // drive does); the drive refuses READ NATIVE MAX, which lights HPA.
  DriveScenario s;
  s.script.Answer(ata::kIdentifyDevice,
                  IdentifyAnswer({.capacity = 2000, .w82 = 0x0400, .w83 = 0x0400}));
  s.h.Command("id");
  EXPECT_EQ(s.h.Row(5), "sn:TD-0001   fw:1.0   Sectors:2000");
  EXPECT_EQ(s.h.Row(6), "48bit HPA Size = 0Mb");
  EXPECT_EQ(s.h.Text(43, 1, 3), "HPA");
  EXPECT_EQ(s.LastCommandRun(), ata::kReadNativeMaxAddress);

  // Feature words from an identify file: with no features key beside it the drive presents
  // them as the file has them.
  TempDir files;
  WriteIdentifyHex(files / "modes.hex", MakeIdentify({.capacity = 2000,
                                                      .w49 = 0x0300,
                                                      .w53 = 0x0000,
                                                      .w63 = 0x0001,
                                                      .w82 = 0x0003,
                                                      .w83 = 0x0201,
                                                      .w84 = 0x0002,
                                                      .w87 = 0x0000,
                                                      .w88 = 0x0004,
                                                      .w94 = 0x8040,
                                                      .w128 = 0x0102}));
  DriveScenario modes("identify = \"" + (files / "modes.hex").string() + "\"\ncapacity = 2000\n");
  modes.h.Command("id");
  EXPECT_EQ(modes.Rows(6, 9),
            "Features: DMCode LBA DMA(MWDMA0)\n"  // word 88 not valid: no UDMA
            "SMART: Present, but DisabledSelfTest - disabled\n"
            "Security: MAX, ON. locked. AAM:def=128 curr=64\n"  // locked from power-on
            "Size = 0Mb\n");
  EXPECT_EQ(modes.h.Text(46, 1, 3), "PWD");
  EXPECT_EQ(modes.h.Attr(46, 1), 0x4E);
}

TEST(RegisterOrder, IdWritesIdentifyThenReadNativeMaxCommandLast) {
  DriveScenario s("capacity = 1000000\nfeatures = [\"hpa\"]\n");
  s.h.Command("id");
  EXPECT_EQ(s.CommandWrites(), (Writes{{0x1F6, 0x00},
                                       {0x1F7, 0xEC},
                                       {0x1F1, 0x00},
                                       {0x1F2, 0x00},
                                       {0x1F3, 0x00},
                                       {0x1F4, 0x00},
                                       {0x1F5, 0x00},
                                       {0x1F6, 0x40},
                                       {0x1F7, 0xF8}}));
  EXPECT_EQ(s.h.Text(43, 1, 3), "   ");  // native max + 1 equals the capacity
}

TEST(RegisterOrder, InitResetsSetsParametersAndRecalibrates) {
  DriveScenario s("heads = 16\nsectors = 63\ncapacity = 1000000\nfeatures = []\n");
  s.h.Command("id");
  s.trace.Clear();
  s.h.Command("init");
  EXPECT_EQ(s.CommandWrites(), (Writes{{0x1F6, 0x00},
                                       {0x3F6, 0x04},
                                       {0x3F6, 0x00},
                                       {0x1F6, 0x00},
                                       {0x1F6, 0x00},
                                       {0x1F2, 63},
                                       {0x1F6, 0xAF},
                                       {0x1F7, 0x91},
                                       {0x1F6, 0x00},
                                       {0x1F7, 0x10}}));
  const int reset = s.RowStarting("Device Reset");
  EXPECT_EQ(s.Rows(reset, reset + 3),
            "Device Reset... OK\nSetting Drive Parameters... OK.\nRecalibrating... OK\nVORN>\n");
}

TEST(RegisterOrder, StopIsStandbyImmediateWithoutWaiting) {
  DriveScenario s;
  s.h.v.dev.drive_ready = true;
  const uint64_t before = s.h.clock.NowUs();
  STOP(s.h.v);
  EXPECT_EQ(s.trace.Writes(), (Writes{{0x1F6, 0xA0}, {0x1F7, 0xE0}}));
  EXPECT_FALSE(s.h.v.dev.drive_ready);
  EXPECT_LT(s.h.clock.NowUs() - before, 10u);
  EXPECT_EQ(s.LastCommandRun(), ata::kStandbyImmediate);
}

TEST(Init, SeventeenHeadsSkipParametersAndEscBreaksTheSettle) {
  // The drive stays busy for 30 s after the reset.
  DriveScenario s(
      "heads = 17\nsectors = 63\ncapacity = 1000000\nfeatures = []\nreset_ms = 30000\n");
  s.h.Command("id");
  s.trace.Clear();
  s.h.Type("init\r");
  s.h.Key(27, s.h.clock.NowUs() + 300'000);
  s.h.Run();
  const int reset = s.RowStarting("Device Reset");
  EXPECT_EQ(s.Rows(reset, reset + 4),
            "Device Reset... User break\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "Recalibrating...\n"  // the drive is still busy: RECALIBRATE is lost
            "! ERROR: Drive not responding or operation cancelled\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, reset), 0x07);   // the heading through the markup
  EXPECT_EQ(s.h.Attr(17, reset), 0x0C);  // "User break" plain, in the colour just set
  EXPECT_EQ(s.h.Attr(1, reset + 1), 0x0C);
  EXPECT_EQ(s.Commands(), std::vector<uint16_t>{0x10});  // no INITIALIZE DEVICE PARAMETERS
  EXPECT_EQ(s.LastCommandRun(), ata::kIdentifyDevice);
}

TEST(Init, PollLimitsEndInTheTimeOutMessage) {
  DriveScenario s("heads = 16\nsectors = 63\ncapacity = 1000000\nfeatures = []\n");
  s.h.Command("id");
  // INITIALIZE DEVICE PARAMETERS keeps BSY for good.
  s.script.Answer(ata::kInitializeDeviceParameters, kBusyForGood);
  s.trace.Clear();
  s.h.Command("init");
  // The parameters' time-out ends with an empty line; RECALIBRATE, lost while BSY is still
  // set, times out after its own 1000 polls.
  const int reset = s.RowStarting("Device Reset");
  EXPECT_EQ(s.Rows(reset, reset + 6),
            "Device Reset... OK\n"
            "Setting Drive Parameters...\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "\n"
            "Recalibrating...\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, reset + 2), 0x0C);
  EXPECT_EQ(s.Commands(), (std::vector<uint16_t>{0x91, 0x10}));
  EXPECT_EQ(s.LastCommandRun(), ata::kIdentifyDevice);
  // Status reads in each step, split at the reset and the writes of the two commands: the
  // reset's 10 + 1 polls and its settle (BSY clears 30 ms after the release: 3 polls), 501 polls
  // for the parameters, and 1001 for RECALIBRATE, then the main loop's refresh before the prompt.
  std::vector<int> reads;
  for (const RecordingBus::Access& a : s.trace.log) {
    const bool write = a.kind == RecordingBus::Kind::Out8;
    if (write && (a.port == 0x1F7 || (a.port == 0x3F6 && a.value == 0x04))) reads.push_back(0);
    if (!reads.empty() && a.kind == RecordingBus::Kind::In8 && a.port == 0x1F7) ++reads.back();
  }
  EXPECT_EQ(reads, (std::vector<int>{10 + 1 + 3, 501, 1001 + 1}));
}

TEST(Init, EachStepReportsItsOwnFailureAndTheNextStillRuns) {
  // The parameters refused; RECALIBRATE fails on a drive that never finds track 0.
  DriveScenario s(
      "heads = 16\nsectors = 63\ncapacity = 1000000\nfeatures = []\ntrack0_found = false\n");
  s.script.Answer(ata::kInitializeDeviceParameters,
                  {.status = {{0, 0x51}}, .error = ata::kErrorAbrt});
  s.h.Command("i");
  const int reset = s.RowStarting("Device Reset");
  EXPECT_EQ(
      s.Rows(reset, reset + 3),
      "Device Reset... OK\nSetting Drive Parameters... FAIL.\nRecalibrating... FAIL\nVORN>\n");
  EXPECT_EQ(s.h.Attr(30, reset + 1), 0x0C);  // FAIL. in light red
  EXPECT_EQ(s.Commands(), (std::vector<uint16_t>{0xEC, 0x91, 0x10}));
  EXPECT_EQ(s.LastCommandRun(), ata::kRecalibrate);
}

TEST(ReadNativeMax, ReportsTheAddressTheRefusalAndABoundedBusyDrive) {
  // 0x01234567 sectors for the user, 0x07654322 in all.
  DriveScenario s("capacity = 0x07654322\nhpa = 0x01234567\n");
  s.h.v.con().GotoXY(1, 1);
  RHPA(s.h.v);
  bool found = false;
  for (int row = 3; row <= 24; ++row)
    found |= s.h.Row(row) == "Native Maximum LBA adress = 124076833";
  EXPECT_TRUE(found);
  const NativeMax native = ReadNativeMax(s.h.v);
  EXPECT_EQ(native.result, WaitResult::Completed);
  EXPECT_EQ(native.address, 0x0765'4321);

  DriveScenario refused;  // no host protected area feature
  RHPA(refused.h.v);
  int row = 3;
  while (row < 24 && refused.h.Row(row) != "Read NHPA command executing...") ++row;
  EXPECT_EQ(refused.Rows(row, row + 2),
            "Read NHPA command executing...\nThis drive not supporting HPA!\nDone.\n");
  const NativeMax refusal = ReadNativeMax(refused.h.v);
  EXPECT_EQ(refusal.result, WaitResult::DeviceError);
  EXPECT_EQ(refusal.address, -1);
  EXPECT_EQ(refusal.error & 0x04, 0x04);  // ABRT, as the drive left it

  DriveScenario stuck("capacity = 1000000\n");
  stuck.script.Answer(ata::kReadNativeMaxAddress, kBusyForGood);
  const NativeMax busy = ReadNativeMax(stuck.h.v);
  EXPECT_EQ(busy.result, WaitResult::TimeOut);
  EXPECT_EQ(busy.address, -1);
  EXPECT_LT(stuck.h.clock.NowUs(), 20'000'000u);
}

// ID on a simulated drive presenting a dump shows what ID shows for a drive that returns
// exactly the dump: every real capture and the corner cases.
TEST(IdDump, SimulatedDriveShowsWhatTheDumpSays) {
  for (const sim::testing::NamedDump& dump : sim::testing::DumpsToPresent()) {
    SCOPED_TRACE(dump.name);
    // The expected screen: a drive whose IDENTIFY gives exactly the dump's words, but for the
    // security state a power-on decides (word 128: locked when enabled, not frozen, attempts
    // afresh).
    std::array<uint16_t, 256> words = dump.words;
    words[128] = static_cast<uint16_t>((words[128] & ~0x001C) |
                                       ((words[82] & words[128] & 0x0002) ? 0x0004 : 0));
    if ((words[255] & 0xFF) == 0xA5) sim::testing::SignDump(words);
    DriveScenario expected;
    expected.script.Answer(ata::kIdentifyDevice,
                           {.status = {{0, 0x58}}, .words = {words.begin(), words.end()}});
    expected.h.Command("id");
    TempDir files;
    const auto hex = files.path() / "dump.hex";
    sim::testing::WriteHexDump(hex, dump.words);
    BenchScenario s("[[drive]]\ndevice = 1\nidentify = \"" + hex.string() +
                    "\"\nmedia = \"d.img\"\n");
    s.StartOn(1);
    s.h.Command("id");
    EXPECT_EQ(s.h.Row(2), expected.h.Row(2));
    EXPECT_EQ(s.Rows(4, 14), expected.Rows(4, 14));
    EXPECT_EQ(s.h.Text(46, 1, 3), expected.h.Text(46, 1, 3));  // PWD
  }
}

}  // namespace
}  // namespace vorn::test
