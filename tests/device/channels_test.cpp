// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/channels.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// The select field is the byte expected in the drive/head register at base + 6.
struct SelectCase {
  int channel;
  bool slave;
  uint16_t base, control;
  uint8_t select;
};

TEST(SelectDevice, LoadsThePortSetAndWritesTheLegacySelect) {
  // The select byte is 0xA0, with 0x10 added for the slave: 0xB0.
  const SelectCase cases[] = {{0, false, 0x1F0, 0x3F6, 0xA0},   {0, true, 0x1F0, 0x3F6, 0xB0},
                              {1, false, 0x170, 0x376, 0xA0},   {2, true, 0x9400, 0x9802, 0xB0},
                              {3, false, 0xA000, 0xA402, 0xA0}, {4, true, 0x9C00, 0xA002, 0xB0}};
  for (const SelectCase& c : cases) {
    VirtualVorn t;
    SelectDevice(t.v, c.channel, c.slave);
    const CurrentDevice& d = t.v.dev;
    EXPECT_EQ(d.data, c.base);
    EXPECT_EQ(d.error, c.base + 1);
    EXPECT_EQ(d.sector, c.base + 3);
    EXPECT_EQ(d.head, c.base + 6);
    EXPECT_EQ(d.status, c.base + 7);
    EXPECT_EQ(d.control, c.control);
    EXPECT_EQ(d.device_bit, c.slave ? 0x10 : 0x00);
    // Selecting costs exactly one port write; an extra one would fail here too.
    EXPECT_EQ(t.bus.Writes(), (Writes{{uint16_t(c.base + 6), c.select}})) << c.channel;
  }
}

// Channel 7 is not known, so the ports of channel 1 stay loaded and the select still goes out, to
// 0x170 + 6 = 0x176, with the slave bit of the new call.
TEST(SelectDevice, UnknownChannelKeepsPortsButTakesTheNewDeviceBit) {
  VirtualVorn t;
  SelectDevice(t.v, 1, false);
  t.bus.Clear();
  SelectDevice(t.v, 7, true);
  EXPECT_EQ(t.v.dev.data, 0x170);
  EXPECT_EQ(t.v.dev.device_bit, 0x10);
  EXPECT_EQ(t.bus.Writes(), (Writes{{0x176, 0xB0}}));
}

// With no ports loaded earlier there is nowhere to send a select, so not even a read may reach the
// bus.
TEST(SelectDevice, UnknownChannelBeforeAnySelectionTouchesNoPort) {
  VirtualVorn t;
  SelectDevice(t.v, -1, false);
  EXPECT_FALSE(t.v.dev.selected);
  EXPECT_TRUE(t.bus.log.empty());
}

// The drive/head register goes first with only the device bit, so that the right drive is
// addressed, and the command goes last because writing it starts the drive. The address is split
// low byte first: 0x01234567 gives 0x67, 0x45, 0x23, and its top four bits join the head byte as
// 0x51. Bits above 27 are dropped, so 0x10000000 goes out as sector 0. Drive 0x10 and drive 1 both
// select the slave.
TEST(WriteTaskFile, WritesTheRegistersInOrderCommandLast) {
  struct Case {
    uint32_t lba;
    uint8_t drive;
    Writes expected;
  } cases[] = {
      {0x0FFFFFFF,
       0,
       {{0x1F6, 0x40},
        {0x1F1, 0x12},
        {0x1F2, 0x34},
        {0x1F3, 0xFF},
        {0x1F4, 0xFF},
        {0x1F5, 0xFF},
        {0x1F6, 0x4F},
        {0x1F7, 0x70}}},
      {0x10000000,
       0,
       {{0x1F6, 0x40},
        {0x1F1, 0x12},
        {0x1F2, 0x34},
        {0x1F3, 0x00},
        {0x1F4, 0x00},
        {0x1F5, 0x00},
        {0x1F6, 0x40},
        {0x1F7, 0x70}}},
      {0x01234567,
       0x10,
       {{0x1F6, 0x50},
        {0x1F1, 0x12},
        {0x1F2, 0x34},
        {0x1F3, 0x67},
        {0x1F4, 0x45},
        {0x1F5, 0x23},
        {0x1F6, 0x51},
        {0x1F7, 0x70}}},
      {0x00000000,
       1,
       {{0x1F6, 0x50},
        {0x1F1, 0x12},
        {0x1F2, 0x34},
        {0x1F3, 0x00},
        {0x1F4, 0x00},
        {0x1F5, 0x00},
        {0x1F6, 0x50},
        {0x1F7, 0x70}}},
  };
  for (const Case& c : cases) {
    VirtualVorn t;
    WriteTaskFile(t.v, 0x1F0, 0x12, 0x34, c.lba, c.drive, 0x70);
    EXPECT_EQ(t.bus.Writes(), c.expected) << std::hex << c.lba;
  }
}

// Head 9 needs bit 3, so 0x08 goes to the control port before the head byte 0xA9. Head 7 writes
// 0x00 there, which takes the bit back after a higher head.
TEST(ChsSelect, HeadAboveSevenSetsTheDeviceControlBitFirst) {
  for (const bool slave : {false, true}) {
    VirtualVorn t;
    SelectDevice(t.v, 0, slave);
    // Drops the write made by the selection, leaving only those of the call under test.
    t.bus.Clear();
    WriteChsSelect(t.v, 9);
    EXPECT_EQ(t.bus.Writes(), (Writes{{0x3F6, 0x08}, {0x1F6, slave ? 0xB9 : 0xA9}}));
    t.bus.Clear();
    WriteChsSelect(t.v, 7);
    EXPECT_EQ(t.bus.Writes(), (Writes{{0x3F6, 0x00}, {0x1F6, slave ? 0xB7 : 0xA7}}));
  }
}

// Answers the address registers with fixed bytes.
class AddressBus : public FloatingBus {
 public:
  // Each register gives a different byte, so a swapped pair would show in the joined address.
  uint8_t In8(uint16_t port) override {
    switch (port) {
      case 0x173:
        return 0x21;
      case 0x174:
        return 0x43;
      case 0x175:
        return 0x65;
      case 0x176:
        return 0xE7;
      default:
        return 0xFF;
    }
  }
};

TEST(ReadBackLba, JoinsTheAddressRegistersKeepingFourHeadBits) {
  // Declared before the harness, which keeps a pointer to it, and so destroyed after it.
  AddressBus inner;
  VirtualVorn t(&inner);
  SelectDevice(t.v, 1, false);
  // The head register reads 0xE7; its upper half holds mode and device bits, so only the 7 is kept
  // above 0x65, 0x43 and 0x21.
  EXPECT_EQ(ReadBackLba(t.v), 0x07654321);
}

}  // namespace
}  // namespace vorn::test
