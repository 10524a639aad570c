// SPDX-License-Identifier: GPL-2.0-or-later
// SET MAX ADDRESS as its two commands build it: the CHS form HPA can give (no bench scenario
// writes it) and NHPA's permanent 28-bit form without the legacy bits, each in its caller's
// order.
#include "device/max_address_task.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "device/channels.h"
#include "support/device_harness.h"

namespace vorn::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;
using R = TaskRegister;

// Goes with requests that keep the legacy bits. It starts with Data, so ChsSoft expects a write to
// 1F0h first.
constexpr R kWithData[] = {R::Data,   R::Features, R::Count, R::Sector,
                           R::CylLow, R::CylHigh,  R::Head,  R::Command};

TEST(MaxAddressTask, BuildsEachFormInTheOrderItIsGiven) {
  const struct {
    const char* name;
    MaxAddressRequest request;
    // Port and value pairs in bus order. Cylinder 1000 is 3E8h, so CylLow gets E8h and CylHigh 3.
    // In the plain 28-bit case, LBA bits 27:24 (Ah), 40h for LBA and device bit 10h make 5Ah. The
    // 48-bit case writes each high-order byte first, so 01h precedes 0 at 1F5h.
    Writes writes;
  } cases[] = {
      {"ChsSoft",
       {.form = AddressForm::Chs, .chs = {.cylinder = 1000, .head = 15, .sector = 63}},
       {{0x1F0, 0},
        {0x1F1, 0},
        {0x1F2, 0},
        {0x1F3, 63},
        {0x1F4, 0xE8},
        {0x1F5, 3},
        {0x1F6, 0xAF},
        {0x1F7, 0xF9}}},
      {"Lba28PermanentPlainSlave",
       {.form = AddressForm::Lba28,
        .lba = 0x0ABCDEF1,
        .chs = {},
        .device_bit = 0x10,
        .legacy_bits = false,
        .permanent = true},
       {{0x1F1, 0},
        {0x1F2, 1},
        {0x1F3, 0xF1},
        {0x1F4, 0xDE},
        {0x1F5, 0xBC},
        {0x1F6, 0x5A},
        {0x1F7, 0xF9}}},
      {"Lba48HardLegacy",
       {.form = AddressForm::Lba48, .lba = 0x0100'0000'0000, .chs = {}, .permanent = true},
       {{0x1F1, 0},
        {0x1F1, 0},
        {0x1F2, 0},
        {0x1F2, 1},
        {0x1F3, 0},
        {0x1F3, 0},
        {0x1F4, 0},
        {0x1F4, 0},
        {0x1F5, 0x01},
        {0x1F5, 0},
        {0x1F6, 0xE0},
        {0x1F7, 0x37}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both orders are passed each time and the form decides: Lba48HardLegacy keeps the legacy
    // bits, yet expects the EXT order without Data.
    const SectorTask t = MaxAddressTask(
        c.request,
        {c.request.legacy_bits ? std::span<const R>(kWithData) : order::kFull, order::kFullExt});
    VirtualVorn h;
    SelectDevice(h.v, 0, c.request.device_bit != 0);
    // Drops whatever the selection logged, so only the task's own writes are compared.
    h.bus.Clear();
    WriteRegisters(h.v, t.tf, t.order);
    EXPECT_EQ(h.bus.Writes(), c.writes);
  }
}

}  // namespace
}  // namespace vorn::test
