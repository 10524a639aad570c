// Bench files: every mistake refused with its line and nothing touched on disk; the
// built-in bench, and --print-bench reading back to the same bench.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/bus_factory.h"
#include "support/case_name.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

struct BadBench {
  const char* what;
  std::string text;
  int line;
  std::string message;
};

void PrintTo(const BadBench& b, std::ostream* os) {
  *os << b.what;
}

const std::string kDrive = "[[drive]]\ndevice = 1\n";  // lines 1-2

class RefusedBench : public ::testing::TestWithParam<BadBench> {};

TEST_P(RefusedBench, WithFileLineAndNothingCreated) {
  TempDir dir;
  const auto file = dir / "bench.toml";
  std::ofstream(file) << GetParam().text;
  Options options;
  options.bench = file.string();
  options.trace = (dir / "trace.txt").string();
  VirtualClock clock;
  std::string error;
  EXPECT_EQ(MakeBus(options, clock, error), nullptr);
  // DIR stands for the test's folder; an empty message checks the place only.
  std::string message = GetParam().message;
  if (const auto at = message.find("DIR"); at != std::string::npos)
    message.replace(at, 3, dir.path().string());
  const std::string place = file.string() + ":" + std::to_string(GetParam().line) + ": ";
  if (message.empty())
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
  else
    EXPECT_EQ(error, place + message);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1) << "only the bench file itself";
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, RefusedBench,
    ::testing::Values(
        BadBench{"unknown top key", "[[drive]]\ndevice = 1\n[disk]\nx = 1\n", 3,
                 "unknown key 'disk'"},
        BadBench{"unknown drive key", kDrive + "speed = 3\n", 3,
                 "unknown key 'speed' in [[drive]]"},
        BadBench{"unknown defect key", kDrive + "[[drive.defect]]\nlba = 1\nkind = 2\n", 5,
                 "unknown key 'kind' in [[drive.defect]]"},
        BadBench{"wrong type", kDrive + "rpm = \"fast\"\n", 3, "'rpm' must be an integer"},
        BadBench{"wrong type in a list", kDrive + "features = [\"smart\", 3]\n", 3,
                 "'features' takes smart, security, hpa, aam"},
        BadBench{"unknown error name", kDrive + "[[drive.defect]]\nlba = 1\nerror = [\"crc\"]\n", 5,
                 "'error' takes unc, idnf, amnf, t0nf, abrt, bbk"},
        BadBench{"out of range", "[[drive]]\ndevice = 11\n", 2,
                 "'device' must be from 1 to 10, not 11"},
        BadBench{"zero heads", kDrive + "heads = 0\n", 3, "'heads' must be from 1 to 255, not 0"},
        BadBench{"capacity above 28 bits", kDrive + "capacity = 268435456\n", 3,
                 "'capacity' must be from 0 to 268435455, not 268435456"},
        BadBench{"channel index", "[[channel]]\nindex = 5\n", 2,
                 "'index' must be from 0 to 4, not 5"},
        BadBench{"two drives on one device", kDrive + "media = \"a.img\"\n" + kDrive, 4,
                 "device 1 is already taken by the drive at line 1"},
        BadBench{"two drives on one image",
                 kDrive + "media = \"a.img\"\n[[drive]]\ndevice = 2\nmedia = \"a.img\"\n", 4,
                 "the media 'DIR/a.img' is already the drive's at line 1"},
        BadBench{"overlapping defects",
                 kDrive + "[[drive.defect]]\nlba = 10\ncount = 5\n[[drive.defect]]\nlba = 12\n", 6,
                 "the defect overlaps the one at line 3"},
        BadBench{"defect beyond the drive",
                 kDrive + "capacity = 1000\n[[drive.defect]]\nlba = 999\ncount = 2\n", 4,
                 "the defect lies beyond the drive's 1000 sectors"},
        BadBench{"missing identify file", kDrive + "identify = \"nowhere.hex\"\n", 3,
                 "identify file 'DIR/nowhere.hex' is missing or is neither 512 bytes nor 256 "
                 "hex words"},
        BadBench{"hpa on a CHS drive", kDrive + "capacity = 0\nhpa = 100\n", 1,
                 "'hpa' needs an LBA drive with the \"hpa\" feature"},
        BadBench{"password without security", kDrive + "features = []\npassword = \"x\"\n", 1,
                 "'password' needs the \"security\" feature"},
        BadBench{"syntax error", kDrive + "model = \"open\n", 3, ""}),
    [](const auto& c) { return vorn::test::TestName(c.param.what); });

