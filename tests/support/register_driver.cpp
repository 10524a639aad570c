// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/register_driver.h"

#include "device/channels.h"

namespace vorn::sim::testing {

// Drives the simulated bench one register access at a time. Every access charges the virtual clock
// before it reaches the bus, so port traffic is accounted for in the order the test makes it. The
// command helpers pack their arguments into register bytes and send them through Out; results come
// back by polling the status and then reading words or address registers. Channel selects the
// ports for all later accesses, and that choice outlives a power cycle. A bench that fails to
// parse or build leaves `bus` null.
RegisterDriver::RegisterDriver(const std::string& toml, const std::filesystem::path& dir)
    : toml_(toml), dir_(dir) {
  Build();
}

void RegisterDriver::Build() {
  BenchDescription bench;
  std::string error;
  // The old bus goes before the new one is built, so two buses never hold the media in `dir_` at
  // once.
  bus.reset();
  if (!ParseBench(toml_, "bench.toml", dir_, bench, error)) {
    ADD_FAILURE() << error;
    return;
  }
  bus = BuildSimBus(bench, clock, error);
  if (!bus) ADD_FAILURE() << error;
}

void RegisterDriver::PowerCycle() {
  // The clock runs on by one second instead of restarting, so times taken before and after the
  // cycle stay comparable.
  clock.AdvanceUs(1'000'000);
  Build();
}

void RegisterDriver::Channel(int index) {
  base_ = kChannels[static_cast<size_t>(index)].base;
  control_ = kChannels[static_cast<size_t>(index)].control;
}

void RegisterDriver::Out(int offset, uint8_t value) {
  clock.ChargePortAccess();
  bus->Out8(static_cast<uint16_t>(base_ + offset), value);
}

uint8_t RegisterDriver::In(int offset) {
  clock.ChargePortAccess();
  return bus->In8(static_cast<uint16_t>(base_ + offset));
}

void RegisterDriver::Control(uint8_t value) {
  clock.ChargePortAccess();
  bus->Out8(control_, value);
}

uint16_t RegisterDriver::Word() {
  clock.ChargePortAccess();
  return bus->In16(base_);
}

std::vector<uint16_t> RegisterDriver::Words(size_t n) {
  std::vector<uint16_t> w(n);
  for (auto& x : w) x = Word();
  return w;
}

void RegisterDriver::WriteWords(const std::vector<uint16_t>& words) {
  for (uint16_t w : words) {
    clock.ChargePortAccess();
    bus->Out16(base_, w);
  }
}

void RegisterDriver::WriteSector(uint16_t fill) {
  // 256 words of 16 bits are one 512-byte sector.
  WriteWords(std::vector<uint16_t>(256, fill));
}

void RegisterDriver::Command(uint8_t command, const TaskFile& tf) {
  Out(1, tf.features);
  Out(2, tf.count);
  Out(3, tf.sector);
  Out(4, tf.cyl_lo);
  Out(5, tf.cyl_hi);
  Out(6, tf.dev_head);
  // The command register comes last because writing it starts the command with whatever the other
  // registers hold.
  Out(7, command);
}

void RegisterDriver::LbaCommand(uint8_t command, uint32_t lba, uint8_t count, uint8_t features,
                                bool slave) {
  // LBA 1234567h gives sector 67h, cylinders 45h and 23h, and device/head E1h, or F1h for the
  // slave. Bits above 27 are dropped.
  Command(command, {features, count, static_cast<uint8_t>(lba), static_cast<uint8_t>(lba >> 8),
                    static_cast<uint8_t>(lba >> 16),
                    static_cast<uint8_t>(0xE0 | (slave ? 0x10 : 0) | ((lba >> 24) & 0x0F))});
}

void RegisterDriver::ChsCommand(uint8_t command, uint32_t cylinder, uint8_t head, uint8_t sector,
                                uint8_t count) {
  // Cylinder 1000 (3E8h) splits into E8h and 03h. The head is not masked: it must stay below 16,
  // or it spills into the device bit.
  Command(command, {0, count, sector, static_cast<uint8_t>(cylinder),
                    static_cast<uint8_t>(cylinder >> 8), static_cast<uint8_t>(0xA0 | head)});
}

void RegisterDriver::ExtCommand(uint8_t command, uint64_t lba, uint16_t count, uint8_t features) {
  // Each pair holds the high-order byte above the low one. For LBA 010203040506h they are 0306h,
  // 0205h and 0104h.
  const std::pair<int, uint16_t> pairs[] = {
      {1, features},
      {2, count},
      {3, static_cast<uint16_t>((lba & 0xFF) | ((lba >> 24) & 0xFF) << 8)},
      {4, static_cast<uint16_t>(((lba >> 8) & 0xFF) | ((lba >> 32) & 0xFF) << 8)},
      {5, static_cast<uint16_t>(((lba >> 16) & 0xFF) | ((lba >> 40) & 0xFF) << 8)}};
  for (const auto& [offset, value] : pairs) {
    Out(offset, static_cast<uint8_t>(value >> 8));
    Out(offset, static_cast<uint8_t>(value));
  }
  Out(6, 0x40);
  Out(7, command);
}

uint8_t RegisterDriver::WaitNotBusy(uint64_t step_us, uint64_t limit_us) {
  const uint64_t start = clock.NowUs();
  uint8_t s = Status();
  while (s & kBsy) {
    // The limit is tested only after a busy status, so a drive found ready is accepted however
    // late. After a timeout the returned status still has BSY set.
    if (clock.NowUs() - start > limit_us) {
      ADD_FAILURE() << "still busy after " << limit_us << " us";
      break;
    }
    clock.AdvanceUs(step_us);
    s = Status();
  }
  waited_us = clock.NowUs() - start;
  return s;
}

uint32_t RegisterDriver::AddressRegisters() {
  // The mask drops the mode and device bits, leaving LBA bits 27:24.
  return In(3) | uint32_t{In(4)} << 8 | uint32_t{In(5)} << 16 | uint32_t(In(6) & 0x0F) << 24;
}

uint64_t RegisterDriver::Address48() {
  const uint64_t low = In(3) | uint64_t{In(4)} << 8 | uint64_t{In(5)} << 16;
  Control(0x80);
  const uint64_t high = In(3) | uint64_t{In(4)} << 8 | uint64_t{In(5)} << 16;
  // HOB is cleared again so that later reads see the low-order bytes.
  Control(0x00);
  return low | high << 24;
}

uint16_t RegisterDriver::Count48() {
  const uint16_t low = In(2);
  Control(0x80);
  const uint16_t high = In(2);
  Control(0x00);
  return static_cast<uint16_t>(low | high << 8);
}

bool RegisterDriver::ReadSectors(size_t n, std::vector<uint16_t>* data) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t s = WaitNotBusy();
    // ERR fails the read even when DRQ offers data; that sector's words are left unread.
    if (!(s & kDrq) || (s & kErr)) return false;
    // The words are read even without `data`, since the drive needs its buffer emptied before it
    // goes on. With `data` they are appended to what it already holds.
    const auto w = Words(256);
    if (data) data->insert(data->end(), w.begin(), w.end());
  }
  return true;
}

std::set<std::filesystem::path> Listing(const std::filesystem::path& dir) {
  std::set<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path());
  return names;
}

std::string OneDrive(const std::string& keys, const std::string& tail) {
  // `keys` must precede `tail`: a table opened in `tail` would otherwise take them as its own. The
  // capacity is 1000 * 16 * 63 sectors.
  return "[[drive]]\ndevice = 1\nmodel = \"TEST DRIVE\"\nserial = \"T-1\"\n"
         "cylinders = 1000\nheads = 16\nsectors = 63\ncapacity = 1008000\n"
         "media = \"d1.img\"\nrpm = 7200\nmb_per_s = [80, 40]\n" +
         keys + "\n" + tail;
}

}  // namespace vorn::sim::testing
