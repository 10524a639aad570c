// SPDX-License-Identifier: GPL-2.0-or-later
// The bench reader under a few thousand mutants of the built-in bench and of the tests'
// benches, from a fixed seed: each is accepted (and its drives then answer a round of
// commands) or refused with one "FILE:LINE: what" line, and nothing is created on disk. Run
// in the sanitizer build, it also shows that no mutant reaches undefined behaviour.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "platform/bus_factory.h"
#include "sim/identify_dumps.h"
#include "sim/sim_drive.h"
#include "support/files.h"
#include "support/register_driver.h"

namespace vorn::sim::testing {
namespace {

// VORN_BENCH_FUZZ_MUTANTS and VORN_BENCH_FUZZ_SEED run a longer campaign.
int FromEnv(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}
const int kRandomMutants = FromEnv("VORN_BENCH_FUZZ_MUTANTS", 1500);
const auto kSeed = static_cast<uint32_t>(FromEnv("VORN_BENCH_FUZZ_SEED", 20240614));

std::vector<std::string> Seeds() {
  return {
      PrintDefaultBench(),
      OneDrive("features = [\"smart\", \"hpa\"]\nhpa = 900000\naam_level = 128",
               "[[drive.defect]]\nlba = 5000\ncount = 3\nerror = [\"unc\", \"bbk\"]\nflaky = 2\n"
               "[[drive.defect]]\nlba = 9000\ndelay_ms = 40\n[[drive.defect]]\nlba = 9100\n"
               "busy_ms = 1200\n"),
      "[[drive]]\ndevice = 3\nidentify = \"dump.hex\"\nmedia = \"dump.img\"\npassword = \"pw\"\n"
      "capacity = 1500000\nheads = 15\nrpm = 15000\nmb_per_s = [2000, 0.1]\n"
      "[[drive]]\ndevice = 4\ncapacity = 0\ncylinders = 989\nheads = 12\nsectors = 35\n"
      "features = []\nspinup_ms = 0\nreset_ms = 0\nseek_track_us = 0\nseek_full_us = 0\n"
      "jitter_us = 1000000\nseed = 0\nerror_data = false\ntrack0_found = false\n"
      "[[channel]]\nindex = 0\nfloating = 0x00\n[[channel]]\nindex = 4\n",
  };
}

// Numbers at the reader's edges, and pieces of TOML that reach its other corners.
const std::vector<std::string> kNumbers = {"0",
                                           "-1",
                                           "1",
                                           "127",
                                           "128",
                                           "254",
                                           "255",
                                           "256",
                                           "3599",
                                           "15001",
                                           "65535",
                                           "65536",
                                           "268435455",
                                           "268435456",
                                           "4294967295",
                                           "4294967296",
                                           "9223372036854775807",
                                           "-9223372036854775808",
                                           "1e-300",
                                           "5e-324",
                                           "1e308",
                                           "nan",
                                           "inf",
                                           "-inf",
                                           "0.05",
                                           "0.1",
                                           "2000",
                                           "2000.5",
                                           "0x0FFFFFFF",
                                           "1.5"};
const std::vector<std::string> kTokens = {
    "true",
    "\"\"",
    "\"/dev/zero\"",
    "\"bench.toml\"",
    "\"dump.hex\"",
    "\"dump.img.state\"",
    "\"a\\u0000b\"",
    "\"ЖЁСТКИЙ\"",
    "[]",
    "[1, 2, 3]",
    "[\"unc\"]",
    "{}",
    "\n[[drive]]\n",
    "\n[[drive.defect]]\n",
    "\n[[channel]]\n",
    "\n[drive]\n",
    "=",
    "[",
    "]",
    "\"",
    "\n",
    "#",
};

std::string Pick(std::mt19937& rng, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// A number of any size, an integer or not, as TOML writes it.
std::string AnyNumber(std::mt19937& rng) {
  const int bits = std::uniform_int_distribution<int>(0, 40)(rng);
  const auto n = std::uniform_int_distribution<int64_t>(0, (int64_t{1} << bits) - 1)(rng);
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      return std::to_string(-n);
    case 1:
      return std::to_string(n) + "." + std::to_string(n % 10);
    default:
      return std::to_string(n);
  }
}

// Another value for a key: mostly one number in it changed (an element of a list, say),
// sometimes something else altogether.
std::vector<std::smatch> NumbersIn(const std::string& value) {
  static const std::regex kNumber(R"([-+]?(0x[0-9A-Fa-f]+|[0-9][0-9._eE+-]*|nan|inf))");
  std::vector<std::smatch> numbers;
  for (std::sregex_iterator i(value.begin(), value.end(), kNumber), end; i != end; ++i)
    numbers.push_back(*i);
  return numbers;
}

std::string OtherValue(std::mt19937& rng, const std::string& value) {
  const std::vector<std::smatch> numbers = NumbersIn(value);
  if (numbers.empty() || rng() % 4 == 0)
    return rng() % 2 ? AnyNumber(rng) : Pick(rng, rng() % 2 ? kNumbers : kTokens);
  const std::smatch& m = numbers[std::uniform_int_distribution<size_t>(0, numbers.size() - 1)(rng)];
  const auto at = static_cast<size_t>(m.position(0));
  return value.substr(0, at) + (rng() % 2 ? Pick(rng, kNumbers) : AnyNumber(rng)) +
         value.substr(at + static_cast<size_t>(m.length(0)));
}

size_t Position(std::mt19937& rng, const std::string& text) {
  return std::uniform_int_distribution<size_t>(0, text.size())(rng);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One mutation: a value replaced, a line dropped, doubled or moved, a byte changed, a token
// put anywhere, or a piece cut out.
void Mutate(std::mt19937& rng, std::string& text) {
  auto lines = Lines(text);
  const auto any_line = [&] {
    return std::uniform_int_distribution<size_t>(0, lines.size() - 1)(rng);
  };
  // Most mutations give a key another value, so that most mutants get past the TOML syntax.
  switch (std::max(0, std::uniform_int_distribution<int>(-5, 6)(rng))) {
    case 0: {
      std::vector<size_t> keyed;  // the lines that give a key a value
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(" = ") != std::string::npos) keyed.push_back(i);
      if (keyed.empty()) break;
      std::string& line =
          lines[keyed[std::uniform_int_distribution<size_t>(0, keyed.size() - 1)(rng)]];
      const size_t eq = line.find(" = ") + 3;
      line = line.substr(0, eq) + OtherValue(rng, line.substr(eq));
      text = Join(lines);
      break;
    }
    case 1:
      if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(any_line()));
      text = Join(lines);
      break;
    case 2:
      if (!lines.empty())
        lines.insert(lines.begin() + static_cast<long>(any_line()), lines[any_line()]);
      text = Join(lines);
      break;
    case 3:
      if (lines.size() > 1) std::swap(lines[any_line()], lines[any_line()]);
      text = Join(lines);
      break;
    case 4:
      if (!text.empty())
        text[std::min(Position(rng, text), text.size() - 1)] =
            static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
      break;
    case 5:
      text.insert(Position(rng, text), Pick(rng, rng() % 2 ? kNumbers : kTokens));
      break;
    default: {
      const size_t at = Position(rng, text);
      text.erase(at, std::uniform_int_distribution<size_t>(1, 40)(rng));
      break;
    }
  }
}

// Every number of every key (each element of a list too) set to each edge value in turn.
std::vector<std::string> EdgeMutants(const std::string& seed) {
  std::vector<std::string> mutants;
  const auto lines = Lines(seed);
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t eq = lines[i].find(" = ");
    if (eq == std::string::npos) continue;
    const std::string value = lines[i].substr(eq + 3);
    const std::vector<std::smatch> numbers = NumbersIn(value);
    // Each number alone, then (in a list) all of them at once: `one` past the last.
    const size_t variants = numbers.size() > 1 ? numbers.size() + 1 : numbers.size();
    for (size_t one = 0; one < variants; ++one) {
      for (const std::string& edge : kNumbers) {
        std::string changed = value;
        for (size_t k = numbers.size(); k-- > 0;) {
          if (one < numbers.size() && k != one) continue;
          const auto at = static_cast<size_t>(numbers[k].position(0));
          changed.replace(at, static_cast<size_t>(numbers[k].length(0)), edge);
        }
        auto mutant = lines;
        mutant[i] = lines[i].substr(0, eq + 3) + changed;
        mutants.push_back(Join(mutant));
      }
    }
  }
  return mutants;
}

