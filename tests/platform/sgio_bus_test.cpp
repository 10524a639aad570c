// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_bus.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "platform/real_clock.h"
#include "platform/sgio_transport.h"
#include "platform/virtual_machine.h"

namespace vorn {
namespace {

// A disk behind the shim: records each command, answers from a script, and can hold a
// command until the test lets it finish, or until the shim has waited a given time for it,
// as a slow drive would.
class FakeDisk : public SgioTransport {
 public:
  std::function<SgioReply(const SgioRequest&)> answer;
  uint64_t busy_us = 0;         // how long the shim must wait before the next reply comes
  std::vector<uint32_t> waits;  // what each look at the disk was willing to wait

  void Start(const SgioRequest& r) override {
    cdbs_.emplace_back(r.cdb.begin(), r.cdb.end());
    if (r.direction == DataDirection::Out) sent_.emplace_back(r.data.begin(), r.data.end());
    reply_ = answer ? answer(r) : SgioReply{};
    running_ = true;
  }
  std::optional<SgioReply> Poll(uint32_t wait_us) override {
    waits.push_back(wait_us);
    if (!running_ || held_) return std::nullopt;
    if (busy_us > wait_us) {
      busy_us -= wait_us;
      return std::nullopt;
    }
    busy_us = 0;
    running_ = false;
    return reply_;
  }
  void Hold() { held_ = true; }
  void Release() { held_ = false; }
  const std::vector<std::vector<uint8_t>>& Cdbs() const { return cdbs_; }
  const std::vector<std::vector<uint8_t>>& Sent() const { return sent_; }

 private:
  SgioReply reply_;
  bool running_ = false, held_ = false;
  std::vector<std::vector<uint8_t>> cdbs_, sent_;
};

SgioReply WithSense(std::vector<uint8_t> sense) {
  SgioReply r;
  r.scsi_status = 0x02;
  r.driver_status = 0x08;
  std::copy(sense.begin(), sense.end(), r.sense.begin());
  r.sense_length = uint8_t(sense.size());
  return r;
}

SgioReply StatusReturn(uint8_t status, uint8_t error, uint8_t low, uint8_t mid, uint8_t high,
                       uint8_t device, uint8_t count = 0) {
  return WithSense({0x72,  0x01, 0x00,  0x1D, 0,   0,    0,   14,   0x09, 0x0C,   0x00,
                    error, 0x00, count, 0x00, low, 0x00, mid, 0x00, high, device, status});
}

constexpr uint16_t kBase = 0x1F0, kStatus = 0x1F7, kControl = 0x3F6;

class SgioBusTest : public ::testing::Test {
 protected:
  explicit SgioBusTest(int number = 1) {
    auto d = std::make_unique<FakeDisk>();
    disk = d.get();
    std::vector<SgioDisk> disks;
    disks.push_back({number, std::move(d)});
    bus = std::make_unique<SgioBus>(std::move(disks), 1000);
  }
  void Issue(uint8_t device, uint8_t command, uint8_t count = 0, uint8_t features = 0) {
    bus->Out8(kBase + 1, features);
    bus->Out8(kBase + 2, count);
    bus->Out8(kBase + 6, device);
    bus->Out8(kBase + 7, command);
  }
  void AwaitNotBusy() { bus->WaitWhileBusy(kStatus, clock, 60'000'000); }

