// A Vorn on a virtual machine with the fake drive on the primary master, in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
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
#include "fake_drive.h"
#include "platform/virtual_machine.h"
#include "scan/block_class.h"
#include "scan/scan_drive_id.h"
#include "support/files.h"
#include "vorn.h"

namespace vorn::test {

struct Geometry {
  int32_t cylinders = 1000;
  int heads = 16;
  int sectors = 63;
  int32_t capacity = 1000 * 16 * 63;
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
  void SetUp() override { Build(Geometry{}); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void Build(const Geometry& g) {
    if (dir_.empty()) {
      dir_ = std::filesystem::temp_directory_path() /
             ("vorn-scan-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(dir_);
    }
    drive = std::make_unique<FakeDrive>(clock, g.cylinders, g.heads, g.sectors, g.capacity);
    bus = std::make_unique<RecordingBus>(drive.get());
    machine = std::make_unique<Machine>(Machine{*bus, clock, watched, speaker, console});
    v = std::make_unique<Vorn>(*machine, dir_);
    keys.SetExhaustedHandler([] { FAIL() << "the scan read a key the test did not script"; });
    console.SetWindow(1, 3, 59, 24);
    SelectDevice(*v, 0, false);
    v->dev.drive_ready = true;
    v->drive.cylinders = g.cylinders;
    v->drive.heads = static_cast<uint16_t>(g.heads);
    v->drive.sectors = static_cast<uint16_t>(g.sectors);
    v->drive.lba_capacity = g.lba ? g.capacity : 0;
    v->drive.identify[1] = static_cast<uint16_t>(g.cylinders);
    v->drive.identify[3] = static_cast<uint16_t>(g.heads);
    v->drive.identify[6] = static_cast<uint16_t>(g.sectors);
    v->drive.identify[49] = g.lba ? 0x0200 : 0;
    v->drive.model = "FAKE DRIVE";
  }

  std::filesystem::path Path(std::string_view name) const { return dir_ / name; }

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
    return v->scan.results.BlockCounters[static_cast<size_t>(c)];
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

  VirtualClock clock;
  ScriptedKeyboard keys{clock};
  WatchedKeyboard watched{keys};
  RecordingSpeaker speaker{clock};
  TextConsole console;
  std::unique_ptr<FakeDrive> drive;
  std::unique_ptr<RecordingBus> bus;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Vorn> v;

 private:
  std::filesystem::path dir_;
};

}  // namespace vorn::test
