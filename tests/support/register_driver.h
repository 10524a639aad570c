// SPDX-License-Identifier: GPL-2.0-or-later
// The simulator's harness (tests/sim/): a register-level driver for the simulated bench, like a
// protocol analyser's script: write these registers, poll the status while virtual time runs,
// read these words. It never uses the system's device code, so a mistake cannot hide on both
// sides.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/virtual_machine.h"
#include "sim/bench.h"
#include "sim/sim_bus.h"
#include "support/files.h"

namespace vorn::sim::testing {

inline constexpr uint8_t kBsy = 0x80, kDrdy = 0x40, kDf = 0x20, kDsc = 0x10, kDrq = 0x08,
                         kIdx = 0x02, kErr = 0x01;

using vorn::test::TempDir;

struct TaskFile {
  uint8_t features = 0, count = 0, sector = 0, cyl_lo = 0, cyl_hi = 0, dev_head = 0;
};

class RegisterDriver {
 public:
  // A bench from TOML text; media and state go to `dir`. Fails the test on a bad bench.
  RegisterDriver(const std::string& toml, const std::filesystem::path& dir);
  // The same bench again, as after switching the machine off and on.
  void PowerCycle();

  void Channel(int index);  // the channel the following accesses go to
  void Out(int offset, uint8_t value);
  uint8_t In(int offset);
  void Control(uint8_t value);
  uint8_t Status() { return In(7); }
  uint16_t Word();
  std::vector<uint16_t> Words(size_t n);
  void WriteWords(const std::vector<uint16_t>& words);
  void WriteSector(uint16_t fill);

  // Writes features, count, sector, cylinders, device/head, then the command.
  void Command(uint8_t command, const TaskFile& tf);
  void LbaCommand(uint8_t command, uint32_t lba, uint8_t count, uint8_t features = 0,
                  bool slave = false);
  void ChsCommand(uint8_t command, uint32_t cylinder, uint8_t head, uint8_t sector, uint8_t count);
  // A 48-bit command: features, count, sector and cylinders each written twice, the high-order
  // byte first, then device/head 40h and the command.
  void ExtCommand(uint8_t command, uint64_t lba, uint16_t count, uint8_t features = 0);

  // Polls the status every `step_us` until BSY clears; returns that status. The virtual
  // time spent is in `waited_us`. Fails the test past `limit_us`.
  uint8_t WaitNotBusy(uint64_t step_us = 10, uint64_t limit_us = 120'000'000);
  // The address registers as one LBA (sector + cyl lo/hi + device/head 3:0).
  uint32_t AddressRegisters();
  // The 48-bit address: sector and cylinders, then the same with device control's HOB bit.
  uint64_t Address48();
  // The count register, then its high-order byte.
  uint16_t Count48();
  // Reads `n` sectors of a READ SECTORS already issued; false at the first sector that ends
  // without DRQ or with ERR.
  bool ReadSectors(size_t n, std::vector<uint16_t>* data = nullptr);

  VirtualClock clock;
  std::unique_ptr<SimBus> bus;
  uint64_t waited_us = 0;
  SimDrive& drive(int device) { return *bus->Drive(device); }

 private:
  void Build();
  std::string toml_;
  std::filesystem::path dir_;
  uint16_t base_ = 0x1F0, control_ = 0x3F6;
};

// The paths in a folder, to show that nothing was created or removed there.
std::set<std::filesystem::path> Listing(const std::filesystem::path& dir);

// Names parameterised cases after their `what`: letters and digits kept, the rest '_'.
struct NameFromWhat {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    std::string name = info.param.what;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

// Bench text for one drive on device 1 with the given extra keys and defect tables.
std::string OneDrive(const std::string& keys = "", const std::string& tail = "");

}  // namespace vorn::sim::testing
