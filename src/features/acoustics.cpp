// SPDX-License-Identifier: GPL-2.0-or-later
#include "features/acoustics.h"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "console/key_codes.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/ata.h"
#include "device/data_phase.h"
#include "device/identify.h"
#include "device/identify_decode.h"
#include "device/status_flags.h"
#include "device/task_file.h"
#include "device/waits.h"
#include "drive/init_standby.h"
#include "features/seek.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint8_t kMinimumLevel = 0x80, kMiddleLevel = 0xC0, kMaximumLevel = 0xFE;

// The status lines of the keys, each padded so that it covers the line it overwrites.
struct StatusText {
  std::string_view text;
  size_t blanks;
};
constexpr StatusText kMinimumText{R"(\03Minimum acoustic emanation level...)", 12};
constexpr StatusText kMaximumText{R"(\03Maximum perfomance...)", 26};
constexpr StatusText kMiddleText{R"(\03Middle perfomance...)", 26};
constexpr StatusText kDisabledText{R"(\03Automatic Acoustic Management disabled...)", 6};

constexpr std::string_view kKeyHelp[] = {
    R"(\07Press: <\15D\07> - disable AAM)",
    R"(\07       <\15P\07> - maximum perfomance)",
    R"(\07       <\15L\07> - middle perfomance (try if \15+\07/\15-\07 not work))",
    R"(\07       <\15M\07> - minimum acoustic emanation level)",
    R"(\07              (lowest speed))",
    R"(\07  <\15+\07>, <\15-\07> - intermediate acoustic management levels)",
    R"(\07                126 - max. perfomance (disable AAM);)",
    R"(\07                0   - minimum acoustic emanation level.)",
    R"(\07   <\15ENTER\07> - finish.)",
};

bool Settled(const StatusFlags& f) {
  return f.drsc && f.drdy && !f.busy;
}
bool SettledWithData(const StatusFlags& f) {
  return Settled(f) && f.dreq;
}

// AAM's own waits: a refresh, and 10 ms after each one that did not find the state, with a
// counter from 1 to 100 (about a second). The state first found on the poll that brings the
// counter to 100 still counts as run out.
constexpr int32_t kCounterEnd = 100;
WaitReply AamWait(Vorn& v, Awaited awaited) {
  // The first look is the refresh of count 1; the 98 polls after it bring the count to 99,
  // and the last of them to the end.
  constexpr int32_t kPolls = kCounterEnd - 2;
  return RunWait(v, {.awaited = awaited,
                     .polls = kPolls,
                     .timeout_at = kPolls,
                     .poll = {PollStep::Wait, PollStep::Refresh}});
}
// What the waits of one step said: whether one ran out, and the status the last one ended with.
struct AamWaits {
  bool ran_out = false;
  StatusFlags last;
  void Take(const WaitReply& w) {
    ran_out = ran_out || w != WaitResult::Completed;
    last = w.flags;
  }
};

uint8_t CurrentLevel(const Vorn& v) {
  return static_cast<uint8_t>(v.drive.identify[94]);
}

// IDENTIFY DEVICE again into DriveInfo's words; returns its data wait. The words are read in
// any case, which ends the data phase, but kept only when the drive offered them: DriveInfo
// holds the data of a transfer that took place, never what a silent bus reads as.
WaitReply RereadIdentify(Vorn& v) {
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kIdentifyDevice},
                 order::kHeadCommand);
  const WaitReply w = AamWait(v, SettledWithData);
  std::array<uint16_t, kSectorWords> words{};
  ReadDataWords(v, words);
  if (w.flags.dreq) v.drive.identify = words;
  return w;
}

void SetFeatures(Vorn& v, uint8_t feature, uint8_t level) {
  using R = TaskRegister;
  static constexpr R kWithLevel[] = {R::Features, R::Count, R::Head, R::Command};
  static constexpr R kWithout[] = {R::Features, R::Head, R::Command};
  const TaskFile tf{
      .features = feature, .count = level, .head = v.dev.device_bit, .command = ata::kSetFeatures};
  using Order = std::span<const TaskRegister>;
  WriteRegisters(v, tf, feature == ata::kFeatureDisableAam ? Order{kWithout} : Order{kWithLevel});
}

void ShowSetting(Vorn& v, uint8_t level) {
  if (level >= 0x81 && level <= 0xFD)
    PrintMarkup(v, R"(\03AAM level = \15)" + IntToText(level - 128) + R"(\03   )");
  else if (level == kMaximumLevel)
    PrintMarkup(v, R"(\03Maximum perfomance.)");
  else if (level == kMinimumLevel)
    PrintMarkup(v, R"(\03Minimum acoustic emanation level.)");
  else if (level < kMinimumLevel)
    PrintMarkup(v, R"(\03AAM Disabled (maximum perfomance).)");
  else
    return;  // FFh says nothing
  LineBreak(v);
}