  VirtualClock clock;
  FakeDisk* disk = nullptr;
  std::unique_ptr<SgioBus> bus;
};

TEST_F(SgioBusTest, IdentifyShowsBusyWhileTheDriveWorksThenDeliversItsWords) {
  disk->answer = [](const SgioRequest& r) {
    for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = uint8_t(i);
    return SgioReply{};
  };
  disk->Hold();
  Issue(0x00, 0xEC, 0x37);
  EXPECT_EQ(bus->In8(kStatus), 0x80);
  disk->Release();
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x58);
  EXPECT_EQ(bus->In16(kBase), 0x0100);
  std::vector<uint16_t> rest(255);
  bus->InWords(kBase, rest);
  EXPECT_EQ(rest[254], 0xFFFE);
  EXPECT_EQ(bus->In8(kStatus), 0x50);  // DRQ gone after the 256th word
  const auto cdbs = disk->Cdbs();
  ASSERT_EQ(cdbs.size(), 1u);
  EXPECT_EQ(cdbs[0][0], 0x85);
  EXPECT_EQ(cdbs[0][6], 0x01);  // COUNT 1 for IDENTIFY, not what the register held
}

TEST_F(SgioBusTest, NonDataCommandReturnsTheDriveRegisters) {
  disk->answer = [](const SgioRequest&) { return StatusReturn(0x50, 0, 0xFF, 0xFF, 0x01, 0x40); };
  Issue(0x40, 0xF8);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(bus->In8(kBase + 3), 0xFF);
  EXPECT_EQ(bus->In8(kBase + 4), 0xFF);
  EXPECT_EQ(bus->In8(kBase + 5), 0x01);
  EXPECT_EQ(bus->In8(kBase + 6) & 0x0F, 0x00);
  EXPECT_EQ(disk->Cdbs()[0][2], 0x20);  // CK_COND: the registers come back after a success
}

TEST_F(SgioBusTest, WriteCollectsTheWholeSectorCountBeforeSending) {
  Issue(0xE0, 0x30, 2);
  EXPECT_EQ(bus->In8(kStatus), 0x58);  // data requested at once, nothing sent yet
  std::vector<uint16_t> words(512);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i);
  bus->OutWords(kBase, std::span<const uint16_t>(words).first(511));
  EXPECT_TRUE(disk->Cdbs().empty());
  bus->Out16(kBase, words[511]);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  const auto sent = disk->Sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 1024u);
  EXPECT_EQ(sent[0][2], 0x01);     // word 1, low byte first
  EXPECT_EQ(sent[0][1023], 0x01);  // word 511 = 01FFh
}

// A string transfer that runs past the block: the extra words go nowhere and read as a
// floating bus, and the command goes out once.
TEST_F(SgioBusTest, StringTransfersEndWithTheBlock) {
  Issue(0xE0, 0x30, 1);
  std::vector<uint16_t> words(300, 0xA55A);
  words[255] = 0x1234;
  bus->OutWords(kBase, words);
  AwaitNotBusy();
  ASSERT_EQ(disk->Sent().size(), 1u);
  EXPECT_EQ(disk->Sent()[0].size(), 512u);
  EXPECT_EQ(disk->Sent()[0][510], 0x34);
  EXPECT_EQ(bus->In8(kStatus), 0x50);

  disk->answer = [](const SgioRequest& r) {
    std::fill(r.data.begin(), r.data.end(), uint8_t{0x11});
    return SgioReply{};
  };
  Issue(0xE0, 0x20, 1);
  AwaitNotBusy();
  std::vector<uint16_t> in(100);
  bus->InWords(kBase, in);
  EXPECT_EQ(in[99], 0x1111);
  in.assign(200, 0);
  bus->InWords(kBase, in);
  EXPECT_EQ(in[155], 0x1111);
  EXPECT_EQ(in[156], 0xFFFF);
  EXPECT_EQ(bus->In8(kStatus), 0x50);  // DRQ gone at the block's end
  ASSERT_EQ(disk->Sent().size(), 1u);
}

// The shim's buffer holds no password once the block has gone out, nor after a block that a
// new command broke off.
TEST_F(SgioBusTest, AbortedSecurityCommandEndsInTheDriveErrorAndLeavesNoPassword) {
  const uint8_t* buffer = nullptr;
  disk->answer = [&](const SgioRequest& r) {
    buffer = r.data.data();
    return StatusReturn(0x41, 0x04, 0, 0, 0, 0xA0);
  };
  const auto wiped = [&] {
    return std::all_of(buffer, buffer + 512, [](uint8_t b) { return !b; });
  };
  Issue(0xA0, 0xF1, 0);
  std::vector<uint16_t> block(256, 0x4141);
  bus->OutWords(kBase, block);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x41);
  EXPECT_EQ(bus->In8(kBase + 1), 0x04);
  ASSERT_EQ(disk->Sent().size(), 1u);
  EXPECT_EQ(disk->Sent()[0][2], 0x41);  // the drive got the block
  EXPECT_TRUE(wiped());

  Issue(0xA0, 0xF2, 0);
  bus->OutWords(kBase, std::span<const uint16_t>(block).first(100));
  Issue(0xA0, 0xE0);  // abandons the half-sent block
  AwaitNotBusy();
  EXPECT_EQ(disk->Sent().size(), 1u);
  EXPECT_TRUE(wiped());
}

