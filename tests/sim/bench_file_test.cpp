// SPDX-License-Identifier: GPL-2.0-or-later
// Bench files: every mistake refused with its line and nothing touched on disk; the
// built-in bench, and --print-bench reading back to the same bench.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/bus_factory.h"
#include "sim/identify_dumps.h"
#include "support/case_name.h"
#include "support/files.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

// One mistake and the exact refusal it must give. The line counts from 1 within the text, and the
// message is what follows "FILE:LINE: ".
struct BadBench {
  const char* what;
  std::string text;
  int line;
  std::string message;
  void (*setup)(const std::filesystem::path& dir) = nullptr;  // files the bench refers to
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const BadBench& b, std::ostream* os) {
  *os << b.what;
}

const std::string kDrive = "[[drive]]\ndevice = 1\n";  // lines 1-2

class RefusedBench : public ::testing::TestWithParam<BadBench> {};

TEST_P(RefusedBench, WithFileLineAndNothingCreated) {
  TempDir dir;
  const auto file = dir / "bench.toml";
  std::ofstream(file) << GetParam().text;
  // Runs before the listing is taken, so that the files it makes count as already there and only
  // what MakeBus creates would differ.
  if (GetParam().setup) GetParam().setup(dir.path());
  const auto before = Listing(dir.path());
  Options options;
  options.bench = file.string();
  // A trace file is asked for as well, so the listing also proves that a refused bench leaves no
  // trace behind.
  options.trace = (dir / "trace.txt").string();
  VirtualClock clock;
  std::string error;
  EXPECT_EQ(MakeBus(options, clock, error), nullptr);
  // DIR stands for the test's folder; an empty message checks the place only.
  std::string message = GetParam().message;
  // Only the first DIR is replaced, so a message may name the folder once.
  if (const auto at = message.find("DIR"); at != std::string::npos)
    message.replace(at, 3, dir.path().string());
  const std::string place = file.string() + ":" + std::to_string(GetParam().line) + ": ";
  // rfind with position 0 is a prefix test. The syntax error case uses it, so the wording after
  // the place is left open there.
  if (message.empty())
    EXPECT_EQ(error.rfind(place, 0), 0u) << error;
  else
    EXPECT_EQ(error, place + message);
  EXPECT_EQ(Listing(dir.path()), before) << "nothing created";
}

void MakeFifo(const std::filesystem::path& dir) {
  // Opening a FIFO to read normally blocks until a writer comes, so a reader that opened it before
  // looking at its type would hang this test.
  ASSERT_EQ(::mkfifo((dir / "fifo.hex").c_str(), 0600), 0);
}

