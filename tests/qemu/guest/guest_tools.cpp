// SPDX-License-Identifier: GPL-2.0-or-later
#include "guest_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/text_console.h"
#include "device/channels.h"
#include "platform/console_speaker.h"
#include "platform/real_clock.h"
#include "platform/terminal.h"
#include "platform/terminal_keyboard.h"
#include "tools/disk_image.h"
#include "tools/erase.h"
#include "vorn.h"

namespace vorn::guest {
namespace {

// Runs a sector tool as a user would and times it from the confirming Enter to its end.
// TimeSectorTool wires a real clock, a terminal and a console to an AnsweringKeyboard, which
// searches the screen for each question in turn and then hands out the scripted keys. Reading the
// last scripted key sets the start time, and from then on keys come from the real terminal. Once
// the tool returns, RanThrough judges the run by the words left on the same screen and, for TOF,
// by the size of the file.
bool ScreenShows(const TextConsole& console, std::string_view text) {
  std::string screen;
  // Cells are joined with no break between rows, so a text is found only where it fills
  // consecutive cells.
  for (const Cell& c : console.Cells()) screen += static_cast<char>(c.ch);
  return screen.find(text) != std::string::npos;
}

// A question on the screen and the keys that answer it.
struct Answer {
  // Only a view: the text must outlive the answer, which holds for the literals that Answers
  // passes.
  std::string_view question;
  std::string keys;
};

// The answers to the command's questions, each given once its question is on the screen (the
// waits before it would take a key given sooner as a stray one), then the terminal: Esc still
// breaks the run. The confirming Enter, the last answer, starts the clock.
class AnsweringKeyboard : public Keyboard {
 public:
  AnsweringKeyboard(std::vector<Answer> answers, TerminalKeyboard& terminal_keys,
                    Terminal& terminal, TextConsole& console, Clock& clock)
      : answers_(std::move(answers)),
        keys_(terminal_keys),
        terminal_(terminal),
        console_(console),
        clock_(clock) {}
  // Calling Answering first matters, since that call is what queues the next keys. Until the
  // question appears no key is reported, not even one typed at the terminal.
  bool KeyWaiting() override {
    if (Answering()) return !typed_.empty();
    return keys_.KeyWaiting();
  }
  // A question that never comes ends the command with Esc, and the run counts as failed.
  uint8_t ReadKey() override {
    if (!Answering()) return keys_.ReadKey();
    // 27 is Esc. A tool that reads a key while the expected question is not on the screen is
    // asking something the script does not know.
    if (typed_.empty()) return 27;
    const auto key = static_cast<uint8_t>(typed_.front());
    typed_.pop_front();
    // This is true only once the last key of the last answer has been taken. The forced flush
    // comes before the clock reading, so drawing the questions is not part of the time.
    if (!Answering()) {
      terminal_.Flush(console_, true);
      started_us_ = clock_.NowUs();
    }
    return key;
  }
  void RestUntilKey() override {
    // While answers are left this returns at once, so that the caller polls again and the screen
    // is searched anew.
    if (!Answering()) keys_.RestUntilKey();
  }
  bool InputEnded() const override { return next_ == answers_.size() && keys_.InputEnded(); }
  uint64_t StartedUs() const { return started_us_; }

 private:
  // True while answers are left; types the next one when its question has come.
  bool Answering() {
    // A question is looked for only when the keys of the one before are used up. Advancing `next_`
    // keeps a question that stays on the screen from being answered twice.
    if (typed_.empty() && next_ < answers_.size() &&
        ScreenShows(console_, answers_[next_].question)) {
      typed_.assign(answers_[next_].keys.begin(), answers_[next_].keys.end());
      ++next_;
    }
    return !typed_.empty() || next_ < answers_.size();
  }

