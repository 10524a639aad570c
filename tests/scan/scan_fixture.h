// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's fixture: the bench fixture on one simulated drive (device 1, the primary master),
// its identification filled in as I leaves it, and the scan's routines called on its Vorn. The
// drive is fast and even (2000 MB/s at 15000 rpm, no seek time), so a good block takes a few
// polls, and a defect's own delay decides its class.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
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
#include "sim/sim_drive.h"
#include "support/bench_scenario.h"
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

// vorn.log's lines, each without its 23-character time stamp where it has one.
inline std::vector<std::string> LogLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(file));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool stamped = line.size() >= 23 && line[2] == '.' && line[5] == '.';
    lines.push_back(stamped ? line.substr(23) : line);
  }
  return lines;
}

class ScanFixture : public ::testing::Test, public BenchScenario {
 protected:
  static constexpr const char* kModel = "SCAN TEST DRIVE";

  ScanFixture() : BenchScenario(DriveText(Geometry{}, "")) {}
  void SetUp() override { Identify(Geometry{}); }

  // A new drive of this make-up with these defects (sorted by LBA, apart from each other),
  // and a new Vorn on it; `bench_keys` adds keys to the drive's bench table.
  void Build(const Geometry& g, std::vector<sim::DefectDescription> defects = {},
             const std::string& bench_keys = "") {
    std::sort(defects.begin(), defects.end(),
              [](const auto& a, const auto& b) { return a.lba < b.lba; });
    Load(DriveText(g, bench_keys), {},
         [&](sim::BenchDescription& bench) { bench.drives[0].defects = std::move(defects); });
    ASSERT_TRUE(sim);
    Identify(g);
  }
  // A new Vorn on the bench, with the trace cleared and the scan's window.
  void Attach() {
    h.Restart();
    trace.Clear();
    console.SetWindow(1, 3, 59, 24);
  }

  // Holds the channel in soft reset: the drive stays busy until SRST is released.
  void HoldInReset() { v->m.Out8(0x3F6, 0x04); }
  // One sector of the drive's media.
  std::vector<uint16_t> Sector(uint64_t lba) {
    std::array<uint16_t, 256> words{};
    drive().media.Read(lba, words);
    return {words.begin(), words.end()};
  }

  std::filesystem::path Path(std::string_view name) const { return h.dir.path() / name; }

  // vorn.cfg as given, and vo_scan.id naming this drive, so that its range is kept.
  void Configure(std::string_view cfg) {
    WriteFile("vorn.cfg", cfg);
    ASSERT_TRUE(RememberScanDrive(*v));
  }
  std::vector<std::string> LogLines() const { return test::LogLines(Path("vorn.log")); }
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
    for (const std::string_view mark : {"░", "▒", "▓"})
      for (size_t at; (at = map.find(mark)) != std::string::npos;)
        map.replace(at, mark.size(), "~");
    return map;
  }
  std::string ReadFile(std::string_view name) const { return test::ReadFile(Path(name)); }
  void WriteFile(std::string_view name, std::string_view text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // Columns from..to of a row, blanks kept.
  std::string Row(int row, int from = 1, int to = 80) const {
    return h.Text(from, row, to - from + 1);
  }
  // The command area beside the scan's panel (columns 1 to 59) as text, one "\n" after each
  // row, trailing blanks cut.
  std::string CommandArea() const {
    std::string s;
    for (int r = 3; r <= 24; ++r) {
      std::string line = Row(r, 1, 59);
      line.erase(line.find_last_not_of(' ') + 1);
      s += line + "\n";
    }
    return s;
  }

  VirtualClock& clock = h.clock;
  ScriptedKeyboard& keys = h.keys;
  WatchedKeyboard& watched = h.watched;
  RecordingSpeaker& speaker = h.speaker;
  TextConsole& console = h.console;
  RecordingBus* const bus = &trace;
  Vorn* const v = &h.v;

 private:
  // The drive's bench table; each gets a media file of its own.
  static std::string DriveText(const Geometry& g, const std::string& bench_keys) {
    static int drives = 0;
    return "[[drive]]\ndevice = 1\nmodel = \"" + std::string(kModel) +
           "\"\ncylinders = " + std::to_string(g.cylinders) +
           "\nheads = " + std::to_string(g.heads) + "\nsectors = " + std::to_string(g.sectors) +
           "\ncapacity = " + std::to_string(g.lba ? g.capacity : 0) + "\nmedia = \"scan" +
           std::to_string(++drives) + ".img\"\n" +
           "rpm = 15000\nmb_per_s = [2000, 2000]\n"
           "seek_track_us = 0\nseek_full_us = 0\n" +
           bench_keys;
  }
  // A new Vorn on device 1, identified as I leaves it.
  void Identify(const Geometry& g) {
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
};

}  // namespace vorn::test
