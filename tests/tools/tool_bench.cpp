/*
 * Builds a one-drive bench from TOML text, types commands at a shell running on it, and reads the
 * outcome back from the screen, the recorded port writes and the media. Port accesses go from the
 * shell through the recording bus and the forwarder to the simulated drive, so the forwarder needs
 * its target before the shell starts. Run clears the recording first, which limits Issued to the
 * latest command line. Media helpers go straight to the drive model and leave no trace entries.
 */
#include "tools/tool_bench.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <sstream>

#include "device/config_file.h"
#include "sim/bench.h"
#include "sim/sim_drive.h"

namespace vorn::test {
namespace {

// Identification and initialisation of the bench's drives take well under this.
constexpr uint64_t kAfterIdentifyUs = 5'000'000;
constexpr uint16_t kCommandPort = 0x1F7;

}  // namespace

void BenchBus::Out8(uint16_t port, uint8_t value) {
  target->Out8(port, value);
  if (port == kCommandPort && on_command) on_command(value);
}

// `drive_keys` lands inside the [[drive]] table opened here, while `tail` follows it and so has to
// open tables of its own.
ToolBench::ToolBench(std::string_view drive_keys, std::string_view tail) {
  const std::string toml = "[[drive]]\ndevice = 1\nmedia = \"drive1.img\"\n" +
                           std::string(drive_keys) + "\n" + std::string(tail);
  sim::BenchDescription desc;
  std::string error;
  if (!sim::ParseBench(toml, "tool bench", h.dir.path(), desc, error)) ADD_FAILURE() << error;
  sim_ = sim::BuildSimBus(desc, h.clock, error);
  if (!sim_) ADD_FAILURE() << error;
  // The floating bus stands in when the bench could not be built, so that starting the shell has a
  // target and the recorded failure gets reported.
  forward.target = sim_ ? static_cast<PortBus*>(sim_.get()) : &h.floating;
  h.Start();
  h.Run();
}

void ToolBench::Run(std::string_view command, std::string_view answers) {
  trace.Clear();
  h.Type(command);
  h.Key(kEnter);
  const uint64_t at = h.clock.NowUs() + kAfterIdentifyUs;
  h.Type(answers, at);
  // Late keys count from the moment the answers fall due, not from the command, and serve one Run
  // only.
  for (const auto& [key, after] : late_keys_) h.Key(key, at + after);
  late_keys_.clear();
  h.Run();
  EXPECT_TRUE(h.keys.Empty()) << "keys left over: the command ended before its answers";
}

std::string ToolBench::RowsFrom(std::string_view first) const {
  int from = 0;
  // The last match wins, so output of earlier runs still on the screen is passed over.
  for (int row = 3; row <= 24; ++row)
    if (h.Row(row).starts_with(first)) from = row;
  if (from == 0) return "no row starts with \"" + std::string(first) + "\"";
  int last = 24;
  while (last > from && h.Row(last).empty()) --last;
  std::string text;
  for (int row = from; row <= last; ++row) text += h.Row(row) + "\n";
  return text;
}

std::string ToolBench::Colours(std::string_view first) const {
  int at = 0;
  for (int row = 3; row <= 24; ++row)
    if (h.Row(row).starts_with(first)) at = row;
  int length = at ? TextConsole::kColumns : 0;
  while (length > 0 && h.console.GetCell(length, at).ch == ' ') --length;
  std::string colours;
  // The low four bits of the attribute are the text colour; the background is dropped.
  for (int column = 1; column <= length; ++column)
    colours += "0123456789ABCDEF"[h.Attr(column, at) & 0x0F];
  return colours;
}

std::vector<IssuedCommand> ToolBench::Issued(uint8_t opcode) const {
  std::vector<IssuedCommand> issued;
  IssuedCommand regs;
  std::array<bool, 8> written{};  // since the last command, per register
  // The register's value, and the one before it as its high-order byte when it was written
  // twice for this command.
  auto put = [&](uint16_t port, uint8_t& value, uint8_t* high, uint8_t v) {
    bool& twice = written[port - 0x1F0];
    // A first write clears the high-order byte, so none is left from an earlier command. Sector
    // written as 10h and then 00h gives `sector_hob` 10h and `sector` 00h.
    if (high) *high = twice ? value : 0;
    twice = true;
    value = v;
  };
  for (const RecordingBus::Access& a : trace.log) {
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
        // The other registers keep their values into the next command, as on a real drive; only
        // `control` and the write marks start afresh, whatever the opcode.
        regs.control = -1;
        written = {};
        break;
      default:
        break;
    }
  }
  return issued;
}

std::vector<uint8_t> ToolBench::ReadMedia(uint64_t lba, uint32_t count) {
  std::vector<uint8_t> bytes;
  std::array<uint16_t, 256> words{};
  for (uint64_t s = lba; s < lba + count; ++s) {
    drive().media.Read(s, words);
    for (uint16_t w : words) {
      // Low byte first: word 1234h gives 34h, 12h.
      bytes.push_back(static_cast<uint8_t>(w));
      bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
  }
  return bytes;
}

void ToolBench::WriteMedia(uint64_t lba, const std::vector<uint8_t>& bytes) {
  std::array<uint16_t, 256> words{};
  for (size_t at = 0; at < bytes.size(); at += 512, ++lba) {
    // Bytes are ORed in below, so the words must start at zero; this also pads a short last sector
    // with zeros.
    words.fill(0);
    for (size_t i = 0; i < 512 && at + i < bytes.size(); ++i)
      words[i / 2] |= static_cast<uint16_t>(bytes[at + i] << (i % 2 ? 8 : 0));
    ASSERT_TRUE(drive().media.Write(lba, words));
  }
}

std::vector<uint8_t> ToolBench::Pattern(uint64_t lba, uint32_t count) {
  std::vector<uint8_t> bytes;
  for (uint64_t s = lba; s < lba + count; ++s) {
    std::string text;
    while (text.size() < 512) text += "<sector " + std::to_string(s) + ">";
    // The text may overshoot and is cut: sector 7 repeats its 10 characters 52 times, and 512 of
    // the 520 are kept.
    bytes.insert(bytes.end(), text.begin(), text.begin() + 512);
  }
  return bytes;
}

std::string Bytes(const std::vector<uint8_t>& bytes) {
  // The length comes from the range, so zero bytes do not end the string.
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

}  // namespace vorn::test
