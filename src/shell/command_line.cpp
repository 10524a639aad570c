// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/command_line.h"

#include <string>
#include <string_view>

#include "console/key_codes.h"
#include "console/line_input.h"
#include "console/markup.h"
#include "console/screen.h"
#include "console/text.h"
#include "shell/command_table.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kPromptText = "VORN>";

// The hot keys that run a command, and what each prints on its cleared row first.
struct HotCommand {
  uint8_t scan_code;
  std::string_view word;
  std::string_view says;
};
constexpr HotCommand kHotCommands[] = {
    {scan_codes::kAltX, "EXIT", ""},
    {scan_codes::kF2, "I", ""},
    {scan_codes::kF4, "SCAN", ""},
    {scan_codes::kShiftF3, "PORT", ""},
    {scan_codes::kShiftF4, "STOP", R"(\11StandBy...)"},
};

// The echo of one character: colour 7, then the character as text (a backslash included).
void EchoChar(Vorn& v, char c) {
  v.con().SetTextColor(7);
  v.con().Write(static_cast<uint8_t>(c));
}

// A hot key that runs a command replaces whatever was typed and leaves its row blank.
void RunHotCommand(Vorn& v, const HotCommand& hot) {
  v.shell.command_line.assign(hot.word.begin(), hot.word.end());
  v.shell.prompt_pending = false;
  ClearCurrentLine(v);
  PrintMarkup(v, hot.says);
  v.last_key = kKeyEnter;
}

// F3 and Up bring the previous command back only onto a line with nothing typed since the prompt.
void RecallPreviousCommand(Vorn& v) {
  ShellState& s = v.shell;
  if (!s.previous_command || s.previous_command->empty()) return;
  if (s.prompt_pending || !s.command_line.empty()) return;
  s.command_line = *s.previous_command;
  // Echoed character by character like typing, so that a recalled backslash shows as typed.
  for (char c : s.command_line) EchoChar(v, c);
}

}  // namespace

void DrawPrompt(Vorn& v) {
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, std::string(R"(\09)") + std::string(kPromptText));
  ColorClearToEol(v, 7);
  v.shell.command_line.clear();
  v.shell.prompt_pending = false;
}

// Ctrl-C ends nothing at the prompt (it breaks a running command, as Esc does): one line says
// how to leave, and the prompt comes back with what was typed.
void SayHowToLeave(Vorn& v) {
  const std::string typed = v.shell.command_line;
  if (v.con().WhereX() != 1) LineBreak(v);
  PrintMarkup(v, R"(\14Ctrl-C does not end VORN: press Alt-X or type EXIT)");
  LineBreak(v);
  DrawPrompt(v);
  v.shell.command_line = typed;
  for (char c : typed) EchoChar(v, c);
}

void DiscardCommandLine(Vorn& v) {
  ClearCurrentLine(v);
  v.shell.prompt_pending = true;
}

void EditCommandLine(Vorn& v, uint8_t key) {
  std::string& line = v.shell.command_line;
  if (IsPrintableKey(key) && line.size() < kCommandLineMax) {
    line.push_back(static_cast<char>(key));
    EchoChar(v, static_cast<char>(key));
  } else if (key == kKeyBackspace && !line.empty()) {
    EraseLastChar(v, line);
  } else if (key == kKeyCtrlBackspace) {
    EraseLastWord(v, line);
  } else if (key == kKeyRefused) {
    v.con().Write(kKeyRefused);  // the bell
  }
}

void HandleHotKey(Vorn& v, uint8_t scan_code) {
  for (const HotCommand& hot : kHotCommands)
    if (hot.scan_code == scan_code) return RunHotCommand(v, hot);
  if (scan_code == scan_codes::kF3 || scan_code == scan_codes::kUp) {
    RecallPreviousCommand(v);
  } else if (scan_code == scan_codes::kDown) {
    DiscardCommandLine(v);
  }
}

void RunCommandLine(Vorn& v) {
  ShellState& s = v.shell;
  LineBreak(v);
  NormalizeCommandLine(v);
  for (const Command& command : CommandTable())
    if (command.word == s.command_line && command.handler) command.handler(v);
  s.previous_command = (s.command_line + " " + s.command_argument).substr(0, kCommandLineMax);
  s.command_line.clear();
  s.prompt_pending = true;
}

void NormalizeCommandLine(Vorn& v) {
  ShellState& s = v.shell;
  std::string& line = s.command_line;
  s.command_argument.clear();
  for (size_t pair = line.find("  "); pair != std::string::npos; pair = line.find("  "))
    line.erase(pair, 1);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  while (line.size() > 1 && line.front() == ' ') line.erase(0, 1);
  line = UpperCaseText(line);
  if (const size_t blank = line.find(' '); blank != std::string::npos) {
    s.command_argument = line.substr(blank + 1, kCommandArgumentMax);
    line.resize(blank);
  }
}

}  // namespace vorn