TEST_F(SgioBusTest, FallsBackToTwelveWhenSixteenIsRefused) {
  int calls = 0;
  disk->answer = [&](const SgioRequest& r) {
    ++calls;
    if (r.cdb[0] == 0x85) return WithSense({0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0});
    return StatusReturn(0x50, 0, 0, 0, 0, 0x40);
  };
  Issue(0x40, 0x40, 255);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(bus->FormOf(1), CdbForm::Twelve);
  Issue(0x40, 0x40, 255);
  AwaitNotBusy();
  const auto cdbs = disk->Cdbs();
  ASSERT_EQ(cdbs.size(), 3u);  // (16) refused, (12), then (12) straight away
  EXPECT_EQ(cdbs[1][0], 0xA1);
  EXPECT_EQ(cdbs[2][0], 0xA1);
}

TEST_F(SgioBusTest, BridgeThatDropsTheRegistersMovesToTwelveAndRepeatsOnlyHarmlessCommands) {
  disk->answer = [](const SgioRequest& r) {
    return r.cdb[0] == 0x85 ? SgioReply{} : StatusReturn(0x50, 0, 0xFF, 0xFF, 0x01, 0x40);
  };
  Issue(0x40, 0xF8);  // READ NATIVE MAX: asked again in (12), where its output comes back
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kBase + 5), 0x01);
  EXPECT_EQ(disk->Cdbs().size(), 2u);
}

TEST_F(SgioBusTest, DriveThatNeverAnswersIsADeviceErrorNotAHang) {
  disk->answer = [](const SgioRequest&) {
    SgioReply r;
    r.host_status = 0x03;  // the SG_IO time-out ran out
    return r;
  };
  Issue(0x40, 0x40, 255);
  AwaitNotBusy();
  const uint8_t status = bus->In8(kStatus);
  EXPECT_EQ(status & 0x81, 0x01);  // ERR, BSY clear
  EXPECT_EQ(bus->In8(kBase + 1), ata::kErrorAbrt);
}

TEST_F(SgioBusTest, SoftResetPresentsTheSignatureAndWaitsForARunningCommand) {
  bus->Out8(kControl, 0x04);
  EXPECT_EQ(bus->In8(kStatus), 0x80);
  bus->Out8(kControl, 0x00);
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(bus->In8(kBase + 1), 0x01);
  EXPECT_EQ(bus->In8(kBase + 2), 0x01);
  EXPECT_EQ(bus->In8(kBase + 3), 0x01);
  EXPECT_TRUE(disk->Cdbs().empty());  // nothing reached the disk

  disk->answer = [](const SgioRequest&) { return StatusReturn(0x51, 0x04, 0, 0, 0, 0x40); };
  disk->Hold();
  Issue(0x40, 0x10);
  bus->Out8(kControl, 0x04);
  bus->Out8(kControl, 0x00);
  EXPECT_EQ(bus->In8(kStatus), 0x80);  // the reset ends only with the command
  disk->Release();
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(bus->In8(kBase + 1), 0x01);
}

