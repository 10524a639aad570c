// SPDX-License-Identifier: GPL-2.0-or-later
// SMART HELP and VORN.HLP: topics by word, the 58-column wrapping, the page break, the file
// looked for in its places, and the shipped file itself.
#include "smart/help_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_harness.h"

namespace vorn::test {
namespace {

struct HelpScenario {
  // `file` becomes VORN.HLP in the current folder; empty: no file there.
  explicit HelpScenario(std::string_view file = {}) {
    if (!file.empty()) std::ofstream(h.dir.path() / "VORN.HLP", std::ios::binary) << file;
    h.Start();
    h.Run();
    h.Command("cls");
  }
  // Rows from 4 (the one after the command line) until the next prompt, without it.
  std::vector<std::string> Output() const {
    std::vector<std::string> rows;
    for (int row = 4; row <= 24 && !h.Row(row).starts_with("VORN>"); ++row)
      rows.push_back(h.Row(row));
    return rows;
  }
  ShellHarness h;
};

using Rows = std::vector<std::string>;

constexpr std::string_view kTopics =
    "intro, never shown\n"
    "#TOPIC4\n"
    "autosave text\n"
    "#TOPIC11\n"
    "catch-all text\n"
    "#TOPIC4\n"
    "more autosave\n";

TEST(SmartHelp, TopicOfTheHelpWord) {
  const struct {
    std::string_view command;
    Rows rows;
  } cases[] = {
      // A topic ends at the next marker; the search goes on, so a later part of it shows too.
      {"smart help aas",
       {"", R"( ■ Smart -> HELP -> "AAS")", "   autosave text", "   more autosave", ""}},
      {"smart help xyz", {"", R"( ■ Smart -> HELP -> "XYZ")", "   catch-all text", ""}},
      {"smart help on off", {"", R"( ■ Smart -> HELP -> "ON OFF")", "   catch-all text", ""}},
      {"smart help off", {"", R"( ■ Smart -> HELP -> "OFF")", " ! ERROR: topic not found", ""}},
      {"smart help",
       {"", " ■ Smart -> HELP", " ! Usage: <smart help [cmd]>,",
        R"(   where "[cmd]" - "smart" command parameter)", ""}},
  };
  for (const auto& c : cases) {
    HelpScenario s(kTopics);
    s.h.Command(c.command);
    EXPECT_EQ(s.Output(), c.rows) << c.command;
  }
  HelpScenario s(kTopics);
  s.h.Command("smart help off");
  EXPECT_EQ(s.h.Attr(3, 6), 0x0C);  // the not-found message is light red
}

// A help file far larger than any help text is not read into memory, and the user is told.
TEST(SmartHelp, FileOverTheCapIsRefusedWithALine) {
  HelpScenario s("#TOPIC4\nfits\n" + std::string(kMaxHelpFileBytes, '#'));
  s.h.Command("smart help aas");
  EXPECT_EQ(s.Output(), (std::vector<std::string>{
                            "", R"( ■ Smart -> HELP -> "AAS")",
                            " ! ERROR: file VORN.HLP is larger than 1 MiB: not read", ""}));
}

TEST(SmartHelp, SplitsLongLinesAtTheLastBlankWithin58) {
  const std::string a50 = std::string(49, 'a') + " ";  // a blank at position 50
  const struct {
    std::string line, piece, rest;
  } cases[] = {
      {std::string(58, 'x'), std::string(58, 'x'), ""},
      {a50 + std::string(20, 'b'), a50, std::string(20, 'b')},
      {std::string(70, 'c'), std::string(58, 'c'), std::string(12, 'c')},  // no blank: at 58
      {std::string(58, 'd') + " ", std::string(58, 'd'), " "},
      {std::string(57, 'e') + " f", std::string(57, 'e') + " ", "f"},
  };
  for (const auto& c : cases) {
    const HelpPiece p = SplitHelpLine(c.line);
    EXPECT_EQ(p.piece, c.piece) << c.line;
    EXPECT_EQ(p.rest, c.rest) << c.line;
  }
}

TEST(SmartHelp, ShowsWrappedLinesAndDropsARestOfOneCharacter) {
  // With the three blanks in front: 70 characters, the last blank within 58 at position 50.
  const std::string wrapped = std::string(46, 'a') + " " + std::string(20, 'b');
  const std::string one_over = std::string(54, 'c') + " d";  // 59, the last blank at 58
  // Three pieces: cut at the blank at 57, the rest of 61 cut again at 58, then 3.
  const std::string long_line = std::string(53, 'e') + " " + std::string(61, 'f');
  HelpScenario s("#TOPIC4\n" + wrapped + "\n" + one_over + "\n" + long_line + "\n");
  s.h.Command("smart help aas");
  EXPECT_EQ(s.Output(),
            (Rows{"", R"( ■ Smart -> HELP -> "AAS")", "   " + std::string(46, 'a'),
                  std::string(20, 'b'), "   " + std::string(54, 'c'),  // the "d" is not shown
                  "   " + std::string(53, 'e'), std::string(58, 'f'), "fff", ""}));
}

TEST(SmartHelp, PageBreakWaitsForAKeyAndEscEndsTheTopic) {
  constexpr std::string_view kFile = "#TOPIC6\nfirst\n###\nsecond\n";
  HelpScenario go_on(kFile);
  go_on.h.Command("smart help data\rx");
  // The prompt's row is cleared and the topic goes on there.
  EXPECT_EQ(go_on.Output(),
            (Rows{"", R"( ■ Smart -> HELP -> "DATA")", "   first", "   second", ""}));

  HelpScenario esc(kFile);
  esc.h.Type("smart help data\r");
  esc.h.Key(kKeyEsc);
  esc.h.Run();
  EXPECT_EQ(esc.Output(), (Rows{"", R"( ■ Smart -> HELP -> "DATA")", "   first",
                                "Press any key to continue..."}));
  EXPECT_EQ(esc.h.Attr(1, 7), 0x02);
}

TEST(SmartHelp, LastLineWithoutLineEndAndDosLineEnds) {
  HelpScenario s("#TOPIC5\r\nfirst\r\nlast");
  s.h.Command("smart help test");
  EXPECT_EQ(s.Output(), (Rows{"", R"( ■ Smart -> HELP -> "TEST")", "   first", "   last", ""}));
}

TEST(SmartHelp, FileIsLookedForInTheCurrentFolderThenTheDataFolders) {
  HelpScenario missing;
  missing.h.v.data_dirs = {"/nonexistent/vorn-a", "/nonexistent/vorn-b"};
  missing.h.Command("smart help aas");
  EXPECT_EQ(missing.Output(),
            (Rows{"", R"( ■ Smart -> HELP -> "AAS")", " ! ERROR: file VORN.HLP not found!",
                  "   looked in:", "   " + missing.h.dir.path().string(), "   /nonexistent/vorn-a",
                  "   /nonexistent/vorn-b", ""}));

  HelpScenario beside;
  const std::filesystem::path data = beside.h.dir.path() / "share";
  std::filesystem::create_directory(data);
  std::ofstream(data / "VORN.HLP") << "#TOPIC4\nfrom the data folder\n";
  beside.h.v.data_dirs = {"/nonexistent/vorn-a", data};
  beside.h.Command("smart help aas");
  EXPECT_EQ(beside.Output()[2], "   from the data folder");
  // The current folder comes first.
  std::ofstream(beside.h.dir.path() / "VORN.HLP") << "#TOPIC4\nfrom the current folder\n";
  beside.h.Command("cls");
  beside.h.Command("smart help aas");
  EXPECT_EQ(beside.Output()[2], "   from the current folder");
}

// Rows each page of each topic of the shipped file takes, wrapping included.
std::map<std::string, std::vector<int>> PageRows(std::istream& in) {
  std::map<std::string, std::vector<int>> pages;
  std::string line, topic;
  while (ReadHelpLine(in, line)) {
    if (line.starts_with("#TOPIC")) {
      topic = line;
      pages[topic].push_back(0);
    } else if (topic.empty()) {
      continue;
    } else if (line == "###") {
      pages[topic].push_back(0);
    } else {
      std::string rest = "   " + line;
      for (;;) {
        HelpPiece p = SplitHelpLine(rest);
        ++pages[topic].back();
        if (p.rest.size() >= 2 && p.rest.size() <= kHelpWrap) ++pages[topic].back();
        if (p.rest.size() <= kHelpWrap) break;
        rest = p.rest;
      }
    }
  }
  return pages;
}

TEST(ShippedHelpFile, HasATopicForEveryWordAndEachPageFitsTheCommandArea) {
  std::ifstream in(VORN_HELP_FILE, std::ios::binary);
  ASSERT_TRUE(in) << VORN_HELP_FILE;
  const auto pages = PageRows(in);
  for (const char* topic : {"#TOPIC1", "#TOPIC2", "#TOPIC3", "#TOPIC4", "#TOPIC5", "#TOPIC6",
                            "#TOPIC7", "#TOPIC8", "#TOPIC9", "#TOPIC10", "#TOPIC11"}) {
    ASSERT_TRUE(pages.contains(topic)) << topic;
    // 22 rows: the command line, a blank row and the heading above, the page prompt below.
    for (int rows : pages.at(topic)) EXPECT_LE(rows, 18) << topic;
  }
  EXPECT_EQ(pages.size(), 11u);

  // Each word's topic, from the program's data folder, opens with the word it explains.
  const std::map<std::string, std::string> openings = {{"OFF", "   SMART OFF"},
                                                       {"HELP", "   SMART HELP"},
                                                       {"ON", "   SMART ON"},
                                                       {"AAS", "   SMART AAS"},
                                                       {"TEST", "   SMART TEST"},
                                                       {"DATA", "   SMART DATA"},
                                                       {"ATTR", "   SMART ATTR"},
                                                       {"HEALTH", "   SMART HEALTH"},
                                                       {"ERRLOG", "   SMART ERRLOG"},
                                                       {"TESTLOG", "   SMART TESTLOG"},
                                                       {"FOO", "   No help for that word."}};
  for (const auto& [word, opening] : openings) {
    HelpScenario s;
    s.h.v.data_dirs = {std::filesystem::path(VORN_HELP_FILE).parent_path()};
    s.h.Type("smart help " + word + "\r");
    s.h.Key(kKeyEsc);  // at a page break, if the topic has one
    s.h.Run();
    // A full first page scrolls the command line away once the topic ends: find the heading.
    int heading = 3;
    while (heading < 24 && !s.h.Row(heading).starts_with(" ■ Smart")) ++heading;
    EXPECT_TRUE(s.h.Row(heading + 1).starts_with(opening)) << word << ": " << s.h.Row(heading + 1);
  }
}

}  // namespace
}  // namespace vorn::test