void MakeHugeDump(const std::filesystem::path& dir) {
  // 100,000 blanks are above the limit of 65,536 bytes, so the size is refused before the content
  // matters.
  std::ofstream(dir / "huge.hex") << std::string(100'000, ' ');
}

void MakeDump(const std::filesystem::path& dir) {
  // A good dump, so that the case's own mistake is the one reported.
  WriteHexDump(dir / "dump.hex", CornerCaseDump("modern"));
}

void LinkToBench(const std::filesystem::path& dir) {
  // The relative target is resolved from the link's own folder, so the link leads to the bench
  // under another name and comparing path strings would miss it.
  std::filesystem::create_symlink("bench.toml", dir / "link.img");
}

void LinkToAStateNotYetThere(const std::filesystem::path& dir) {
  // The link dangles, since a.img.state does not exist. The clash has to be found from where the
  // link points, not by comparing two existing files.
  std::filesystem::create_symlink("a.img.state", dir / "m.img");
}

const std::string kSecond = "[[drive]]\ndevice = 2\n";  // two lines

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
                 "'features' takes smart, security, hpa, aam, lba48"},
        BadBench{"unknown error name", kDrive + "[[drive.defect]]\nlba = 1\nerror = [\"crc\"]\n", 5,
                 "'error' takes unc, idnf, amnf, t0nf, abrt, bbk"},
        BadBench{"out of range", "[[drive]]\ndevice = 11\n", 2,
                 "'device' must be from 1 to 10, not 11"},
        BadBench{"zero heads", kDrive + "heads = 0\n", 3, "'heads' must be from 1 to 255, not 0"},
        BadBench{"capacity above 48 bits", kDrive + "capacity = 281474976710656\n", 3,
                 "'capacity' must be from 0 to 281474976710655, not 281474976710656"},
        BadBench{"channel index", "[[channel]]\nindex = 5\n", 2,
                 "'index' must be from 0 to 4, not 5"},
        BadBench{"two drives on one device", kDrive + "media = \"a.img\"\n" + kDrive, 5,
                 "device 1 is already taken by the drive at line 1"},
        BadBench{"two drives on one image",
                 kDrive + "media = \"a.img\"\n[[drive]]\ndevice = 2\nmedia = \"a.img\"\n", 6,
                 "the media 'DIR/a.img' is the media of the drive at line 1"},
        BadBench{"media is the bench file", kDrive + "media = \"bench.toml\"\n", 3,
                 "the media 'DIR/bench.toml' is the bench file itself"},
        BadBench{"media links to the bench file", kDrive + "media = \"link.img\"\n", 3,
                 "the media 'DIR/link.img' is the bench file itself", LinkToBench},
        BadBench{"media is another drive's state file",
                 kDrive + "media = \"a.img\"\n" + kSecond + "media = \"a.img.state\"\n", 6,
                 "the media 'DIR/a.img.state' is the state file of the drive at line 1"},
        BadBench{"media links to a state file not yet written",
                 kDrive + "media = \"a.img\"\n" + kSecond + "media = \"m.img\"\n", 6,
                 "the media 'DIR/m.img' is the state file of the drive at line 1",
                 LinkToAStateNotYetThere},
        BadBench{"media is the identify file",
                 kDrive + "identify = \"dump.hex\"\nmedia = \"dump.hex\"\n", 4,
                 "the media 'DIR/dump.hex' is the identify file of the drive at line 1", MakeDump},
        BadBench{"state file is another drive's identify file",
                 kDrive + "identify = \"dump.state\"\n" + kSecond + "media = \"dump\"\n", 6,
                 "the state file 'DIR/dump.state' is the identify file of the drive at line 1",
                 [](const std::filesystem::path& dir) {
                   // The state file's name is the media name plus ".state", so media "dump" claims
                   // the very file that the first drive reads its identify data from.
                   WriteHexDump(dir / "dump.state", CornerCaseDump("modern"));
                 }},
        BadBench{"a rate that overflows the timing", kDrive + "mb_per_s = [1e-300, 1e-300]\n", 3,
                 "'mb_per_s' needs 0.1 <= inner <= outer <= 2000"},
        BadBench{"a rate that is no number", kDrive + "mb_per_s = [nan, 40]\n", 3,
                 "'mb_per_s' needs 0.1 <= inner <= outer <= 2000"},
        BadBench{"identify file is a device", kDrive + "identify = \"/dev/zero\"\n", 3,
                 "identify file '/dev/zero' is not a regular file"},
        BadBench{"identify file is a FIFO", kDrive + "identify = \"fifo.hex\"\n", 3,
                 "identify file 'DIR/fifo.hex' is not a regular file", MakeFifo},
        BadBench{"identify file is huge", kDrive + "identify = \"huge.hex\"\n", 3,
                 "identify file 'DIR/huge.hex' is larger than 65536 bytes", MakeHugeDump},
        BadBench{"one channel twice",
                 "[[channel]]\nindex = 2\n[[channel]]\nfloating = 0\nindex = 2\n", 5,
                 "channel 2 is already given at line 1"},
        BadBench{"model in characters", kDrive + "model = \"ЖЁСТКИЙ ДИСК\"\n", 3,
                 "'model' takes printable ASCII characters only"},
        BadBench{"model too long", kDrive + "model = \"" + std::string(41, 'M') + "\"\n", 3,
                 "'model' is longer than 40 characters"},
        BadBench{"aam level below the quiet end", kDrive + "rpm = 5400\naam_level = 5\n", 4,
                 "'aam_level' must be 0 (off) or from 128 to 254"},
        BadBench{"hpa beyond the drive", kDrive + "capacity = 1000\nrpm = 5400\nhpa = 2000\n", 5,
                 "'hpa' lies beyond the drive's 1000 sectors"},
        BadBench{"password on a dump without security",
                 kDrive + "identify = \"dump.hex\"\nfeatures = [\"smart\"]\npassword = \"x\"\n", 5,
                 "'password' needs the \"security\" feature", MakeDump},
        BadBench{"overlapping defects",
                 kDrive + "[[drive.defect]]\nlba = 10\ncount = 5\n[[drive.defect]]\nlba = 12\n", 6,
                 "the defect overlaps the one at line 3"},
        BadBench{"defect beyond the drive",
                 kDrive + "capacity = 1000\n[[drive.defect]]\nlba = 999\ncount = 2\n", 4,
                 "the defect lies beyond the drive's 1000 sectors"},
        BadBench{"missing identify file", kDrive + "identify = \"nowhere.hex\"\n", 3,
                 "identify file 'DIR/nowhere.hex' does not exist"},
        BadBench{"identify file of neither form", kDrive + "identify = \"bench.toml\"\n", 3,
                 "identify file 'DIR/bench.toml' is neither 512 bytes nor 256 hex words"},
        BadBench{"hpa on a CHS drive", kDrive + "capacity = 0\nhpa = 100\n", 4,
                 "'hpa' needs an LBA drive with the \"hpa\" feature"},
        BadBench{"password without security", kDrive + "features = []\npassword = \"x\"\n", 4,
                 "'password' needs the \"security\" feature"},
        BadBench{"syntax error", kDrive + "model = \"open\n", 3, ""}),
    [](const auto& c) { return vorn::test::TestName(c.param.what); });