// A status line that the next one overwrites in place.
void Status(Vorn& v, std::string_view text, size_t blanks = 0) {
  PrintMarkup(v, std::string(text) + std::string(blanks, ' '));
  v.con().Write("\r");
}
void Status(Vorn& v, const StatusText& s) {
  Status(v, s.text, s.blanks);
}

uint8_t SteppedLevel(uint8_t level, bool up) {
  if (up && level < kMaximumLevel) ++level;
  if (!up && level > kMinimumLevel) --level;
  // Leaving the disabled state by a step starts from maximum performance.
  return level < kMinimumLevel || level > kMaximumLevel ? kMaximumLevel : level;
}

// "+" and "-": the level read back from the drive, one step, written again.
AamWaits StepLevel(Vorn& v, bool up) {
  AamWaits w;
  w.Take(AamWait(v, Settled));
  w.Take(RereadIdentify(v));
  w.Take(AamWait(v, Settled));
  const uint8_t level = SteppedLevel(CurrentLevel(v), up);
  SetFeatures(v, ata::kFeatureEnableAam, level);
  w.Take(AamWait(v, Settled));
  if (level == kMaximumLevel)
    Status(v, kMaximumText);
  else if (level == kMinimumLevel)
    Status(v, kMinimumText);
  else
    Status(v, R"(\03AAM level = \15)" + IntToText(level - 128) + R"(\03)", 24);
  while (v.m.keys.KeyWaiting()) v.m.keys.ReadKey();
  return w;
}

// The keys that set a level of their own.
struct LevelKey {
  char key;
  StatusText text;
  uint8_t feature, level;
};
constexpr LevelKey kLevelKeys[] = {
    {'M', kMinimumText, ata::kFeatureEnableAam, kMinimumLevel},
    {'P', kMaximumText, ata::kFeatureEnableAam, kMaximumLevel},
    {'L', kMiddleText, ata::kFeatureEnableAam, kMiddleLevel},
    {'D', kDisabledText, ata::kFeatureDisableAam, 0},
};

// Acts on one key; nothing for a key that does nothing.
std::optional<AamWaits> HandleKey(Vorn& v, uint8_t key) {
  if (key == '+' || key == '-') return StepLevel(v, key == '+');
  for (const LevelKey& k : kLevelKeys) {
    if (std::toupper(key) != k.key) continue;
    Status(v, k.text);
    SetFeatures(v, k.feature, k.level);
    AamWaits w;
    w.Take(AamWait(v, Settled));
    return w;
  }
  return std::nullopt;
}

// Seeks back and forth so that the level can be heard, taking one key per pass.
AamWaits AdjustWhileSeeking(Vorn& v) {
  const uint32_t target = SeekTarget(v);
  AamWaits w;
  uint8_t key = 0;
  do {
    key = 0;
    IssueSeek(v, target);
    AamWait(v, Settled);  // a slow seek is no failure
    IssueSeek(v, 0);
    w = {.last = AamWait(v, Settled).flags};
    if (v.m.keys.KeyWaiting()) {
      key = v.m.keys.ReadKey();
      // An extended key is one key: its scan code (50h for Down, 4Dh for Right ...) is no
      // letter to act on.
      if (key == kKeyExtended)
        v.m.keys.ReadKey();
      else if (const std::optional<AamWaits> k = HandleKey(v, key))
        w = *k;
    }
  } while (key != kKeyEnter && key != kKeyEsc && !w.last.err && !w.ran_out);
  return w;
}

}  // namespace

void AAM(Vorn& v) {
  I(v);
  PrintMarkup(v, R"(\15Automatic Acoustic Management)");
  LineBreak(v);
  if (!DecodeIdentify(v.drive.identify).aam) {
    PrintMarkup(v, R"(\12AAM is not supported by this HDD.)");
    LineBreak(v);
  } else {
    PrintMarkup(v, R"(\14Current setting : )");
    RereadIdentify(v);
    ShowSetting(v, CurrentLevel(v));
    for (std::string_view line : kKeyHelp) {
      PrintMarkup(v, line);
      LineBreak(v);
    }
    LineBreak(v);
    Status(v, R"(\03Seeking... Now you can adjust AAM. )");
    const AamWaits w = AdjustWhileSeeking(v);
    LineBreak(v);
    if (w.last.err || w.ran_out) {
      PrintMarkup(v, R"(\12Fail. AAM may be configured incorrectly, check it!)");
      LineBreak(v);
    }
  }
  PrintMarkup(v, R"(\02Done.)");
  LineBreak(v);
}

}  // namespace vorn
