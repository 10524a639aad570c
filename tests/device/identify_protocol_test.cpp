// ID, INIT, STOP and READ NATIVE MAX against a small scripted drive: the failure paths and the
// exact register writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "device/bench_scenario.h"
#include "device/fake_drive.h"
#include "device/identify.h"
#include "features/host_protected_area.h"
#include "sim/identify_dumps.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// A shell on device 1 of a scripted primary channel, with every access recorded.
struct FakeScenario {
  explicit FakeScenario(std::optional<FakeDevice> master) {
    fake.device[0] = std::move(master);
    forward.target = &fake;
    h.Start();
    h.Run();
    trace.Clear();
  }
  FakeDevice& drive() { return *fake.device[0]; }
  // The writes without the refreshes' legacy select (A0h to 1F6h), which every poll makes.
  Writes CommandWrites() const {
    Writes w = trace.Writes();
    std::erase(w, std::pair<uint16_t, uint16_t>{0x1F6, 0xA0});
    return w;
  }
  std::string Rows(int first, int last) const {
    std::string text;
    for (int row = first; row <= last; ++row) text += h.Row(row) + "\n";
    return text;
  }

  ForwardingBus forward;
  RecordingBus trace{&forward};
  ShellHarness h{&trace};
  FakeChannelBus fake{h.clock};
};

FakeDevice Drive(const IdentifyDescription& desc = {.capacity = 1'000'000, .w49 = 0x0200}) {
  FakeDevice d;
  d.identify = MakeIdentify(desc);
  d.native_max = desc.capacity - 1;
  return d;
}

