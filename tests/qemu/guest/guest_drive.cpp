// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_drive.h"

#include <time.h>

#include "device/channels.h"

namespace vorn::guest {

// Provides a monotonic clock and an ATA device driven by plain register accesses over a PortBus.
// The constructor turns a device number into ports, TaskFile starts a command, WaitNotBusy sees it
// through, and the caller then reads status, data or LbaBack before the next command overwrites
// them. Drive keeps references to the bus and clock, so both must outlive it.
uint64_t SteadyClock::NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000 + uint64_t(ts.tv_nsec) / 1000;
}

void SteadyClock::WaitUs(uint32_t us) {
  timespec ts{time_t(us / 1'000'000), long(us % 1'000'000) * 1000};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);
}

// Numbers start at 1, two to a channel: 3 gives index 1 and dev 00h, 4 gives index 1 and dev 10h.
Drive::Drive(PortBus& b, Clock& c, int number)
    : bus(b),
      clock(c),
      base(kChannels[size_t(number - 1) / 2].base),
      control(kChannels[size_t(number - 1) / 2].control),
      dev(number % 2 == 0 ? 0x10 : 0x00) {}

void Drive::TaskFile(uint8_t features, uint8_t count, uint32_t lba, uint8_t device,
                     uint8_t command) {
  bus.Out8(uint16_t(base + 6), device);
  bus.Out8(uint16_t(base + 1), features);
  bus.Out8(uint16_t(base + 2), count);
  bus.Out8(uint16_t(base + 3), uint8_t(lba));
  bus.Out8(uint16_t(base + 4), uint8_t(lba >> 8));
  bus.Out8(uint16_t(base + 5), uint8_t(lba >> 16));
  bus.Out8(uint16_t(base + 6), uint8_t(device | ((lba >> 24) & 0x0F)));
  // Written last, because it starts the command with whatever the other registers hold.
  bus.Out8(uint16_t(base + 7), command);
}

bool Drive::WaitNotBusy(uint32_t ms, uint32_t poll_us) {
  if (!(Status() & 0x80)) return true;  // no clock read when the drive is done at once
  const uint64_t end = clock.NowUs() + uint64_t{ms} * 1000;
  while (Status() & 0x80) {
    if (clock.NowUs() > end) return false;
    if (poll_us) bus.WaitWhileBusy(uint16_t(base + 7), clock, poll_us);
  }
  return true;
}

bool Drive::SoftReset() {
  bus.Out8(control, 0x04);
  clock.WaitUs(5000);
  bus.Out8(control, 0x00);
  clock.WaitUs(2000);
  const bool ok = WaitNotBusy(3000);
  // The reset hits both devices on the channel and leaves device 0 selected, so this one is
  // selected again.
  bus.Out8(uint16_t(base + 6), uint8_t(0xA0 | dev));
  return ok;
}

uint32_t Drive::LbaBack() {
  return Reg(3) | uint32_t(Reg(4)) << 8 | uint32_t(Reg(5)) << 16 | uint32_t(Reg(6) & 0x0F) << 24;
}

namespace {

std::string Text(const std::array<uint16_t, 256>& w, int first, int last) {
  std::string s;
  for (int i = first; i <= last; ++i) {
    // ATA strings carry the first character in the high byte: 5145h reads as QE.
    s += char(w[size_t(i)] >> 8);
    s += char(w[size_t(i)] & 0xFF);
  }
  const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool Identify(Drive& d, Identity& out, std::array<uint16_t, 256>* words) {
  d.bus.Out8(uint16_t(d.base + 6), uint8_t(0xA0 | d.dev));
  d.bus.Out8(uint16_t(d.base + 7), 0xEC);
  // Gives the drive time to raise BSY, which a status read straight after the command could miss.
  d.clock.WaitUs(1000);
  if (!d.WaitNotBusy(3000)) return false;
  const uint8_t s = d.Status();
  if ((s & 0x09) != 0x08) return false;  // DRQ without ERR
  std::array<uint16_t, 256> w{};
  d.bus.InWords(d.base, w);
  if (d.Status() & 0x08) return false;  // still asking for data after 256 words
  out.model = Text(w, 27, 46);
  out.serial = Text(w, 10, 19);
  out.firmware = Text(w, 23, 26);
  // Low word first: words 0000h and 0001h give 65536 sectors.
  out.sectors = w[60] | uint32_t(w[61]) << 16;
  if (words) *words = w;
  return true;
}

}  // namespace vorn::guest
