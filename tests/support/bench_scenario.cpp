// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/bench_scenario.h"

#include <gtest/gtest.h>

#include <array>

#include "device/config_file.h"
#include "sim/bench.h"
#include "sim/sim_drive.h"

namespace vorn::test {
namespace {

// Puts a shell on a simulated bench, drives it with typed keys, and reads back the screen, the
// recorded port writes and the drive's media. Load builds the bench and hangs it behind the
// scripted bus, StartOn starts the shell on one device, and Run types a command and notes where
// the trace stood. Issued reads the trace from that mark, while Commands takes the whole log. The
// row readers look at the screen as the last command left it.
constexpr uint16_t kCommandPort = 0x1F7;
constexpr int kFirstRow = 3, kLastRow = 24;  // the command area

}  // namespace

void ForwardingBus::Out8(uint16_t port, uint8_t value) {
  target->Out8(port, value);
  // An empty std::function throws when called, so a test that sets no callback must be let through
  // here.
  if (port == kCommandPort && on_command) on_command(value);
}

std::string DeviceOne(std::string_view drive_keys, std::string_view tail) {
  return "[[drive]]\ndevice = 1\nmedia = \"drive1.img\"\n" + std::string(drive_keys) + "\n" +
         std::string(tail);
}

BenchScenario::BenchScenario(std::string_view bench_toml, const std::filesystem::path& media_dir,
                             const Adjust& adjust) {
  // The target starts as null and every access goes through it, so it is set before anything can
  // touch a port.
  forward.target = &script;
  Load(bench_toml, media_dir, adjust);
}

void BenchScenario::Load(std::string_view bench_toml, const std::filesystem::path& media_dir,
                         const Adjust& adjust) {
  // The scripted bus lets go of the old bench before reset destroys it; otherwise it would keep a
  // dangling pointer.
  script.SetInner(&h.floating);
  sim.reset();
  sim::BenchDescription desc;
  std::string error;
  const bool parsed = bench_toml.empty()
                          ? sim::LoadDefaultBench(desc, error)
                          : sim::ParseBench(bench_toml, "test bench", h.dir.path(), desc, error);
  // ADD_FAILURE records the failure without returning, so the steps below still run after a bad
  // parse.
  if (!parsed) ADD_FAILURE() << error;
  // Only the file name of a media path survives: "a/b/drive1.img" becomes drive1.img in the chosen
  // folder.
  for (sim::DriveDescription& drive : desc.drives)
    drive.media = (media_dir.empty() ? h.dir.path() : media_dir) / drive.media.filename();
  // Runs after the media paths are settled and before the bus is built, so a change made here
  // reaches the drives.
  if (adjust) adjust(desc);
  sim = sim::BuildSimBus(desc, h.clock, error);
  if (!sim) ADD_FAILURE() << error;
  // A failed build leaves the floating bus as the inner one, never a null pointer.
  script.SetInner(sim ? static_cast<PortBus*>(sim.get()) : &h.floating);
}

void BenchScenario::StartOn(int device) {
  h.startup_device = std::nullopt;
  StoreConfigKey(h.v, "#DEVICE", std::to_string(device));
  h.Start();
  h.Run();
  trace.Clear();
}

void BenchScenario::Run(std::string_view command, std::string_view answers,
                        uint64_t answers_after_us) {
  // Issued starts from this length, which leaves out the commands of earlier runs.
  run_start_ = trace.log.size();
  h.Type(command);
  h.Key(kKeyEnter);
  // Answers and late keys share this base. With the clock at 2,000,000 us and the default delay,
  // answers are due at 7,000,000, and a key set 1,000,000 later at 8,000,000.
  const uint64_t at = h.clock.NowUs() + answers_after_us;
  h.Type(answers, at);
  for (const auto& [key, after] : late_keys_) h.Key(key, at + after);
  // Late keys serve one run only; kept, they would be typed again in the next.
  late_keys_.clear();
  h.Run();
  EXPECT_TRUE(h.keys.Empty()) << "keys left over: the command ended before its answers";
}

std::string BenchScenario::Rows(int first, int last) const {
  std::string text;
  for (int row = first; row <= last; ++row) text += h.Row(row) + "\n";
  return text;
}

namespace {

// The last row of the command area that starts with `first`, or 0.
int LastRowStarting(const ShellHarness& h, std::string_view first) {
  // Later matches overwrite earlier ones, so older output higher up is passed over. Row 0 lies
  // outside the searched rows 3 to 24 and can stand for no match.
  int at = 0;
  for (int row = kFirstRow; row <= kLastRow; ++row)
    if (h.Row(row).starts_with(first)) at = row;
  return at;
}

}  // namespace

std::string BenchScenario::RowsFrom(std::string_view first) const {
  const int from = LastRowStarting(h, first);
  // A miss comes back as text, so a failed comparison shows which row was looked for.
  if (from == 0) return "no row starts with \"" + std::string(first) + "\"";
  int last = kLastRow;
  while (last > from && h.Row(last).empty()) --last;
  return Rows(from, last);
}

std::string BenchScenario::LastRows(int n) const {
  // Searches upwards for a row that is exactly the prompt; a prompt with a command typed after it
  // does not match. With none found the search ends at row 3.
  int prompt = kLastRow;
  while (prompt > kFirstRow && h.Row(prompt) != "VORN>") --prompt;
  // With the prompt on row 10 and n = 3, this gives rows 8 to 10.
  return Rows(prompt - n + 1, prompt);
}

std::string BenchScenario::Colours(std::string_view first) const {
  const int at = LastRowStarting(h, first);
  // Trailing blanks are cut by character, whatever their colour, so the result ends at the last
  // visible one.
  int length = at ? TextConsole::kColumns : 0;
  while (length > 0 && h.console.GetCell(length, at).ch == ' ') --length;
  return at ? h.Colours(at, length) : "";
}

std::vector<uint8_t> BenchScenario::Commands(uint16_t port) const {
  std::vector<uint8_t> commands;
  for (const auto& [p, value] : trace.Writes())
    if (p == port) commands.push_back(static_cast<uint8_t>(value));
  return commands;
}

std::vector<IssuedCommand> BenchScenario::Issued(uint8_t opcode) const {
  std::vector<IssuedCommand> issued;
  // Carried from one command to the next: a register that is not written again keeps its earlier
  // value.
  IssuedCommand regs;
  std::array<bool, 8> written{};  // since the last command, per register
  // The register's value, and the one before it as its high-order byte when it was written
  // twice for this command.
  auto put = [&](uint16_t port, uint8_t& value, uint8_t* high, uint8_t v) {
    // Ports 0x1F2 to 0x1F5 give indexes 2 to 5. Writing 0x01 and then 0x00 to the count leaves
    // count_hob = 1 and count = 0; a single write sets the high byte to 0.
    bool& twice = written[port - 0x1F0];
    if (high) *high = twice ? value : 0;
    twice = true;
    value = v;
  };
  // Clearing the trace after a run can leave the mark beyond the end of the log; the whole log is
  // read then.
  const size_t from = run_start_ <= trace.log.size() ? run_start_ : 0;
  for (size_t i = from; i < trace.log.size(); ++i) {
    const RecordingBus::Access& a = trace.log[i];
    if (a.kind != RecordingBus::Kind::Out8) continue;
    const auto value = static_cast<uint8_t>(a.value);
    switch (a.port) {
      case 0x1F2:
        put(a.port, regs.count, &regs.count_hob, value);
        break;
      case 0x1F3:
        put(a.port, regs.sector, &regs.sector_hob, value);
        break;
      case 0x1F4:
        put(a.port, regs.cyl_low, &regs.cyl_low_hob, value);
        break;
      case 0x1F5:
        put(a.port, regs.cyl_high, &regs.cyl_high_hob, value);
        break;
      case 0x1F6:
        regs.head = value;
        break;
      case 0x3F6:
        regs.control = value;
        break;
      case kCommandPort:
        regs.command = value;
        if (value == opcode) issued.push_back(regs);
        // These resets follow every command, whatever its opcode, so that the next command's first
        // write is not taken for a second one.
        regs.control = -1;
        written = {};
        break;
      default:
        break;
    }
  }
  return issued;
}

std::vector<uint8_t> BenchScenario::ReadMedia(uint64_t lba, uint32_t count) {
  std::vector<uint8_t> bytes;
  std::array<uint16_t, 256> words{};
  for (uint64_t s = lba; s < lba + count; ++s) {
    drive().media.Read(s, words);
    // Each word gives its low byte first: 0x4142 becomes 0x42, 0x41.
    for (uint16_t w : words) {
      bytes.push_back(static_cast<uint8_t>(w));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return bytes;
}

void BenchScenario::WriteMedia(uint64_t lba, const std::vector<uint8_t>& bytes) {
  std::array<uint16_t, 256> words{};
  for (size_t at = 0; at < bytes.size(); at += 512, ++lba) {
    // The bytes are ORed in below, so old bits must go. It also pads a short last sector: 600
    // bytes fill one sector and 88 bytes of the next, the rest being zero.
    words.fill(0);
    for (size_t i = 0; i < 512 && at + i < bytes.size(); ++i)
      words[i / 2] |= static_cast<uint16_t>(bytes[at + i] << (i % 2 ? 8 : 0));
    // A failed write ends this function at that sector, but the caller carries on.
    ASSERT_TRUE(drive().media.Write(lba, words));
  }
}

void BenchScenario::FillWithPattern(uint64_t lba, uint32_t count) {
  WriteMedia(lba, Pattern(lba, count));
}

std::vector<uint8_t> Pattern(uint64_t lba, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint64_t s = lba; s < lba + count; ++s) {
    // For sector 7 the text is 10 characters long, so 52 copies make 520, cut to 512 below.
    std::string text;
    while (text.size() < 512) text += "<sector " + std::to_string(s) + ">";
    bytes.insert(bytes.end(), text.begin(), text.begin() + 512);
  }
  return bytes;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace vorn::test