// Waits exactly as long as the drive stays busy (virtual time jumps to the end of BSY).
void Settle(VirtualClock& clock, SimDrive& d) {
  for (int i = 0; i < 100'000; ++i) {
    const uint64_t until = d.BusyUntil(clock.NowUs());
    if (!until) return;
    ASSERT_NE(until, kForever);
    clock.AdvanceToUs(until);
  }
  FAIL() << "the drive never settles";
}

void Command(SimBus& bus, VirtualClock& clock, SimDrive& d, uint16_t base, const TaskFile& tf,
             uint8_t command) {
  const uint8_t regs[] = {tf.features, tf.count, tf.sector, tf.cyl_lo, tf.cyl_hi, tf.dev_head};
  for (int i = 0; i < 6; ++i) bus.Out8(static_cast<uint16_t>(base + 1 + i), regs[i]);
  bus.Out8(static_cast<uint16_t>(base + 7), command);
  Settle(clock, d);
  for (int sector = 0; sector < 256 && (bus.In8(static_cast<uint16_t>(base + 7)) & kDrq);
       ++sector) {
    for (int w = 0; w < 256; ++w) bus.In16(base);
    Settle(clock, d);
  }
}

// A round of the commands that read or time the media; none writes, so nothing is created.
void Exercise(SimBus& bus, VirtualClock& clock) {
  static constexpr uint16_t kBases[] = {0x1F0, 0x170, 0x9400, 0xA000, 0x9C00};
  for (int device = 1; device <= 10; ++device) {
    SimDrive* d = bus.Drive(device);
    if (!d) continue;
    const uint16_t base = kBases[(device - 1) / 2];
    const auto dev = static_cast<uint8_t>(device % 2 ? 0x00 : 0x10);
    const auto lba = [&](uint32_t at, uint8_t count) {
      return TaskFile{0,
                      count,
                      static_cast<uint8_t>(at),
                      static_cast<uint8_t>(at >> 8),
                      static_cast<uint8_t>(at >> 16),
                      static_cast<uint8_t>(0xE0 | dev | ((at >> 24) & 0x0F))};
    };
    // The last sector the 28-bit commands reach.
    const auto last = static_cast<uint32_t>(std::min<uint64_t>(d->max_sectors, ata::kLba28Sectors) -
                                            (d->max_sectors ? 1 : 0));
    Command(bus, clock, *d, base, {0, 0, 0, 0, 0, dev}, 0xEC);
    Command(bus, clock, *d, base, lba(0, 0), 0x40);
    Command(bus, clock, *d, base, lba(last, 1), 0x40);
    Command(bus, clock, *d, base, lba(last / 2, 2), 0x20);
    Command(bus, clock, *d, base, lba(last / 3, 0), 0x70);
    Command(bus, clock, *d, base, {0, 1, 1, 0, 0, static_cast<uint8_t>(0xA0 | dev)}, 0x40);
    Command(bus, clock, *d, base, {0, 63, 0, 0, 0, static_cast<uint8_t>(0xAF | dev)}, 0x91);
    Command(bus, clock, *d, base, {0xD0, 0, 0, 0x4F, 0xC2, dev}, 0xB0);
    Command(bus, clock, *d, base, lba(0, 0), 0xF8);
    Command(bus, clock, *d, base, {0, 0, 0, 0, 0, dev}, 0xE0);
    Command(bus, clock, *d, base, lba(last, 1), 0x40);  // spins up again
  }
}