TEST(BenchFile, BuiltInBenchHoldsTheDrivesThatShowWhatVornDoes) {
  BenchDescription b;
  std::string error;
  ASSERT_TRUE(LoadDefaultBench(b, error)) << error;
  // ASSERT rather than EXPECT, because the drives are indexed below and a shorter list would be
  // read past its end.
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
    // Counts only defects that report an error; one that is merely slow has nothing to repair.
    unrepairable |= e.error && !e.repairable;
  }
  // The error register bits are BBK 80h, UNC 40h, IDNF 10h, ABRT 04h, TK0NF 02h and AMNF 01h,
  // together D7h. Equality also shows that no other bit is used.
  EXPECT_EQ(kinds, 0xD7);  // UNC, IDNF, AMNF, TK0NF, ABRT, BBK
  EXPECT_TRUE(slow && busy && flaky && unrepairable);
  // A capacity of zero makes this the CHS drive, addressed by its geometry alone.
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
  // Selects the drive through the device register at base + 6, sends IDENTIFY DEVICE (ECh) to base
  // + 7 and reads the 256 words from the data port. The virtual clock moves on 10 ms in place of
  // polling the status for the end of BSY.
  auto identify = [&](uint16_t base, uint8_t dev) {
    bus->Out8(static_cast<uint16_t>(base + 6), dev);
    bus->Out8(static_cast<uint16_t>(base + 7), 0xEC);
    clock.AdvanceUs(10'000);
    std::vector<uint16_t> w(256);
    for (auto& x : w) x = bus->In16(base);
    return w;
  };
  const auto d1 = identify(0x1F0, 0x00);
  // Words 60 and 61 hold the LBA sector count, low word first: 1192 * 65536 + 46448 = 78165360.
  EXPECT_EQ(d1[60] | d1[61] << 16, 78165360);
  // Bit 9 of word 49 says that the drive supports LBA; the CHS drive on the second channel must
  // have it clear.
  EXPECT_TRUE(d1[49] & 0x0200);
  // Bit 4 of the device register selects the slave, which this channel does not have.
  bus->Out8(0x1F6, 0xB0);
  EXPECT_EQ(bus->In8(0x1F7), 0x00);  // absent slave
  const auto d3 = identify(0x170, 0x00);
  EXPECT_FALSE(d3[49] & 0x0200);
  const auto d5 = identify(0x9400, 0x00);
  // The drive reports its host protected area limit as its size, the same 15000000 that the
  // description gives as hpa.
  EXPECT_EQ(d5[60] | d5[61] << 16, 15000000);
  // Bits 0 to 2 of word 128 stand for security supported, enabled and locked.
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
  // LoadBenchFile resolves media against the folder of the bench file, while the built-in bench
  // keeps them relative. The same folder is put in front here, or the comparison of the whole
  // benches would fail on the paths alone.
  for (auto& d : built_in.drives) d.media = dir / d.media;  // relative to the file's folder
  EXPECT_EQ(printed, built_in);
}