// Polled every 500 us, a command the disk answers after 1.5 ms reads BSY clear at the fourth
// poll, as with a plain clock; the disk's answer, not the clock, ends the last wait.
TEST_F(SgioBusTest, BusyWaitEndsWhenTheDriveAnswersAndOnlyThen) {
  disk->answer = [](const SgioRequest&) { return StatusReturn(0x50, 0, 0, 0, 0, 0x40); };
  disk->busy_us = 1500;
  Issue(0x40, 0x40, 255);
  int polls = 1;
  while (bus->In8(kStatus) & 0x80) {
    bus->WaitWhileBusy(kStatus, clock, 500);
    ++polls;
  }
  EXPECT_EQ(polls, 4);
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(clock.NowUs(), 0u);
  EXPECT_EQ(disk->waits, (std::vector<uint32_t>{0, 500, 0, 500, 0, 500}));  // status reads look
  bus->WaitWhileBusy(kStatus, clock, 10'000);
  EXPECT_EQ(clock.NowUs(), 10'000u);  // not busy: the whole wait, as a plain wait
  bus->Out8(kControl, 0x04);
  bus->WaitWhileBusy(kStatus, clock, 10'000);
  EXPECT_EQ(clock.NowUs(), 20'000u);  // a held reset is waited out on the clock
  bus->Out8(kControl, 0x00);
}

TEST_F(SgioBusTest, CommandWrittenWhileBusyIsIgnored) {
  disk->answer = [](const SgioRequest&) { return StatusReturn(0x50, 0, 0, 0, 0, 0x40); };
  disk->Hold();
  Issue(0x40, 0x10);
  bus->Out8(kStatus, 0xE0);
  disk->Release();
  AwaitNotBusy();
  EXPECT_EQ(disk->Cdbs().size(), 1u);
}

TEST_F(SgioBusTest, AbsentSlaveAndEmptyChannelsReadAsOnACable) {
  bus->Out8(kBase + 6, 0xB0);
  bus->Out8(kBase + 3, 0x55);
  EXPECT_EQ(bus->In8(kStatus), 0x00);    // no slave: nothing drives status
  EXPECT_EQ(bus->In8(kBase + 3), 0x55);  // the other registers echo the write
  bus->Out8(kBase + 7, 0xEC);
  EXPECT_TRUE(disk->Cdbs().empty());
  EXPECT_EQ(bus->In8(0x177), 0xFF);  // a channel with no disk floats
  EXPECT_EQ(bus->In8(0x9C07), 0xFF);
}

// Each register written twice goes out as the 48-bit task file, in (16) with EXTEND; the
// drive's answer reads back in both bytes, the high-order ones with device control's HOB bit.
TEST_F(SgioBusTest, ExtCommandGoesWithBothBytesAndReadsBackWithTheHobBit) {
  disk->answer = [](const SgioRequest&) {
    std::vector<uint8_t> s{0x72, 0x01, 0x00, 0x1D, 0,    0,    0,    14,   0x09, 0x0C, 0x01,
                           0x00, 0x00, 0x00, 0x11, 0xFF, 0x00, 0xA2, 0x00, 0xE1, 0x40, 0x50};
    return WithSense(s);
  };
  for (int offset = 1; offset <= 5; ++offset) {
    bus->Out8(uint16_t(kBase + offset), 0x00);
    bus->Out8(uint16_t(kBase + offset), 0x00);
  }
  bus->Out8(kBase + 6, 0x40);
  bus->Out8(kStatus, 0x27);
  AwaitNotBusy();
  const auto cdb = disk->Cdbs().at(0);
  EXPECT_EQ(cdb[1] & 0x01, 0x01);
  EXPECT_EQ(bus->In8(kBase + 3), 0xFF);
  EXPECT_EQ(bus->In8(kBase + 5), 0xE1);
  bus->Out8(kControl, 0x80);
  EXPECT_EQ(bus->In8(kBase + 3), 0x11);
  EXPECT_EQ(bus->In8(kBase + 4), 0x00);
  bus->Out8(kControl, 0x00);
  EXPECT_EQ(bus->In8(kBase + 3), 0xFF);

  // The latch: the earlier of two writes is the high-order byte of the next command.
  bus->Out8(kBase + 2, 0x01);
  bus->Out8(kBase + 2, 0x00);
  bus->Out8(kBase + 3, 0x0F);
  bus->Out8(kBase + 3, 0xF5);
  bus->Out8(kBase + 6, 0x40);
  bus->Out8(kStatus, 0x42);
  AwaitNotBusy();
  const auto verify = disk->Cdbs().at(1);
  EXPECT_EQ(verify[5], 0x01);
  EXPECT_EQ(verify[6], 0x00);
  EXPECT_EQ(verify[7], 0x0F);
  EXPECT_EQ(verify[8], 0xF5);
}

// A unit that went over to (12) still sends a 48-bit command in (16), the only form with
// EXTEND; one refused there fails without a second try and leaves the form as it is.
TEST_F(SgioBusTest, ExtCommandsNeverGoInTwelve) {
  disk->answer = [](const SgioRequest& r) {
    if (r.cdb[0] == 0x85 && !(r.cdb[1] & 0x01))
      return WithSense({0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0});
    if (r.cdb[0] == 0x85) return WithSense({0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0});
    return StatusReturn(0x50, 0, 0, 0, 0, 0x40);
  };
  Issue(0x40, 0x40, 1);
  AwaitNotBusy();
  ASSERT_EQ(bus->FormOf(1), CdbForm::Twelve);
  Issue(0x40, 0x42, 1);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus) & 0x01, 0x01);
  EXPECT_EQ(bus->In8(kBase + 1), ata::kErrorAbrt);
  const auto cdbs = disk->Cdbs();
  ASSERT_EQ(cdbs.size(), 3u);  // (16) refused, (12), then the EXT command once, in (16)
  EXPECT_EQ(cdbs[2][0], 0x85);
  EXPECT_EQ(bus->FormOf(1), CdbForm::Twelve);
  // A read of more sectors than the shim holds (both count bytes 0: 65536) is refused unsent.
  bus->Out8(kBase + 2, 0);
  Issue(0x40, 0x24, 0);
  EXPECT_EQ(bus->In8(kStatus), 0x41);
  EXPECT_EQ(disk->Cdbs().size(), 3u);
}

class SgioSlaveTest : public SgioBusTest {
 protected:
  SgioSlaveTest() : SgioBusTest(2) {}
};

TEST_F(SgioSlaveTest, DiskNumberedAsSlaveAnswersWithTheDeviceBit) {
  disk->answer = [](const SgioRequest&) { return StatusReturn(0x50, 0, 0, 0, 0, 0x40); };
  bus->Out8(kBase + 6, 0xA0);
  EXPECT_EQ(bus->In8(kStatus), 0x00);
  Issue(0x50, 0xF8);
  AwaitNotBusy();
  EXPECT_EQ(bus->In8(kStatus), 0x50);
  EXPECT_EQ(bus->In8(kBase + 6), 0x50);  // the slave bit shows as written
  EXPECT_EQ(disk->Cdbs()[0][13], 0x40);  // and is not passed to the lone disk
}

// An sg node on the machine's clock whose verifies take `takes_us` of real time in the ioctl.
struct TimedNode : SgNode {
  explicit TimedNode(uint64_t takes_us) : takes(takes_us) {}
  bool Configure() override { return true; }
  int SgIo(sg_io_hdr_t& h) override {
    for (const uint64_t start = RealNow(); RealNow() - start < takes;) {
    }
    ended_us = RealNow();
    const SgioReply r = StatusReturn(0x50, 0, 0, 0, 0, 0x40);
    std::copy_n(r.sense.begin(), std::min<size_t>(r.sense_length, h.mx_sb_len), h.sbp);
    h.sb_len_wr = r.sense_length;
    h.status = r.scsi_status;
    h.driver_status = r.driver_status;
    return 0;
  }
  int Send(const sg_io_hdr_t&) override { return ENOSYS; }
  int Take(sg_io_hdr_t&) override { return EAGAIN; }
  bool Await(uint32_t) override { return false; }
  uint64_t NowUs() override { return ReadMonotonicUs(); }
  uint64_t Readings() override { return MonotonicReadings(); }
  uint64_t RecentUs(uint64_t readings) override { return RecentMonotonicUs(readings); }
  static uint64_t RealNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);  // not a counted reading
    return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
  }
  uint64_t takes;
  uint64_t ended_us = 0;
};