// The program on the same bench: that line on stderr, after "vorn: ", and exit status 2.
void ExpectProgramRefuses(const std::filesystem::path& bench, const std::string& error,
                          const std::filesystem::path& out) {
  const std::string command = std::string(VORN_BINARY) + " --bench " + bench.string() +
                              " </dev/null >/dev/null 2>" + (out / "stderr").string();
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(test::ReadFile(out / "stderr"), "vorn: " + error + "\n");
}

TEST(BenchFuzz, EveryMutantIsAcceptedOrRefusedWithItsLine) {
  TempDir dir, out;
  WriteHexDump(dir / "dump.hex", CornerCaseDump("modern"));
  const auto file = dir / "bench.toml";
  const std::regex refusal(
      "^" + std::regex_replace(file.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
      R"(:[0-9]+: [^\n]+$)");
  const auto seeds = Seeds();
  std::vector<std::string> mutants = EdgeMutants(seeds[1]);
  for (std::string& m : EdgeMutants(seeds[2])) mutants.push_back(std::move(m));
  std::mt19937 rng(kSeed);
  for (int n = 0; n < kRandomMutants; ++n) {
    std::string text = seeds[static_cast<size_t>(n) % seeds.size()];
    for (int k = std::uniform_int_distribution<int>(1, 2)(rng); k > 0; --k) Mutate(rng, text);
    mutants.push_back(std::move(text));
  }
  int accepted = 0, refused = 0;
  for (size_t n = 0; n < mutants.size(); ++n) {
    const std::string& text = mutants[n];
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const auto before = Listing(dir.path());
    Options options;
    options.bench = file.string();
    VirtualClock clock;
    std::string error;
    auto bus = MakeBus(options, clock, error);
    if (bus) {
      ++accepted;
      Exercise(static_cast<SimBus&>(*bus), clock);
    } else {
      ++refused;
      EXPECT_TRUE(std::regex_match(error, refusal)) << error << "\n--- mutant " << n << ":\n"
                                                    << text;
      if (refused % 100 == 1) ExpectProgramRefuses(file, error, out.path());
    }
    bus.reset();  // a run holds its drives' lock files until it ends
    EXPECT_EQ(Listing(dir.path()), before) << "mutant " << n << ":\n" << text;
    if (HasFailure()) break;
  }
  RecordProperty("accepted", accepted);
  RecordProperty("refused", refused);
  // Both outcomes are well represented, or the mutations miss the reader.
  EXPECT_GT(accepted, static_cast<int>(mutants.size() / 10));
  EXPECT_GT(refused, static_cast<int>(mutants.size() / 10));
}

}  // namespace
}  // namespace vorn::sim::testing
