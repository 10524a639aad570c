// SPDX-License-Identifier: GPL-2.0-or-later
// The shell on the default bench under random key streams (command words, numbers, CP866
// letters, extended keys, Esc, Enter, Backspace, Ctrl-C, the refused key) that never hold the
// Y of a confirmation: each stream ends (the terminal gone at its end), no exception leaves the
// system code, and no command that changes the media or the maximum address, or erases the
// drive, ever reaches it. VORN_KEY_FUZZ_STREAMS and VORN_KEY_FUZZ_SEED run a longer campaign.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "shell/shell.h"
#include "support/bench_scenario.h"

namespace vorn::test {
namespace {

// Passes every access on, and remembers each command a drive was sent that only a confirmed
// question may send.
class UnconfirmedWrites : public PortBus {
 public:
  PortBus* inner = nullptr;
  std::vector<std::pair<uint16_t, uint8_t>> found;
  uint8_t In8(uint16_t port) override { return inner->In8(port); }
  uint16_t In16(uint16_t port) override { return inner->In16(port); }
  void Out8(uint16_t port, uint8_t value) override {
    if ((port & 7) == 7 && IsChanging(value)) found.emplace_back(port, value);
    inner->Out8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) override { inner->Out16(port, value); }
  void WaitWhileBusy(uint16_t port, Clock& clock, uint32_t us) override {
    inner->WaitWhileBusy(port, clock, us);
  }

 private:
  static bool IsChanging(uint8_t opcode) {
    switch (opcode) {
      case 0x30:
      case 0x31:
      case 0x34:
      case 0x39:
      case 0x3C:
      case 0x3F:  // writes
      case 0xC5:
      case 0xCA:
      case 0xCB:
      case 0x37:
      case 0xF9:  // SET MAX
      case 0xF4:  // SECURITY ERASE UNIT; PWD and DISPWD ask no confirmation, the drive checks
        return true;
      default:
        return false;
    }
  }
};

int EnvOr(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text ? std::atoi(text) : fallback;
}

const std::vector<std::string> kWords = {
    "scan",       "erase",     "aerase",
    "ff",         "tof",       "copy",
    "c",          "cx",        "hpa",
    "nhpa",       "rhpa",      "pwd",
    "unlock",     "dispwd",    "smart",
    "smart on",   "smart off", "smart data",
    "aam",        "init",      "rx",
    "rpm",        "port",      "stop",
    "id",         "i",         "cls",
    "fdisk",      "help",      "0",
    "1",          "2",         "999",
    "2016",       "$FF",       "-1",
    "4294967295", "a.bin",     "vorn-sim/drive1.img",
    "n",          "N",
};

// One stream as the keys of `s`, and whether it is all there is: then the terminal goes.
void PushStream(std::mt19937& rng, ShellHarness& h, int length) {
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int i = 0; i < length; ++i) {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
        h.Type(kWords[static_cast<size_t>(pick(static_cast<int>(kWords.size())))]);
        break;
      case 3:
        h.Key(kKeyEnter);
        break;
      case 4:
        h.Key(pick(4) ? kKeyEnter : kKeyEsc);
        break;
      case 5:
        h.Key(pick(2) ? kKeyBackspace : 3);
        break;
      case 6:
        h.Key(pick(2) ? kKeyRefused : kKeyCtrlBackspace);
        break;
      case 7: {  // a CP866 letter or sign, or another printable one, but never y or Y
        uint8_t key = static_cast<uint8_t>(pick(2) ? 128 + pick(127) : 32 + pick(95));
        if (key == 'y' || key == 'Y') key = 'x';
        h.Key(key);
        break;
      }
      case 8: {
        static constexpr uint8_t kExtended[] = {kF1,      kF2,   kF3,   kF4,     kF5,     kShiftF3,
                                                kShiftF4, kHome, kUp,   kPgUp,   kLeft,   kRight,
                                                kEnd,     kDown, kPgDn, kInsert, kDelete, kAltX};
        // Alt-X ends the stream early; keep it rare.
        const int n = pick(200) == 0 ? 18 : 17;
        h.Extended(kExtended[pick(n)]);
        break;
      }
      default:
        h.Type(std::to_string(pick(3) ? pick(3000) : static_cast<int>(rng())));
        h.Key(kKeyEnter);
    }
  }
}

TEST(KeyFuzz, NoStreamWithoutAConfirmationChangesADriveOrHangs) {
  const int streams = EnvOr("VORN_KEY_FUZZ_STREAMS", 6);
  std::mt19937 rng(static_cast<uint32_t>(EnvOr("VORN_KEY_FUZZ_SEED", 20261225)));
  for (int n = 0; n < streams; ++n) {
    SCOPED_TRACE("stream " + std::to_string(n));
    BenchScenario s;
    UnconfirmedWrites check;
    check.inner = s.forward.target;
    s.forward.target = &check;
    s.h.Start();
    PushStream(rng, s.h, 120);
    s.h.keys.EndInput();
    try {
      s.h.Run(2'000'000);
      // At the idle prompt the harness stops; the gone terminal's keys come after.
      for (int turn = 0; turn < 1000 && !s.h.v.shell.exit_requested; ++turn) ShellTurn(s.h.v);
      if (s.h.v.shell.exit_requested && !s.h.exit_code) s.h.exit_code = FinishShell(s.h.v);
    } catch (const BlockingReadWithNoKeys&) {
      ADD_FAILURE() << "a read blocked once the terminal was gone";
    }
    EXPECT_TRUE(s.h.exit_code.has_value()) << "VORN went on after its terminal ended";
    for (const auto& [port, opcode] : check.found)
      ADD_FAILURE() << "command " << std::hex << int{opcode} << " at port " << port;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace vorn::test
