// SPDX-License-Identifier: GPL-2.0-or-later
// PORT, the start-up choice, ID and I on the simulated bench, end to end in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "device/config_file.h"
#include "support/device_harness.h"
#include "support/identify_dump.h"

#include "support/files.h"

namespace vorn::test {
namespace {

constexpr std::string_view kDefaultBenchList =
    " -=- -=- -=- -=- -=- Device Select -=- -=- -=- -=- -=-\n"
    " -[key]-----[device info]-----------------------------\n"
    "    1.   VORN SIM-40\n"
    "    2.\n"
    "    3.   VORN SIM-200C\n"
    "    4.\n"
    "    5.   VORN SIM-10H\n"
    "    6.\n"
    "    7.\n"
    "    8.\n"
    "    9.\n"
    "    10.\n"
    " -----------------------------------------------------\n";

TEST(Port, FirstRunListsTheBenchAndStoresTheChoice) {
  BenchScenario s;
  s.h.startup_device = std::nullopt;
  s.h.Type("5", 3'000'000);
  s.h.Start();
  s.h.Run();
  EXPECT_EQ(s.Rows(3, 15), kDefaultBenchList);
  EXPECT_EQ(s.h.Row(16), " Press [1-9,A-Z] <ESC>=3: 5");
  EXPECT_EQ(s.h.Row(17), "VORN>");
  EXPECT_EQ(s.h.Attr(10, 5), 0x0E);  // the model in yellow
  EXPECT_EQ(s.h.Attr(5, 5), 0x0F);   // its number in white
  EXPECT_EQ(s.h.Colours(3, 54), std::string(21, 'E') + std::string(13, 'F') + std::string(20, 'E'));
  EXPECT_EQ(s.h.Colours(4, 54), "CC" + std::string(5, 'D') + std::string(5, 'C') +
                                    std::string(13, 'D') + std::string(29, 'C'));
  EXPECT_EQ(s.h.Colours(15, 54), std::string(54, 'C'));
  // The prompt in light grey; the clock, drawn while the list waited for the key, left the
  // colour at white for the echoed choice.
  EXPECT_EQ(s.h.Colours(16, 27), std::string(26, '7') + "F");
  EXPECT_EQ(ReadFile(s.h.v.File("vorn.cfg")), "#DEVICE=5\r\n");
  EXPECT_EQ(s.h.v.dev.number, 5);
  EXPECT_EQ(s.h.v.dev.data, 0x9400);
  EXPECT_FALSE(s.h.v.dev.drive_ready);

  // The next start selects device 5 without the list: one select write and nothing else.
  s.trace.Clear();
  s.h.Start();
  s.h.Run();
  EXPECT_EQ(s.h.Row(3), "VORN>");
  // The select of SelectDevice and of each refresh: no reset, no command.
  for (const auto& write : s.trace.Writes())
    EXPECT_EQ(write, (std::pair<uint16_t, uint16_t>{0x9406, 0xA0}));
  EXPECT_FALSE(s.trace.Writes().empty());
  EXPECT_EQ(s.h.v.dev.data, 0x9400);
}

// Notes the virtual time of every soft reset that is asserted, passing all accesses on.
class ResetTimes : public ForwardingBus {
 public:
  explicit ResetTimes(VirtualClock& clock) : clock_(clock) {}
  void Out8(uint16_t port, uint8_t value) override {
    const bool control =
        port == 0x3F6 || port == 0x376 || port == 0x9802 || port == 0xA402 || port == 0xA002;
    if (control && value == 0x04) resets.push_back(clock_.NowUs());
    ForwardingBus::Out8(port, value);
  }
  std::vector<uint64_t> resets;

