// SPDX-License-Identifier: GPL-2.0-or-later
// The SMART operations against scripted status registers: the exact register writes, how the
// status after the command becomes a result, and the wait before the command.
#include "smart/smart_operations.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/channels.h"
#include "smart/smart_command.h"
#include "support/device_harness.h"
#include "support/scripted_bus.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;
constexpr auto kDone = SmartResult::Done, kAborted = SmartResult::Aborted,
               kOther = SmartResult::OtherEnd;

// A Vorn whose drive shows `status` (and `error`) for ever, with every access recorded.
struct Scripted {
  explicit Scripted(uint8_t status, uint8_t error = 0, bool slave = false)
      : script(t.clock),
        bus(&script),
        m{bus, t.clock, t.keys, t.speaker, t.console},
        v(m, t.dir.path()) {
    script.Show({.status = {{0, status}}, .error = error});
    SelectDevice(v, 0, slave);
    bus.Clear();
  }
  // The writes without the refreshes' selection of the device.
  Writes CommandWrites() const {
    Writes w = bus.Writes();
    std::erase_if(w, [&](const auto& x) { return x.first == 0x1F6 && (x.second & 0xA0) == 0xA0; });
    return w;
  }
  VirtualVorn t;
  ScriptedBus script;
  RecordingBus bus;
  Machine m;
  Vorn v;
};

TEST(SmartOperations, WriteTheirRegistersInOrderWithTheCommandLast) {
  using Op = SmartReply (*)(Vorn&);
  const struct {
    const char* name;
    Op op;
    bool slave;
    Writes writes;
  } cases[] = {
      {"disable",
       SmartDisable,
       false,
       {{0x1F1, 0xD9}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
      {"enable",
       SmartEnable,
       true,
       {{0x1F1, 0xD8}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x10}, {0x1F7, 0xB0}}},
      {"autosave on",
       [](Vorn& v) { return SmartAutosave(v, true); },
       false,
       {{0x1F1, 0xD2}, {0x1F2, 0xF1}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
      {"autosave off",
       [](Vorn& v) { return SmartAutosave(v, false); },
       false,
       {{0x1F1, 0xD2}, {0x1F2, 0x00}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
      {"off-line immediate",
       [](Vorn& v) { return SmartOfflineImmediate(v, 129); },
       false,
       {{0x1F1, 0xD4}, {0x1F3, 0x81}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
      {"read data",
       [](Vorn& v) { return SmartReadData(v).reply; },
       false,
       {{0x1F1, 0xD0}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
      {"read thresholds",
       [](Vorn& v) { return SmartReadThresholds(v).reply; },
       false,
       {{0x1F1, 0xD1}, {0x1F4, 0x4F}, {0x1F5, 0xC2}, {0x1F6, 0x00}, {0x1F7, 0xB0}}},
  };
  for (const auto& c : cases) {
    Scripted s(0x50, 0, c.slave);
    c.op(s.v);
    EXPECT_EQ(s.CommandWrites(), c.writes) << c.name;
  }
}

TEST(SmartOperations, StatusAfterTheCommandGivesTheResult) {
  const struct {
    uint8_t status, error;
    SmartResult switches, offline;
  } cases[] = {
      {0x50, 0x00, kDone, kDone},       {0x58, 0x00, kDone, kDone},   // DRQ does not matter
      {0x51, 0x04, kAborted, kAborted}, {0x51, 0x40, kOther, kDone},  // ERR without ABRT
      {0x80, 0x00, kOther, kDone},                                    // still busy: a captive test
      {0x10, 0x00, kOther, kDone},                                    // not ready
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.status) << "/" << int(c.error));
    Scripted disable(c.status, c.error);
    const SmartReply r = SmartDisable(disable.v);
    EXPECT_EQ(r.result, c.switches);
    EXPECT_EQ(r.status, c.status);
    Scripted autosave(c.status, c.error);
    EXPECT_EQ(SmartAutosave(autosave.v, true).result, c.switches);
    Scripted offline(c.status, c.error);
    EXPECT_EQ(SmartOfflineImmediate(offline.v, 1).result, c.offline);
  }
  // The wait after the command is WaitCommandReady's: 500 polls of a busy drive.
  Scripted busy(0x80);
  SmartDisable(busy.v);
  EXPECT_GE(busy.t.clock.NowUs(), 5'000'000u);
  EXPECT_LT(busy.t.clock.NowUs(), 5'200'000u);
}

TEST(SmartOperations, ReadDataTakesAtMostOneSectorAndZerosWhenNoneComes) {
  Scripted aborted(0x51, 0x04);
  const SmartSectorReply a = SmartReadData(aborted.v);
  EXPECT_EQ(a.reply.result, kAborted);
  EXPECT_EQ(a.words, 0u);

  Scripted never(0x50);  // no DRQ: the data never comes
  const SmartSectorReply n = SmartReadData(never.v);
  EXPECT_EQ(n.reply.result, kDone);
  EXPECT_EQ(n.words, 0u);
  EXPECT_EQ(n.sector, SmartSector{});

  Scripted endless(0x58);  // DRQ for ever: one sector, then it stops
  const SmartSectorReply e = SmartReadData(endless.v);
  EXPECT_EQ(e.words, 256u);
  EXPECT_EQ(e.sector[0], 0xFF);
  EXPECT_EQ(e.sector[511], 0xFF);
  size_t data_reads = 0;
  for (const auto& access : endless.bus.log)
    if (access.kind == RecordingBus::Kind::In16) ++data_reads;
  EXPECT_EQ(data_reads, 256u);
}

// The wait before the command: a drive that never becomes ready, or Esc during the wait.
TEST(SmartOperations, DriveNotReadyBeforeTheCommandSendsNothing) {
  for (const char* word : {"OFF", "ON", "AAS", "TEST", "DATA", "ATTR"}) {
    SCOPED_TRACE(word);
    Scripted busy(0x80);
    const int row = busy.v.con().WhereY();
    EXPECT_EQ(SmartSubcommand(busy.v, word, ""), SmartResult::TimeOut);
    EXPECT_EQ(busy.CommandWrites(), Writes{});
    // Only autosave ends that early return with a line break.
    EXPECT_EQ(busy.v.con().WhereY(), row + (std::string_view(word) == "AAS" ? 1 : 0));

    Scripted cancelled(0x00);
    cancelled.t.keys.Push(kKeyEsc, 1'000'000);
    EXPECT_EQ(SmartSubcommand(cancelled.v, word, ""), SmartResult::UserBreak);
    EXPECT_EQ(cancelled.CommandWrites(), Writes{});
    EXPECT_LT(cancelled.t.clock.NowUs(), 1'100'000u);
  }
}

}  // namespace
}  // namespace vorn::test