  std::vector<Answer> answers_;
  size_t next_ = 0;
  std::deque<char> typed_;
  TerminalKeyboard& keys_;
  Terminal& terminal_;
  TextConsole& console_;
  Clock& clock_;
  // Zero means the last answer was never read; TimeSectorTool then reports 0 seconds and failure.
  uint64_t started_us_ = 0;
};

// The order must be that in which the tools ask, because each question is awaited in turn. ERASE
// has no file, so for sectors 0 to 99 its keys are "y", "0\r", "99\r" and "\r".
std::vector<Answer> Answers(SectorTool tool, int32_t first, int32_t last, const std::string& file) {
  std::vector<Answer> answers{{"(y/N)", "y"}};
  if (tool != SectorTool::Erase) answers.push_back({"filename : ", file + "\r"});
  answers.push_back({"starting sector", std::to_string(first) + "\r"});
  answers.push_back({"ending sector", std::to_string(last) + "\r"});
  answers.push_back({"Press <ENTER>", "\r"});
  return answers;
}

void RunTool(Vorn& v, SectorTool tool) {
  if (tool == SectorTool::Tof) TOF(v);
  if (tool == SectorTool::Ff) FF(v);
  if (tool == SectorTool::Erase) ERASE(v);
}

// Whether the run moved every sector: no error or break on the screen, and TOF's file whole.
bool RanThrough(const TextConsole& console, SectorTool tool, int32_t sectors,
                const std::string& file) {
  // The search is case-sensitive and sees only what is still on the screen at the end.
  for (std::string_view bad : {"ERROR", "BREAK", "Invalid", "Can't", "not found"})
    if (ScreenShows(console, bad)) {
      std::fprintf(stderr, "%s: the screen shows \"%.*s\"\n", SectorToolName(tool),
                   static_cast<int>(bad.size()), bad.data());
      return false;
    }
  struct stat st {};
  // Only a regular file is measured, so a destination such as /dev/null passes. 1000 sectors must
  // give 512,000 bytes; widening to off_t first keeps the product from overflowing an int at
  // 4,194,304 sectors.
  if (tool == SectorTool::Tof && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size != off_t{sectors} * 512) {
    std::fprintf(stderr, "tof: %s does not hold %d sectors\n", file.c_str(), sectors);
    return false;
  }
  return true;
}

}  // namespace

std::optional<SectorTool> ParseSectorTool(std::string_view name) {
  if (name == "tof") return SectorTool::Tof;
  if (name == "ff") return SectorTool::Ff;
  if (name == "erase") return SectorTool::Erase;
  if (name == "verify") return SectorTool::Verify;
  return std::nullopt;
}

const char* SectorToolName(SectorTool tool) {
  // Indexed by the enum's value, so the names must keep the order of SectorTool's declaration.
  constexpr const char* kNames[] = {"tof", "ff", "erase", "verify"};
  return kNames[size_t(tool)];
}

uint8_t SectorsPerCommand(SectorTool tool) {
  return tool == SectorTool::Erase || tool == SectorTool::Verify ? 255 : 1;
}

bool TimeSectorTool(PortBus& bus, int number, SectorTool tool, int32_t first, int32_t last,
                    const std::string& file, const std::string& screen_to, double& seconds) {
  std::string error;
  if (tool == SectorTool::Verify) {
    std::fprintf(stderr, "verify: a floor only (VORN's scan is timed by --scan)\n");
    return false;
  }
  if (!CheckTerminal(STDIN_FILENO, STDOUT_FILENO, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  // With no path the pointer is null and the deleter is not called, so stdout is used below but
  // never closed here.
  std::unique_ptr<FILE, int (*)(FILE*)> screen(
      screen_to.empty() ? nullptr : std::fopen(screen_to.c_str(), "w"), &std::fclose);
  if (!screen_to.empty() && !screen) {
    std::perror(screen_to.c_str());
    return false;
  }
  RealClock clock;
  TextConsole console;
  bool ok = false;
  {
    Terminal terminal(screen ? screen.get() : stdout, stdin, nullptr, true);
    TerminalKeyboard terminal_keys(STDIN_FILENO, terminal, console);
    AnsweringKeyboard keys(Answers(tool, first, last, file), terminal_keys, terminal, console,
                           clock);
    ConsoleSpeaker speaker(STDIN_FILENO);
    clock.SetWaitHook([&] { terminal.Flush(console, false); });
    Machine m{bus, clock, keys, speaker, console};
    Vorn v(m, "/tmp");
    console.SetWindow(1, 3, 59, 24);
    SelectDevice(v, (number - 1) / 2, number % 2 == 0);
    RunTool(v, tool);
    // The end is taken before the last forced flush, which is needed for the final screen but is
    // not the tool's own time.
    const uint64_t end = clock.NowUs();
    clock.SetWaitHook(nullptr);
    terminal.Flush(console, true);
    seconds = keys.StartedUs() ? static_cast<double>(end - keys.StartedUs()) * 1e-6 : 0;
    // Both ends are included: sectors 0 to 99 make 100.
    ok = keys.StartedUs() != 0 && RanThrough(console, tool, last - first + 1, file);
  }
  return ok;
}

}  // namespace vorn::guest