TEST(BenchFile, BuiltInBenchHoldsTheDrivesThatShowWhatVornDoes) {
  BenchDescription b;
  std::string error;
  ASSERT_TRUE(LoadDefaultBench(b, error)) << error;
  ASSERT_EQ(b.drives.size(), 3u);
  const DriveDescription& big = b.drives[0];
  EXPECT_EQ(big.device, 1);
  EXPECT_EQ(*big.capacity, 78165360u);
  EXPECT_EQ(*big.cylinders, 16383u);
  EXPECT_EQ(big.media, std::filesystem::path("vorn-sim/drive1.img"));
  uint8_t kinds = 0;
  bool slow = false, busy = false, flaky = false, unrepairable = false;
  for (const DefectDescription& e : big.defects) {
    kinds |= e.error;
    slow |= e.delay_ms > 0;
    busy |= e.busy_ms > 0;
    flaky |= e.flaky > 0;
    unrepairable |= e.error && !e.repairable;
  }
  EXPECT_EQ(kinds, 0xD7);  // UNC, IDNF, AMNF, TK0NF, ABRT, BBK
  EXPECT_TRUE(slow && busy && flaky && unrepairable);
  EXPECT_EQ(*b.drives[1].capacity, 0u);
  EXPECT_EQ(*b.drives[2].hpa, 15000000u);
  EXPECT_FALSE(b.drives[2].password.empty());
}

TEST(BenchFile, BuiltInBenchOnTheBus) {
  BenchDescription b;
  std::string error;
  ASSERT_TRUE(LoadDefaultBench(b, error)) << error;
  TempDir dir;
  for (auto& d : b.drives) d.media = dir / d.media.filename();  // keep the test's cwd clean
  VirtualClock clock;
  auto bus = BuildSimBus(b, clock, error);
  ASSERT_TRUE(bus) << error;
  auto identify = [&](uint16_t base, uint8_t dev) {
    bus->Out8(static_cast<uint16_t>(base + 6), dev);
    bus->Out8(static_cast<uint16_t>(base + 7), 0xEC);
    clock.AdvanceUs(10'000);
    std::vector<uint16_t> w(256);
    for (auto& x : w) x = bus->In16(base);
    return w;
  };
  const auto d1 = identify(0x1F0, 0x00);
  EXPECT_EQ(d1[60] | d1[61] << 16, 78165360);
  EXPECT_TRUE(d1[49] & 0x0200);
  bus->Out8(0x1F6, 0xB0);
  EXPECT_EQ(bus->In8(0x1F7), 0x00);  // absent slave
  const auto d3 = identify(0x170, 0x00);
  EXPECT_FALSE(d3[49] & 0x0200);
  const auto d5 = identify(0x9400, 0x00);
  EXPECT_EQ(d5[60] | d5[61] << 16, 15000000);
  EXPECT_EQ(d5[128] & 0x0007, 0x0007);  // locked at power-on
  EXPECT_EQ(bus->In8(0xA007), 0xFF);    // empty channels float
  EXPECT_EQ(bus->In8(0x9C07), 0xFF);
}

TEST(BenchFile, PrintedBenchReadsBackToTheSameBench) {
  TempDir dir;
  const auto file = dir / "vorn-bench.toml";
  std::ofstream(file) << PrintDefaultBench();
  BenchDescription built_in, printed;
  std::string error;
  ASSERT_TRUE(LoadDefaultBench(built_in, error)) << error;
  ASSERT_TRUE(LoadBenchFile(file, printed, error)) << error;
  for (auto& d : built_in.drives) d.media = dir / d.media;  // relative to the file's folder
  EXPECT_EQ(printed, built_in);
}

}  // namespace
}  // namespace vorn::sim::testing
