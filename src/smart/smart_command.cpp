// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/smart_command.h"

#include <array>
#include <sstream>
#include <string>

#include "console/cp866.h"
#include "console/markup.h"
#include "console/text.h"
#include "device/own_file.h"
#include "smart/help_file.h"
#include "smart/smart_actions.h"
#include "vorn.h"

namespace vorn {
namespace {

// Ten places, compared exactly; the empty ones match nothing.
constexpr std::array<std::string_view, 10> kWords = {"OFF",  "HELP", "ON",     "AAS",    "TEST",
                                                     "DATA", "ATTR", "HEALTH", "ERRLOG", "TESTLOG"};
// The place of HELP in kWords, counted from 1. SmartSubcommand uses it as a case, so it has to
// change if the word moves.
constexpr int kHelpWord = 2;
// The topic for a help word that is not in kWords; it comes right after the ten topics that belong
// to the words.
constexpr int kCatchAllTopic = 11;

constexpr std::string_view kOnlineHelp[] = {
    R"(\14-=- -=- -=- -=- -=- \11Smart Online Help \14-=- -=- -=- -=- -=-)",
    R"(\12-\13[cmd]\12----------\13[description]\12----------------------------)",
    R"(\14 HELP [cmd]  \15- \7Advanced help for "SMART" parameters)",
    R"(\14 Off         \15- \7Disable SMART operations)",
    R"(\14 On          \15- \7Enable SMART operations)",
    R"(\14 AAS         \15- \7Enable/Disable attribute autosave)",
    R"(\14 Test        \15- \7Execute OFF-LINE IMMEDIATE tests)",
    R"(\14 Data        \15- \7SMART Read data)",
    R"(\14 Attr        \15- \7SMART attributes with thresholds)",
    R"(\14 Health      \15- \7SMART overall health (RETURN STATUS))",
    R"(\14 ErrLog      \15- \7SMART error log)",
    R"(\14 TestLog     \15- \7SMART self-test log)",
};

void PrintLine(Vorn& v, std::string_view markup) {
  PrintMarkup(v, markup);
  LineBreak(v);
}

SmartResult ShowHelp(Vorn& v, std::string_view help_word) {
  if (help_word.empty()) {
    PrintLine(v, R"( \12!\14 Usage: \15<smart help [cmd]\14>,)");
    PrintLine(v, R"(   where "[cmd]" - "smart" command parameter)");
    return SmartResult::HelpShown;
  }
  // A word's place is its topic number: "ATTR" opens topic 7, while a word outside the table opens
  // topic 11.
  const int topic = SmartWordIndex(help_word).value_or(kCatchAllTopic);
  const auto file = FindHelpFile(v);
  if (!file) return SmartResult::HelpFileMissing;
  // Opened without blocking and read whole: what stands under the name may have changed.
  OpenedFile opened = OpenOwnFileToRead(*file);
  std::string text;
  if (!opened.file.is_open()) return SmartResult::HelpFileMissing;
  if (const std::error_code e = opened.file.ReadAll(text, kMaxHelpFileBytes)) {
    // Any read error except the size limit is reported as a missing file. A file over the limit
    // gets its own message and returns HelpShown, so that ReportResult adds no second line.
    if (e != std::errc::file_too_large) return SmartResult::HelpFileMissing;
    PrintLine(v, R"( \12! ERROR: file \14VORN.HLP\12 is larger than 1 MiB: not read)");
    return SmartResult::HelpShown;
  }
  std::istringstream in(text);
  // The result reads the other way round from what one may expect: true means that the topic was
  // not found.
  if (ShowHelpTopic(v, in, topic)) PrintLine(v, R"( \12! ERROR: topic not found)");
  return SmartResult::HelpShown;
}

// Names the places of HelpFilePlaces, so that the user can see where the file may be put. The line
// break comes before each path, which is why one more is needed after the loop.
void ReportMissingHelpFile(Vorn& v) {
  PrintLine(v, R"(\12 ! ERROR: file \14VORN.HLP\12 not found!)");
  PrintMarkup(v, R"(\07   looked in:)");
  for (const auto& place : HelpFilePlaces(v)) {
    LineBreak(v);
    v.con().Write("   " + place.string());  // a path is shown as it is, never as markup
  }
  LineBreak(v);
}

// Results with a text of their own return from inside the switch. OtherEnd leaves it and is shown
// as its number. HelpShown prints nothing, because the help has already written its own lines.
void ReportResult(Vorn& v, SmartResult result) {
  switch (result) {
    case SmartResult::Done:
      return PrintLine(v, R"(\02Successful)");
    case SmartResult::TimeOut:
      return PrintLine(v, R"(\12TimeOut)");
    case SmartResult::UserBreak:
      return PrintLine(v, R"(\12UserBreak)");
    case SmartResult::Aborted:
      return PrintLine(v, R"(\12Command aborted)");
    case SmartResult::NoDevice:
      return PrintLine(v, R"(\12 ! ERROR: No device here (the status reads FFh))");
    case SmartResult::HelpFileMissing:
      return ReportMissingHelpFile(v);
    case SmartResult::HelpShown:
      return;
    case SmartResult::OtherEnd:
      break;
  }
  PrintLine(v, R"(\12 ! ERROR CODE:)" + IntToText(static_cast<uint8_t>(result)));
}

}  // namespace

// The comparison is case-sensitive, so the caller must pass the word in upper case: "attr" finds
// nothing. Counting from 1 leaves 0 free for SmartSubcommand to use for an unknown word.
std::optional<int> SmartWordIndex(std::string_view word) {
  for (size_t i = 0; i < kWords.size(); ++i)
    if (!kWords[i].empty() && kWords[i] == word) return static_cast<int>(i) + 1;
  return std::nullopt;
}

SmartResult SmartSubcommand(Vorn& v, std::string_view word, std::string_view help_word) {
  // The case numbers are places in kWords. If a word is moved or inserted there, the cases must
  // follow, or a word would run another word's operation.
  switch (SmartWordIndex(word).value_or(0)) {
    case 1:
      return RunSmartDisable(v);
    case kHelpWord:
      return ShowHelp(v, help_word);
    case 3:
      return RunSmartEnable(v);
    case 4:
      return RunSmartAutosave(v);
    case 5:
      return RunSmartTest(v);
    case 6:
      return RunSmartData(v);
    case 7:
      return RunSmartAttributes(v);
    case 8:
      return RunSmartHealth(v);
    case 9:
      return RunSmartErrorLog(v);
    case 10:
      return RunSmartTestLog(v);
    default:
      return SmartResult::OtherEnd;
  }
}

void SmartCommand(Vorn& v, std::string_view argument) {
  const size_t blank = argument.find(' ');
  // Without a blank, find gives npos and substr takes the whole argument. "HELP ATTR" splits at 4
  // into the word "HELP" and the help word "ATTR".
  std::string word(argument.substr(0, blank));
  const std::string_view help_word =
      blank == std::string_view::npos ? std::string_view{} : argument.substr(blank + 1);
  // This text is only for the heading. It is not in kWords, so the test below fails and the table
  // of words is shown.
  if (word.empty()) word = "Online help";
  LineBreak(v);
  // The typed words are shown as typed: a backslash in them is no colour code.
  PrintMarkup(v, R"(\11 ■ Smart -> \02)"_cp);
  v.con().Write(word);
  // A second word is shown after any first word, but only HELP makes use of it.
  if (!help_word.empty()) {
    PrintMarkup(v, R"( -> \14")");
    v.con().Write(help_word);
    v.con().Write("\"");
  }
  LineBreak(v);
  if (SmartWordIndex(word)) {
    ReportResult(v, SmartSubcommand(v, word, help_word));
  } else {
    for (std::string_view line : kOnlineHelp) PrintLine(v, line);
  }
  PrintLine(v, R"(\7)");
}

}  // namespace vorn