TEST(IdFailures, EachWaitResultHasItsMessage) {
  FakeScenario timeout(Drive());
  timeout.drive().stuck_busy = true;
  timeout.h.Command("id");
  EXPECT_EQ(timeout.Rows(4, 6), " ! ERROR: Drive not ready\n\nVORN>\n");
  EXPECT_EQ(timeout.h.Attr(2, 4), 0x0C);
  EXPECT_GE(timeout.h.clock.NowUs(), 10'000'000u);  // 1000 polls of 10 ms

  FakeScenario error(Drive());
  error.drive().abort_identify = true;
  error.h.Command("id");
  EXPECT_EQ(error.Rows(4, 6), " ! ERROR: Drive say: ERROR! :(\n\nVORN>\n");

  FakeScenario cancelled(Drive());
  cancelled.drive().stuck_busy = true;
  cancelled.h.Type("id\r");
  cancelled.h.Key(27, cancelled.h.clock.NowUs() + 500'000);
  cancelled.h.Run();
  EXPECT_EQ(cancelled.Rows(4, 6), " ! ERROR: Operation cancelled\n\nVORN>\n");
  EXPECT_LT(cancelled.h.clock.NowUs(), 1'000'000u);
}

TEST(IdFailures, KeepThePreviousDrivesData) {
  FakeScenario s(Drive({.model = "FIRST", .capacity = 5000, .w49 = 0x0200}));
  s.h.Command("id");
  s.drive().abort_identify = true;
  s.h.Command("id");
  EXPECT_EQ(s.h.v.drive.model, "FIRST");
  EXPECT_EQ(s.h.v.drive.lba_capacity, 5000);
}

TEST(IdFailures, InvalidGeometrySkipsInitButMarksTheDriveReady) {
  for (const auto& [heads, sectors] : {std::pair<uint16_t, uint16_t>{16, 0}, {16, 64}, {0, 63}}) {
    FakeScenario s(Drive({.model = "ODD ONE", .heads = heads, .sectors = sectors}));
    s.h.Command("i");
    EXPECT_EQ(s.Rows(4, 6), "ODD ONE\n! ERROR: Invalid drive configuration!\nVORN>\n");
    EXPECT_EQ(s.h.Attr(1, 5), 0x0C);
    EXPECT_TRUE(s.h.v.dev.drive_ready);
    EXPECT_EQ(s.drive().commands, std::vector<uint8_t>{0xEC});  // no INIT
    EXPECT_EQ(s.h.v.drive.heads, heads);
    EXPECT_EQ(s.h.v.drive.sectors, sectors);
  }
}

TEST(IdFailures, InvalidGeometryKeepsThePreviousCapacityAndSize) {
  FakeScenario s(Drive({.cylinders = 1000, .capacity = 2'000'000, .w49 = 0x0200}));
  s.h.Command("id");
  ASSERT_EQ(s.h.v.drive.size_mb, 976);
  s.drive().identify =
      MakeIdentify({.model = "ODD ONE", .cylinders = 77, .heads = 0, .capacity = 5000});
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
  // 48-bit alone prints no label; a failing READ NATIVE MAX lights HPA.
  FakeDevice d = Drive({.capacity = 2000, .w82 = 0x0400, .w83 = 0x0400});
  d.abort_native_max = true;
  FakeScenario s(std::move(d));
  s.h.Command("id");
  EXPECT_EQ(s.h.Row(5), "sn:FK-0001   fw:1.0   Sectors:2000");
  EXPECT_EQ(s.h.Row(6), "48bit HPA Size = 0Mb");
  EXPECT_EQ(s.h.Text(43, 1, 3), "HPA");

  FakeScenario modes(Drive({.capacity = 2000,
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
  modes.h.Command("id");
  EXPECT_EQ(modes.Rows(6, 9),
            "Features: DMCode LBA DMA(MWDMA0)\n"  // word 88 not valid: no UDMA
            "SMART: Present, but DisabledSelfTest - disabled\n"
            "Security: MAX, ON. AAM:def=128 curr=64\n"
            "Size = 0Mb\n");
  EXPECT_EQ(modes.h.Text(46, 1, 3), "PWD");
  EXPECT_EQ(modes.h.Attr(46, 1), 0x4E);
}

TEST(RegisterOrder, IdWritesIdentifyThenReadNativeMaxCommandLast) {
  FakeScenario s(Drive({.capacity = 1'000'000, .w49 = 0x0200, .w82 = 0x0400}));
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
  FakeScenario s(Drive({.heads = 16, .sectors = 63, .capacity = 1'000'000, .w49 = 0x0200}));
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
  EXPECT_EQ(s.Rows(8, 11),
            "Device Reset... OK\nSetting Drive Parameters... OK.\nRecalibrating... OK\nVORN>\n");
}

TEST(RegisterOrder, StopIsStandbyImmediateWithoutWaiting) {
  FakeScenario s(Drive());
  s.h.v.dev.drive_ready = true;
  const uint64_t before = s.h.clock.NowUs();
  STOP(s.h.v);
  EXPECT_EQ(s.trace.Writes(), (Writes{{0x1F6, 0xA0}, {0x1F7, 0xE0}}));
  EXPECT_FALSE(s.h.v.dev.drive_ready);
  EXPECT_LT(s.h.clock.NowUs() - before, 10u);
}

TEST(Init, SeventeenHeadsSkipParametersAndEscBreaksTheSettle) {
  FakeScenario s(Drive({.heads = 17, .sectors = 63, .capacity = 1'000'000, .w49 = 0x0200}));
  s.h.Command("id");
  s.drive().commands.clear();
  s.drive().reset_us = 60'000'000;  // the drive stays busy after the reset
  s.h.Type("init\r");
  s.h.Key(27, s.h.clock.NowUs() + 300'000);
  s.h.Run();
  EXPECT_EQ(s.Rows(8, 12),
            "Device Reset... User break\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "Recalibrating...\n"  // the drive is still busy: RECALIBRATE is refused
            "! ERROR: Drive not responding or operation cancelled\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, 8), 0x07);   // the heading through the markup
  EXPECT_EQ(s.h.Attr(17, 8), 0x0C);  // "User break" plain, in the colour just set
  EXPECT_EQ(s.h.Attr(1, 9), 0x0C);
  EXPECT_TRUE(s.drive().commands.empty());
}

TEST(Init, PollLimitsEndInTheTimeOutMessage) {
  FakeScenario s(Drive({.heads = 16, .sectors = 63, .capacity = 1'000'000, .w49 = 0x0200}));
  s.h.Command("id");
  s.drive().command_us = 60'000'000;  // INITIALIZE DEVICE PARAMETERS keeps BSY for a minute
  s.trace.Clear();
  s.h.Command("init");
  // The parameters' time-out ends with an empty line; RECALIBRATE, refused while BSY is still
  // set, times out after its own 1000 polls.
  EXPECT_EQ(s.Rows(8, 14),
            "Device Reset... OK\n"
            "Setting Drive Parameters...\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "\n"
            "Recalibrating...\n"
            "! ERROR: Drive not responding or operation cancelled\n"
            "VORN>\n");
  EXPECT_EQ(s.h.Attr(1, 10), 0x0C);
  EXPECT_EQ(s.drive().commands, (std::vector<uint8_t>{0xEC, 0x91}));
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
  FakeDevice d = Drive({.heads = 16, .sectors = 63, .capacity = 1'000'000, .w49 = 0x0200});
  d.refused = {0x91, 0x10};
  FakeScenario s(std::move(d));
  s.h.Command("i");
  EXPECT_EQ(
      s.Rows(7, 10),
      "Device Reset... OK\nSetting Drive Parameters... FAIL.\nRecalibrating... FAIL\nVORN>\n");
  EXPECT_EQ(s.h.Attr(30, 8), 0x0C);  // FAIL. in light red
  EXPECT_EQ(s.drive().commands, (std::vector<uint8_t>{0xEC, 0x91, 0x10}));
}

TEST(ReadNativeMax, ReportsTheAddressTheRefusalAndABoundedBusyDrive) {
  FakeDevice d = Drive({.capacity = 0x0123'4567, .w49 = 0x0200});
  d.native_max = 0x0765'4321;
  FakeScenario s(std::move(d));
  s.h.v.con().GotoXY(1, 1);
  RHPA(s.h.v);
  bool found = false;
  for (int row = 3; row <= 24; ++row)
    found |= s.h.Row(row) == "Native Maximum LBA adress = 124076833";
  EXPECT_TRUE(found);
  const NativeMax native = ReadNativeMax(s.h.v);
  EXPECT_EQ(native.result, WaitResult::Completed);
  EXPECT_EQ(native.address, 0x0765'4321);

  FakeDevice refusing = Drive();
  refusing.abort_native_max = true;
  FakeScenario refused(std::move(refusing));
  RHPA(refused.h.v);
  int row = 3;
  while (row < 24 && refused.h.Row(row) != "Read NHPA command executing...") ++row;
  EXPECT_EQ(refused.Rows(row, row + 2),
            "Read NHPA command executing...\nThis drive not supporting HPA!\nDone.\n");
  const NativeMax refusal = ReadNativeMax(refused.h.v);
  EXPECT_EQ(refusal.result, WaitResult::DeviceError);
  EXPECT_EQ(refusal.address, -1);
  EXPECT_EQ(refusal.error & 0x04, 0x04);  // ABRT, as the drive left it

  FakeScenario stuck(Drive());
  stuck.drive().command_us = 3'600'000'000;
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
    FakeDevice fake;
    fake.identify = dump.words;
    const uint32_t capacity = dump.words[60] | uint32_t{dump.words[61]} << 16;
    fake.native_max = capacity ? std::min(capacity, 0x0FFFFFFFu) - 1 : 0;
    FakeScenario expected(std::move(fake));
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
