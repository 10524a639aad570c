// PORT, the start-up choice, ID and I on the simulated bench, end to end in virtual time.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "device/bench_scenario.h"
#include "device/config_file.h"
#include "device/identify_dump.h"

namespace vorn::test {
namespace {

// Binary mode keeps the CR LF pairs the checks compare. A file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Thirteen lines for rows 3 to 15, so device n stands in row n + 4. An empty slot shows its number
// alone.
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
  // With no preset device the choice must come from vorn.cfg or the list. Both starts share one
  // scenario so that the second finds the stored file.
  s.h.startup_device = std::nullopt;
  s.h.Type("5", 3'000'000);
  s.h.Start();
  s.h.Run();
  EXPECT_EQ(s.Rows(3, 15), kDefaultBenchList);
  EXPECT_EQ(s.h.Row(16), " Press [1-9,A-Z] <ESC>=3: 5");
  EXPECT_EQ(s.h.Row(17), "VORN>");
  EXPECT_EQ(s.h.Attr(10, 5), 0x0E);  // the model in yellow
  EXPECT_EQ(s.h.Attr(5, 5), 0x0F);   // its number in white
  EXPECT_EQ(ReadFile(s.h.v.File("vorn.cfg")), "#DEVICE=5\r\n");
  EXPECT_EQ(s.h.v.dev.number, 5);
  EXPECT_EQ(s.h.v.dev.data, 0x9400);
  EXPECT_FALSE(s.h.v.dev.drive_ready);

  // The next start selects device 5 without the list: one select write and nothing else.
  s.trace.Clear();
  s.h.Start();
  s.h.Run();
  EXPECT_EQ(s.h.Row(3), "VORN>");
  // The data port 0x9400 plus 6; bit 4 of 0xA0 is clear, which selects the master.
  EXPECT_EQ(s.trace.Writes().front(), (std::pair<uint16_t, uint16_t>{0x9406, 0xA0}));
  EXPECT_EQ(s.h.v.dev.data, 0x9400);
}

TEST(Port, ChoiceKeys) {
  // Keys that name no device are passed over: "b" would be 11, above the last number 10, so ESC
  // then takes the default 3. A colon follows "9" in ASCII and counts as 10, as "a" does. The last
  // case needs its explicit length because it contains a NUL.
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
    s.h.Extended(0x56);  // Shift-F3
    for (const char k : c.keys) s.h.Key(static_cast<uint8_t>(k), 2'000'000);
    s.h.Run();
    EXPECT_EQ(s.h.v.dev.number, c.device) << c.keys;
    EXPECT_EQ(ReadConfigKey(s.h.v, "#DEVICE"), std::to_string(c.device));
  }
}

// 0 and 11 lie just outside the range 1 to 10. The choice made from the list replaces the bad line
// instead of adding a second one.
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
  // The upper bound itself is accepted; device bit 0x10 means a slave.
  BenchScenario good;
  good.StartOn(10);
  EXPECT_EQ(good.h.Row(3), "VORN>");
  EXPECT_EQ(good.h.v.dev.data, 0x9C00);
  EXPECT_EQ(good.h.v.dev.device_bit, 0x10);
}

}  // namespace
}  // namespace vorn::test