 private:
  VirtualClock& clock_;
};

TEST(Port, EmptyChannelsCostTheirResetAndProbeWaits) {
  BenchScenario s;
  ResetTimes times(s.h.clock);
  times.target = s.forward.target;
  s.forward.target = &times;
  s.StartOn(1);
  s.h.Extended(kShiftF3);
  s.h.Type("1", 5'000'000);
  s.h.Run();
  ASSERT_EQ(times.resets.size(), 11u);  // ten probes and the chosen device
  // An absent slave and the empty channels 3 and 4 each cost two 3 ms reset polls, one 100 ms
  // settle poll and one 10 ms probe poll, plus the port accesses' own time. resets[n] is the
  // reset of device n + 1, so device n's probe lies between resets[n - 1] and resets[n].
  for (const int device : {2, 4, 6, 7, 8, 9}) {
    const uint64_t cost = times.resets[device] - times.resets[device - 1];
    EXPECT_GE(cost, 116'000u) << device;
    EXPECT_LT(cost, 117'000u) << device;
  }
}

TEST(Port, ChoiceKeys) {
  const struct {
    std::string_view keys;
    int device;
  } cases[] = {{"b\x1b", 3},
               {"Zz:", 10},
               {"a", 10},
               {"q2", 2},
               {std::string_view("0\x00\x3b"
                                 "9",
                                 4),
                9}};
  for (const auto& c : cases) {
    BenchScenario s;
    s.StartOn(1);
    s.h.v.dev.drive_ready = true;
    s.h.Extended(kShiftF3);
    for (const char k : c.keys) s.h.Key(static_cast<uint8_t>(k), 2'000'000);
    s.h.Run();
    EXPECT_EQ(s.h.v.dev.number, c.device) << c.keys;
    EXPECT_FALSE(s.h.v.dev.drive_ready);  // the next scan identifies the new device first
    EXPECT_EQ(ReadConfigKey(s.h.v, "#DEVICE"), std::to_string(c.device));
  }
}

TEST(Port, StartUpRejectsBadStoredNumbers) {
  for (const std::string_view line :
       {"#DEVICE", "#DEVICE=0", "#DEVICE=11", "#DEVICE=x", "#DEVICE=-1", "#DEVICE= "}) {
    BenchScenario s;
    s.h.startup_device = std::nullopt;
    std::ofstream(s.h.v.File("vorn.cfg"), std::ios::binary) << line << "\r\n";
    s.h.Type("1", 3'000'000);
    s.h.Start();
    s.h.Run();
    EXPECT_EQ(s.h.Row(3), " -=- -=- -=- -=- -=- Device Select -=- -=- -=- -=- -=-") << line;
    EXPECT_EQ(ReadFile(s.h.v.File("vorn.cfg")), "#DEVICE=1\r\n");
  }
  BenchScenario good;
  good.StartOn(10);
  EXPECT_EQ(good.h.Row(3), "VORN>");
  EXPECT_EQ(good.h.v.dev.data, 0x9C00);
  EXPECT_EQ(good.h.v.dev.device_bit, 0x10);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

struct IdCase {
  int device;
  std::string_view rows;  // rows 4.. up to the next prompt
  std::string_view header;
  bool hpa, pwd;
};

TEST(Id, PrintsEachDefaultBenchDrive) {
  const IdCase cases[] = {
      {1,
       "VORN SIM-40  16383/16/63\n"
       "sn:VS40-000001   fw:1.0   Sectors:78165360\n"
       "Features: LBA HPA DMA(UDMA5,MWDMA2)\n"
       "SMART: EnabledSelfTest - enabled\n"
       "ErrLog - enabled\n"
       "Security: high, off. AAM:def=254 curr=254\n"
       "Size = 38166Mb\n"
       "VORN>\n",
       "  C[ 77545] H[16]  S[63]  [  78165360]", false, false},
      {3,
       "VORN SIM-200C  989/12/35\n"
       "sn:VS2C-000003   fw:0.9\n"
       "DMA(UDMA5,MWDMA2)\n"
       "Size = 202Mb\n"
       "VORN>\n",
       "  C[   989] H[12]  S[35]  [         0]", false, false},
      {5,
       "VORN SIM-10H  14880/16/63\n"
       "sn:VS10-000005   fw:2.1   Sectors:15000000\n"
       "Features: LBA HPA DMA(UDMA5,MWDMA2)\n"
       "SMART: EnabledSelfTest - enabled\n"
       "ErrLog - enabled\n"
       "Security: high, ON. locked. AAM:def=254 curr=128\n"
       "Size = 7324Mb\n"
       "VORN>\n",
       "  C[ 14880] H[16]  S[63]  [  15000000]", true, true},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(c.device);
    BenchScenario s;
    s.StartOn(c.device);
    s.h.Command("id");
    const int rows = static_cast<int>(std::count(c.rows.begin(), c.rows.end(), '\n'));
    EXPECT_EQ(s.Rows(4, 3 + rows), c.rows);
    EXPECT_EQ(s.h.Row(2), std::string(c.header) + "    [  --LBA-- ]──S[  ]──H[  ] C[      ]");
    EXPECT_EQ(s.h.Attr(5, 2), 0x02);  // fields in green
    EXPECT_EQ(s.h.Attr(4, 2), 0x07);  // brackets in light grey
    EXPECT_EQ(s.h.Attr(3, 2), 0x08);  // labels in dark grey
    EXPECT_EQ(s.h.Text(43, 1, 3), c.hpa ? "HPA" : "   ");
    EXPECT_EQ(s.h.Attr(43, 1), c.hpa ? 0x1E : 0x00);
    EXPECT_EQ(s.h.Text(46, 1, 3), c.pwd ? "PWD" : "   ");
    EXPECT_EQ(s.h.Attr(46, 1), c.pwd ? 0x4E : 0x00);
    EXPECT_EQ(s.h.Attr(1, 4), 0x0E);  // the model in yellow
    const DriveInfo& d = s.h.v.drive;
    EXPECT_EQ(d.model.size(), c.rows.find("  "));
  }
}

TEST(Id, EachFieldInItsColour) {
  BenchScenario s;
  s.StartOn(5);
  s.h.Command("id");
  // Labels light grey (7), values white (F), the model yellow (E), the DMA bracket light cyan
  // (B), a password in force light red (C) and the ". " after it too.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"VORN SIM-10H  14880/16/63", "EEEEEEEEEEEEEEFFFFF7FF7FF"},
      {"sn:VS10-000005   fw:2.1   Sectors:15000000", "777FFFFFFFFFFFFFF777FFFFFF77777777FFFFFFFF"},
      {"Features: LBA HPA DMA(UDMA5,MWDMA2)", "7777777777FFFFFFFFFFFFFFFFFFFFFFFFB"},
      {"SMART: EnabledSelfTest - enabled", "7777777FFFFFFFFFFFFFFFF7FFFFFFFFF"},
      {"ErrLog - enabled", "FFFFFFF7FFFFFFFF"},
      // locked in light red after the usual text
      {"Security: high, ON. locked. AAM:def=254 curr=128",
       "777777777FFFFFFFCCCCCCCCCC777777FFFFFFFFFFFFFFFFF"},
      {"Size = 7324Mb", "7777777777777"},
  };
  int row = 4;
  for (const auto& [text, colours] : rows) {
    EXPECT_EQ(s.h.Row(row), text);
    EXPECT_EQ(s.h.Colours(row, static_cast<int>(colours.size())), colours) << text;
    ++row;
  }
}

TEST(Id, IdentifiesAndInitialisesWithI) {
  // F2 on each drive of the default bench: ID's lines, then INIT's three reports.
  for (const auto& [device, size_row] : {std::pair{1, 10}, {3, 7}, {5, 10}}) {
    SCOPED_TRACE(device);
    BenchScenario s;
    s.StartOn(device);
    s.h.Extended(kF2);
    s.h.Run();
    EXPECT_EQ(s.h.Row(size_row).substr(0, 7), "Size = ");
    EXPECT_EQ(s.Rows(size_row + 1, size_row + 4),
              "Device Reset... OK\n"
              "Setting Drive Parameters... OK.\n"
              "Recalibrating... OK\n"
              "VORN>\n");
    EXPECT_EQ(s.h.Attr(17, size_row + 1), 0x02);  // OK in green
    EXPECT_TRUE(s.h.v.dev.drive_ready);
    s.h.Extended(kShiftF4);
    s.h.Run();
    EXPECT_EQ(s.h.Row(size_row + 4), "StandBy...");  // the hot key clears the prompt row
    EXPECT_EQ(s.h.Attr(1, size_row + 4), 0x0B);
    EXPECT_FALSE(s.h.v.dev.drive_ready);
  }
}

TEST(Id, ChsOnlyDriveHasNoSectorsField) {
  BenchScenario s;
  s.StartOn(3);
  s.h.Command("i");
  EXPECT_EQ(s.h.v.drive.lba_capacity, 0);
  EXPECT_EQ(s.h.v.drive.cylinders, 989);
  EXPECT_EQ(s.h.v.drive.size_mb, 989 * 12 * 35 / 2 / 1024);
  EXPECT_EQ(s.Rows(8, 10),
            "Device Reset... OK\n"
            "Setting Drive Parameters... OK.\n"
            "Recalibrating... OK\n");
}

TEST(Id, RealIdentifyDumpOnTheBench) {
  const auto dir = IdentifyDumpDir();
  ASSERT_TRUE(dir) << "no test data at " << VORN_TESTDATA_DIR;
  const std::string bench = "[[drive]]\ndevice = 1\nidentify = \"" +
                            (*dir / "ST320410A_3.39.hex").string() +
                            "\"\nmedia = \"st.img\"\naam_level = 128\n";
  BenchScenario s(bench);
  s.StartOn(1);
  s.h.Command("id");
  EXPECT_EQ(s.Rows(4, 11),
            "ST320410A  16383/16/63\n"
            "sn:5FB3QF34   fw:3.39   Sectors:39100223\n"
            "Features: DMCode LBA HPA DMA(UDMA5,MWDMA2)\n"
            "SMART: EnabledSelfTest - enabled\n"
            "ErrLog - enabled\n"
            "Security: high, off. AAM:def=128 curr=128\n"
            "Size = 19091Mb\n"
            "VORN>\n");
  EXPECT_EQ(s.h.v.drive.size_mb, 39100223 / 2 / 1024);
  EXPECT_EQ(s.h.v.drive.cylinders, 39100223 / (16 * 63));
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

TEST(RegisterOrder, PortResetsAndProbesEachDeviceInTurn) {
  BenchScenario s;
  s.StartOn(1);
  s.h.Extended(kShiftF3);
  s.h.Type("3", 3'000'000);
  s.h.Run();
  // The legacy selects (A0h/B0h) of SelectDevice and of every refresh are left out.
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const auto& w : s.trace.Writes())
    if ((w.second & 0xEF) != 0xA0 || (w.first & 7) != 6) writes.push_back(w);
  std::vector<std::pair<uint16_t, uint16_t>> expected;
  const std::pair<uint16_t, uint16_t> ports[] = {
      {0x1F0, 0x3F6}, {0x170, 0x376}, {0x9400, 0x9802}, {0xA000, 0xA402}, {0x9C00, 0xA002}};
  for (int n = 1; n <= 10; ++n) {
    const auto [base, control] = ports[(n - 1) / 2];
    expected.insert(expected.end(), {{control, 0x04}, {control, 0x00}});
    if (n == 1 || n == 3 || n == 5) {  // the drives of the default bench answer IDENTIFY
      expected.insert(expected.end(),
                      {{uint16_t(base + 6), n % 2 ? 0x00 : 0x10}, {uint16_t(base + 7), 0xEC}});
    }
  }
  expected.insert(expected.end(), {{0x376, 0x04}, {0x376, 0x00}});  // the chosen device 3
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(s.h.v.dev.number, 3);
}

}  // namespace
}  // namespace vorn::test
