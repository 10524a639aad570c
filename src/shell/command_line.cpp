#include "shell/command_line.h"

#include <string>
#include <string_view>

#include "shell/command_table.h"
#include "shell/markup.h"
#include "shell/shared_texts.h"
#include "shell/shell.h"
#include "shell/text.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint8_t kScanAltX = 0x2D, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E,
                  kScanShiftF3 = 0x56, kScanShiftF4 = 0x57, kScanUp = 0x48, kScanDown = 0x50;

bool IsPrintable(uint8_t key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}

// The echo of one character: colour 7, then the character as text (a backslash included).
void EchoChar(Vorn& v, char c) {
  v.con().SetTextColor(7);
  v.con().Write(static_cast<uint8_t>(c));
}

void EraseLastChar(Vorn& v) {
  v.shell.command_line.pop_back();
  v.con().Write("\b \b");
}

void DeleteLastWord(Vorn& v) {
  std::string& line = v.shell.command_line;
  while (!line.empty() && line.back() == ' ') EraseLastChar(v);
  while (!line.empty() && line.back() != ' ') EraseLastChar(v);
}

// A hot key that runs a command replaces whatever was typed and leaves its row blank.
void RunHotCommand(Vorn& v, std::string_view word) {
  v.shell.command_line.assign(word.begin(), word.end());
  v.shell.prompt_pending = false;
  ClearCurrentLine(v);
  v.shell.last_key = 13;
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
  if (v.con().WhereX() != 1) v.con().Write("\r\n");
  PrintMarkup(v, std::string(R"(\09)") + std::string(kPromptText));
  v.con().SetTextColor(7);
  v.con().ClearToEol();
  v.shell.command_line.clear();
  v.shell.prompt_pending = false;
}

void EditCommandLine(Vorn& v, uint8_t key) {
  std::string& line = v.shell.command_line;
  if (IsPrintable(key) && line.size() < kCommandLineMax) {
    line.push_back(static_cast<char>(key));
    EchoChar(v, static_cast<char>(key));
  } else if (key == 8 && !line.empty()) {
    EraseLastChar(v);
  } else if (key == 127 && !line.empty()) {
    DeleteLastWord(v);
  }
}

void HandleHotKey(Vorn& v, uint8_t scan_code) {
  switch (scan_code) {
    case kScanAltX:
      RunHotCommand(v, "EXIT");
      break;
    case kScanF2:
      RunHotCommand(v, "I");
      break;
    case kScanF4:
      RunHotCommand(v, "SCAN");
      break;
    case kScanShiftF3:
      RunHotCommand(v, "PORT");
      break;
    case kScanShiftF4:
      RunHotCommand(v, "STOP");
      PrintMarkup(v, R"(\11StandBy...)");
      break;
    case kScanF3:
    case kScanUp:
      RecallPreviousCommand(v);
      break;
    case kScanDown:
      ClearCurrentLine(v);
      v.shell.prompt_pending = true;
      break;
    default:
      break;
  }
}

void RunCommandLine(Vorn& v) {
  ShellState& s = v.shell;
  v.con().Write("\r\n");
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
