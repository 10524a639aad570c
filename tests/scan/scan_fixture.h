// The scan's fixture: a Vorn on one simulated drive (device 1, the primary master) with every
// port access recorded, in a temporary folder, and the drive's identification filled in as I
// leaves it. The drive is fast and even (2000 MB/s at 15000 rpm, no seek time), so a good block
// takes a few polls, and a defect's own delay decides its class.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "device/channels.h"
#include "platform/virtual_machine.h"
#include "scan/block_class.h"
#include "scan/scan_drive_id.h"
#include "sim/bench.h"
#include "sim/drive_description.h"
#include "sim/sim_bus.h"
#include "support/files.h"
#include "vorn.h"

namespace vorn::test {

struct Geometry {
  int32_t cylinders = 1000;
  int heads = 16;
  int sectors = 63;
  int64_t capacity = 1000 * 16 * 63;  // beyond 2^28 - 1: a drive with 48-bit commands
  bool lba = true;
};

// Passes reads on to the script, running a test's look at the screen before a chosen read.
class WatchedKeyboard : public Keyboard {
 public:
  explicit WatchedKeyboard(ScriptedKeyboard& keys) : keys_(keys) {}
  bool KeyWaiting() override { return keys_.KeyWaiting(); }
  uint8_t ReadKey() override {
    const auto it = before_read.find(++reads_);
    if (it != before_read.end()) it->second();
    return keys_.ReadKey();
  }
  std::map<int, std::function<void()>> before_read;  // by the read's number, from 1

 private:
  ScriptedKeyboard& keys_;
  int reads_ = 0;
};

class ScanFixture : public ::testing::Test {
 protected:
  static constexpr const char* kModel = "SCAN TEST DRIVE";

  void SetUp() override { Build(Geometry{}); }

  // A new drive of this make-up with these defects (sorted by LBA, apart from each other),
  // and a new Vorn on it; `bench_keys` adds keys to the drive's bench table.
  void Build(const Geometry& g, std::vector<sim::DefectDescription> defects = {},
             const std::string& bench_keys = "") {
    const std::string toml = "[[drive]]\ndevice = 1\nmodel = \"" + std::string(kModel) +
                             "\"\ncylinders = " + std::to_string(g.cylinders) +
                             "\nheads = " + std::to_string(g.heads) +
                             "\nsectors = " + std::to_string(g.sectors) +
                             "\ncapacity = " + std::to_string(g.lba ? g.capacity : 0) +
                             "\nmedia = \"scan" + std::to_string(++drives_) + ".img\"\n" +
                             "rpm = 15000\nmb_per_s = [2000, 2000]\n"
                             "seek_track_us = 0\nseek_full_us = 0\n" +
                             bench_keys;
    sim::BenchDescription bench;
    std::string error;
    ASSERT_TRUE(sim::ParseBench(toml, "scan bench", dir_.path(), bench, error)) << error;
    std::sort(defects.begin(), defects.end(),
              [](const auto& a, const auto& b) { return a.lba < b.lba; });
    bench.drives[0].defects = std::move(defects);
    sim = sim::BuildSimBus(bench, clock, error);
    ASSERT_TRUE(sim) << error;
    Attach();
    SelectDevice(*v, 0, false);
    v->dev.drive_ready = true;
    v->drive.cylinders = g.cylinders;
    v->drive.heads = static_cast<uint16_t>(g.heads);
    v->drive.sectors = static_cast<uint16_t>(g.sectors);
    const int64_t capacity = g.lba ? g.capacity : 0;
    v->drive.lba_capacity = static_cast<int32_t>(std::min<int64_t>(capacity, 0x0FFFFFFF));
    if (capacity > 0x0FFFFFFF) {
      v->drive.lba48_capacity = capacity;
      v->drive.identify[83] = 0x0400;
    }
    v->drive.identify[1] = static_cast<uint16_t>(g.cylinders);
    v->drive.identify[3] = static_cast<uint16_t>(g.heads);
    v->drive.identify[6] = static_cast<uint16_t>(g.sectors);
    v->drive.identify[49] = g.lba ? 0x0200 : 0;
    v->drive.model = kModel;
  }
  // A new Vorn on `sim`, with a fresh recording bus.
  void Attach() {
    bus = std::make_unique<RecordingBus>(sim.get());
    machine = std::make_unique<Machine>(Machine{*bus, clock, watched, speaker, console});
    v = std::make_unique<Vorn>(*machine, dir_.path());
    keys.SetExhaustedHandler([] { FAIL() << "the scan read a key the test did not script"; });
    console.SetWindow(1, 3, 59, 24);
  }

  sim::SimDrive& drive() { return *sim->Drive(1); }
  // Holds the channel in soft reset: the drive stays busy until SRST is released.
  void HoldInReset() { v->m.Out8(0x3F6, 0x04); }
  // The command bytes written since the bus was built or last cleared, in order.
  std::vector<uint8_t> Commands() const {
    std::vector<uint8_t> commands;
    for (const auto& [port, value] : bus->Writes())
      if (port == 0x1F7) commands.push_back(static_cast<uint8_t>(value));
    return commands;
  }
  // One sector of the drive's media.
  std::vector<uint16_t> Sector(uint64_t lba) {
    std::array<uint16_t, 256> words{};
    drive().media.Read(lba, words);
    return {words.begin(), words.end()};
  }

  std::filesystem::path Path(std::string_view name) const { return dir_.path() / name; }

  // vorn.cfg as given, and vo_scan.id naming this drive, so that its range is kept.
  void Configure(std::string_view cfg) {
    WriteFile("vorn.cfg", cfg);
    ASSERT_TRUE(RememberScanDrive(*v));
  }
  // vorn.log's lines, each without its 23-character time stamp where it has one.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile("vorn.log"));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const bool stamped = line.size() >= 23 && line[2] == '.' && line[5] == '.';
      lines.push_back(stamped ? line.substr(23) : line);
    }
    return lines;
  }
  int32_t Counter(BlockClass c) const {
    return v->scan.results.block_counters[static_cast<size_t>(c)];
  }
  // Good blocks that raise no warning: those the drive read at its even pace fall in the
  // first classes, by where on the disk's turn each command found its first sector.
  int32_t EvenBlocks() const {
    return Counter(BlockClass::Fastest) + Counter(BlockClass::Fast) + Counter(BlockClass::Medium);
  }
  // The command area with the marks of those blocks (░, ▒, ▓) each shown as '~', as the
  // advanced log writes them.
  std::string EvenMap() const {
    std::string map = CommandArea();
    for (char& c : map)
      if (c == '\xB0' || c == '\xB1' || c == '\xB2') c = '~';
    return map;
  }
  std::string ReadFile(std::string_view name) const { return test::ReadFile(Path(name)); }
  void WriteFile(std::string_view name, std::string_view text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::string Row(int row, int from = 1, int to = 80) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(console.GetCell(c, row).ch);
    return s;
  }
  // The whole command area as text, rows joined with line breaks and trailing blanks cut.
  std::string CommandArea() const {
    std::string s;
    for (int r = 3; r <= 24; ++r) {
      std::string line = Row(r, 1, 59);
      line.erase(line.find_last_not_of(' ') + 1);
      s += line + "\n";
    }
    return s;
  }

  TempDir dir_;
  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  WatchedKeyboard watched{keys};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  std::unique_ptr<sim::SimBus> sim;
  std::unique_ptr<RecordingBus> bus;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Vorn> v;

 private:
  int drives_ = 0;
};

}  // namespace vorn::test
