// SPDX-License-Identifier: GPL-2.0-or-later
// The sector address path: the task file each form builds (its bytes and its order), and the
// address read back from the registers after a command, with the exact bus accesses.
#include "device/sector_address.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/channels.h"
#include "device/drive_info.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// The writes a task makes on the primary channel, as the bus would see them.
Writes WritesOf(const SectorTask& t, bool slave = false) {
  VirtualVorn h;
  SelectDevice(h.v, 0, slave);
  h.bus.Clear();
  WriteRegisters(h.v, t.tf, t.order);
  return h.bus.Writes();
}

DriveInfo Drive(bool lba48) {
  DriveInfo d;
  d.heads = 16;
  d.sectors = 63;
  if (lba48) d.identify[83] = 0x0400;
  return d;
}

TEST(BuildSectorTask, PicksTheFormAndWritesItsRegistersInItsOrder) {
  const struct {
    const char* name;
    bool lba48, lba_mode, legacy, slave;
    int64_t sector;
    uint32_t count;
    AddressForm form;
    Writes writes;
  } cases[] = {
      // The last sector a 28-bit command may name: LBA 0FFFFFFEh, one sector.
      {"Lba28LastSector",
       true,
       true,
       true,
       false,
       0x0FFFFFFE,
       1,
       AddressForm::Lba28,
       {{0x1F2, 1}, {0x1F3, 0xFE}, {0x1F4, 0xFF}, {0x1F5, 0xFF}, {0x1F6, 0xEF}, {0x1F7, 0x20}}},
      // Reaching 0FFFFFFFh takes the EXT form, high-order bytes first, no nibble in device/head.
      {"Lba28LimitTakesExt",
       true,
       true,
       true,
       false,
       0x0FFFFFFF,
       1,
       AddressForm::Lba48,
       {{0x1F2, 0},
        {0x1F2, 1},
        {0x1F3, 0x0F},
        {0x1F3, 0xFF},
        {0x1F4, 0x00},
        {0x1F4, 0xFF},
        {0x1F5, 0x00},
        {0x1F5, 0xFF},
        {0x1F6, 0xE0},
        {0x1F7, 0x24}}},
      // A range that ends on 0FFFFFFEh stays 28-bit; one sector more does not.
      {"RangeEndingBelowTheLimit",
       true,
       true,
       false,
       true,
       0x0FFFFF00,
       255,
       AddressForm::Lba28,
       {{0x1F2, 255}, {0x1F3, 0x00}, {0x1F4, 0xFF}, {0x1F5, 0xFF}, {0x1F6, 0x5F}, {0x1F7, 0x20}}},
      {"RangeReachingTheLimit",
       true,
       true,
       false,
       true,
       0x0FFFFF00,
       256,
       AddressForm::Lba48,
       {{0x1F2, 1},
        {0x1F2, 0},
        {0x1F3, 0x0F},
        {0x1F3, 0x00},
        {0x1F4, 0x00},
        {0x1F4, 0xFF},
        {0x1F5, 0x00},
        {0x1F5, 0xFF},
        {0x1F6, 0x50},
        {0x1F7, 0x24}}},
      // A drive without 48-bit commands keeps the 28-bit form; 256 sectors go as 0.
      {"No48BitCommands",
       false,
       true,
       true,
       false,
       0x0FFFFFFF,
       256,
       AddressForm::Lba28,
       {{0x1F2, 0}, {0x1F3, 0xFF}, {0x1F4, 0xFF}, {0x1F5, 0xFF}, {0x1F6, 0xEF}, {0x1F7, 0x20}}},
      {"Lba48HighBytes",
       true,
       true,
       true,
       false,
       0x123456789ABC,
       2,
       AddressForm::Lba48,
       {{0x1F2, 0},
        {0x1F2, 2},
        {0x1F3, 0x56},
        {0x1F3, 0xBC},
        {0x1F4, 0x34},
        {0x1F4, 0x9A},
        {0x1F5, 0x12},
        {0x1F5, 0x78},
        {0x1F6, 0xE0},
        {0x1F7, 0x24}}},
      // 200000 on 16 heads x 63: cylinder 198, head 6, sector 39; head 9 sets device control.
      {"ChsLowHead",
       true,
       false,
       true,
       false,
       200000,
       3,
       AddressForm::Chs,
       {{0x1F2, 3},
        {0x1F3, 39},
        {0x1F4, 198},
        {0x1F5, 0},
        {0x3F6, 0x00},
        {0x1F6, 0xA6},
        {0x1F7, 0x20}}},
      {"ChsHighHeadSlave",
       true,
       false,
       true,
       true,
       575,
       1,
       AddressForm::Chs,
       {{0x1F2, 1},
        {0x1F3, 9},
        {0x1F4, 0},
        {0x1F5, 0},
        {0x3F6, 0x08},
        {0x1F6, 0xB9},
        {0x1F7, 0x20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SectorTask t = BuildSectorTask(Drive(c.lba48),
                                         {.lba_mode = c.lba_mode,
                                          .device_bit = static_cast<uint8_t>(c.slave ? 0x10 : 0x00),
                                          .legacy_bits = c.legacy},
                                         c.sector, c.count, 0x20);
    EXPECT_EQ(t.form, c.form);
    EXPECT_EQ(WritesOf(t, c.slave), c.writes);
  }
}

// A geometry of more than 16 heads cannot be named in four bits: the head must never spill
// into the device bit and address the other drive on the channel.
TEST(ChsSectorTask, HeadAboveFifteenKeepsTheDevice) {
  for (const uint8_t device_bit : {uint8_t{0x00}, uint8_t{0x10}}) {
    const SectorTask t =
        ChsSectorTask(device_bit, {.cylinder = 0, .head = 16, .sector = 1}, 1, 0x41);
    EXPECT_EQ(t.tf.head & 0x10, device_bit);
  }
}

// Answers the address registers of the primary channel, the high-order bytes while device
// control has HOB set, as a 48-bit drive does.
class HobBus : public FloatingBus {
 public:
  uint8_t low[6] = {0x07, 0xBC, 0x9A, 0x78, 0xE5, 0};  // count .. device/head
  uint8_t high[3] = {0x56, 0x34, 0x12};
  bool hob = false;
  uint8_t In8(uint16_t port) override {
    if (port >= 0x1F3 && port <= 0x1F5 && hob) return high[port - 0x1F3];
    if (port >= 0x1F2 && port <= 0x1F6) return low[port - 0x1F2];
    return 0xFF;
  }
  void Out8(uint16_t port, uint8_t value) override {
    if (port == 0x3F6) hob = (value & 0x80) != 0;
  }
};

TEST(ReadAddressRegisters, ReadsWhatItIsAskedInOrderAndJoinsEachForm) {
  using K = RecordingBus::Kind;
  using A = RecordingBus::Access;
  const struct {
    const char* name;
    AddressReadout what;
    AddressForm form;
    uint64_t lba;
    std::vector<A> accesses;
  } cases[] = {
      {"Lba28",
       {},
       AddressForm::Lba28,
       0x0578'9ABC,
       {{K::In8, 0x1F3, 0xBC},
        {K::In8, 0x1F4, 0x9A},
        {K::In8, 0x1F5, 0x78},
        {K::In8, 0x1F6, 0xE5}}},
      {"Lba48",
       {.head = false, .hob = true},
       AddressForm::Lba48,
       0x1234'5678'9ABC,
       {{K::In8, 0x1F3, 0xBC},
        {K::In8, 0x1F4, 0x9A},
        {K::In8, 0x1F5, 0x78},
        {K::Out8, 0x3F6, 0x80},
        {K::In8, 0x1F3, 0x56},
        {K::In8, 0x1F4, 0x34},
        {K::In8, 0x1F5, 0x12},
        {K::Out8, 0x3F6, 0x00}}},
      // The remapper's read: the count and device/head too, HOB last.
      {"Remap48",
       {.count = true, .head = true, .hob = true},
       AddressForm::Lba48,
       0x1234'5678'9ABC,
       {{K::In8, 0x1F2, 0x07},
        {K::In8, 0x1F3, 0xBC},
        {K::In8, 0x1F4, 0x9A},
        {K::In8, 0x1F5, 0x78},
        {K::In8, 0x1F6, 0xE5},
        {K::Out8, 0x3F6, 0x80},
        {K::In8, 0x1F3, 0x56},
        {K::In8, 0x1F4, 0x34},
        {K::In8, 0x1F5, 0x12},
        {K::Out8, 0x3F6, 0x00}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HobBus drive;
    VirtualVorn h(&drive);
    SelectDevice(h.v, 0, false);
    h.bus.Clear();
    const TaskFile tf = ReadAddressRegisters(h.v, c.what);
    EXPECT_EQ(h.bus.log, c.accesses);
    EXPECT_EQ(LbaOf(tf, c.form), c.lba);
    EXPECT_EQ(tf.count, c.what.count ? 0x07 : 0x00);
    EXPECT_FALSE(drive.hob) << "HOB is cleared again";
  }
}

TEST(ReadAddressRegisters, ChsTakesTheHeadFromTheLowNibble) {
  HobBus drive;
  VirtualVorn h(&drive);
  SelectDevice(h.v, 0, false);
  const ChsAddress a = ChsOf(ReadAddressRegisters(h.v, {}));
  EXPECT_EQ(a.cylinder, 0x789Au);
  EXPECT_EQ(a.head, 5);
  EXPECT_EQ(a.sector, 0xBC);
}

// What the builder writes, the reader gives back: the remapper rebuilds its command from it.
TEST(LbaOf, InvertsTheBuilderInBothLbaForms) {
  for (const auto& [form, lba] : {std::pair{AddressForm::Lba28, uint64_t{0x0FFFFFFE}},
                                  std::pair{AddressForm::Lba48, uint64_t{0xFFFF'FFFF'FFFF}},
                                  std::pair{AddressForm::Lba48, uint64_t{0x0FFFFFFF}}}) {
    const SectorTask t = LbaSectorTask(form, 0x40, lba, 1, 0x20);
    EXPECT_EQ(LbaOf(t.tf, form), lba) << std::hex << lba;
  }
}

}  // namespace
}  // namespace vorn::test