// A verify polled as the scan times its block: the transport reads the clock as the reply
// comes, and that reading is still the latest when BSY is seen clear, so the caller takes it
// for the command's end without reading the clock again, for a command that ends within its
// first poll as for one whose polls settle a debt. (The counts of readings and polls, which
// depend on real time here, are pinned with scripted time in the transport's tests.)
TEST(SgioBusClock, TheReplysReadingEndsTheCommand) {
  for (const uint64_t takes_us : {20u, 1'200u}) {
    RealClock clock;
    std::vector<SgioDisk> disks;
    auto node = std::make_unique<TimedNode>(takes_us);
    TimedNode* n = node.get();
    disks.push_back({1, std::make_unique<SgNodeTransport>(std::move(node))});
    SgioBus bus(std::move(disks), 1000);
    EXPECT_TRUE(bus.ReadsClockAtCommandEnd(kStatus));
    bus.Out8(kBase + 6, 0xE0);
    bus.Out8(kBase + 2, 255);
    bus.Out8(kBase + 7, 0x40);
    const uint64_t started = clock.NowUs();
    const uint64_t readings = clock.Readings();
    while (bus.In8(kStatus) & ata::kStatusBsy) bus.WaitWhileBusy(kStatus, clock, 500);
    const uint64_t count = clock.Readings();
    const uint64_t ended = clock.RecentUs(readings);
    EXPECT_EQ(clock.Readings(), count) << "no new reading: " << takes_us;
    EXPECT_GE(ended, n->ended_us) << takes_us;
    EXPECT_GE(ended - started, takes_us);
    EXPECT_LE(ended, clock.NowUs());
  }
}

}  // namespace
}  // namespace vorn