TEST(BenchFile, BenchFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  // No writer ever opens this FIFO, so a plain blocking open for reading would never return.
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "fifo.toml").string(), "is not a regular file"},
      {dir.path().string(), "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {(dir / "absent.toml").string(), "does not exist"},
  };
  for (const auto& [file, why] : cases) {
    BenchDescription b;
    std::string error;
    EXPECT_FALSE(LoadBenchFile(file, b, error));
    // There is no line number in this message, unlike the mistakes inside a bench, because the
    // file is refused before a line of it is read.
    EXPECT_EQ(error, file + ": the bench file " + why);
  }
}

// The program itself: one line on stderr, exit status 2, and the bench's folder as it was.
TEST(BenchFile, ProgramRefusesABadBenchWithStatusTwoAndTouchesNothing) {
  // A case with a state writes it as the state file of d.img. Its message stays empty because the
  // error then names that file and not the bench.
  const struct {
    std::string bench, state;
    std::string message;  // after "vorn: FILE"
  } cases[] = {
      {kDrive + "mb_per_s = [1e-300, 1e-300]\n", "",
       ":3: 'mb_per_s' needs 0.1 <= inner <= outer <= 2000"},
      {kDrive + "identify = \"/dev/zero\"\n", "",
       ":3: identify file '/dev/zero' is not a regular file"},
      {kDrive + "media = \"d.img\"\n", "vorn-sim-state 1\naam 5\nend\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bench);
    // The program's output goes to a second folder; redirected into the first, it would itself
    // change the listing that is compared at the end.
    TempDir dir, out;
    const auto bench = dir / "bench.toml";
    std::ofstream(bench) << c.bench;
    if (!c.state.empty()) std::ofstream(dir / "d.img.state") << c.state;
    const auto before = Listing(dir.path());
    const std::string command = std::string(VORN_BINARY) + " --bench " + bench.string() +
                                " --trace " + (dir / "trace.txt").string() + " </dev/null >" +
                                (out / "stdout").string() + " 2>" + (out / "stderr").string();
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit, so a crash has to stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The damaged state file is reported with its own line: "aam 5" is the second line of its
    // text, below the level of 128 where the valid range starts.
    const std::string expected =
        c.state.empty() ? "vorn: " + bench.string() + c.message
                        : "vorn: " + (dir / "d.img.state").string() +
                              ":2: the drive state file is damaged: 'aam' must be 0 (off) or a "
                              "level from 128 to 254 (remove it to start afresh)";
    // Comparing the whole of stderr, with its one newline at the end, rules out any further output
    // there.
    EXPECT_EQ(test::ReadFile(out / "stderr"), expected + "\n") << "one line";
    EXPECT_EQ(Listing(dir.path()), before);
  }
}

}  // namespace
}  // namespace vorn::sim::testing
