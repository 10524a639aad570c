// SPDX-License-Identifier: GPL-2.0-or-later
// The screen's budget on a slow line: a running command's periodic updates are spaced to a
// share of the line's bytes, a screen the user waits on is never held, and no change is lost.
#include "platform/terminal_budget.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/terminal.h"

namespace vorn {
namespace {

constexpr uint32_t k115200 = 11'520;  // bytes a second at 115200 baud

TEST(ScreenBudget, SpacesPeriodicUpdatesByTheirBytesOverTheLinesShare) {
  struct Case {
    const char* what;
    uint32_t line;
    uint64_t first_bytes, second_bytes;  // sent at 0 and at 10 ms
    uint64_t hold_at_10ms, hold_after_second;
  } cases[] = {
      {"a fast terminal holds nothing", 0, 20'000, 20'000, 0, 0},
      // 576 bytes a second: 100 bytes cost 173.6 ms.
      {"a small update", k115200, 100, 0, 163'611, 163'611},
      // Sent while the first still holds: its cost comes on top of the first's.
      {"a second while held", k115200, 100, 100, 163'611, 337'222},
      // The scan's map redrawn whole would cost 2.6 s: held one second at the most...
      {"a whole map", k115200, 1'500, 0, 990'000, 990'000},
      {"a whole map, then more", k115200, 1'500, 500, 990'000, 1'000'000},
      // ...unless the update alone takes a quarter of that on the line (1.39 s, of 28 s).
      {"a whole screen", k115200, 16'000, 0, 5'545'555, 5'545'555},
      {"a whole screen, then more", k115200, 16'000, 500, 5'545'555, 5'545'555},
      // 921600 baud: 4608 bytes a second.
      {"a faster line", 92'160, 100, 0, 11'701, 11'701},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenBudget budget(c.line);
    EXPECT_EQ(budget.HoldUs(5'000'000), 0u) << "nothing sent yet";
    budget.Sent(5'000'000, c.first_bytes);
    EXPECT_EQ(budget.HoldUs(5'010'000), c.hold_at_10ms);
    if (c.second_bytes) budget.Sent(5'010'000, c.second_bytes);
    EXPECT_EQ(budget.HoldUs(5'010'000), c.hold_after_second);
    EXPECT_EQ(budget.HoldUs(5'010'000 + c.hold_after_second), 0u);
  }
}

TEST(ScreenBudget, OnAVerySlowLineTheScreenTakesAQuarterAtTheMost) {
  ScreenBudget budget(960);  // 9600 baud
  budget.Sent(0, 1300);      // the scan's map redrawn whole: 1.35 s on the line
  EXPECT_EQ(budget.HoldUs(0), 5'416'666u);
}

TEST(ScreenBudget, ABurstOfSmallUpdatesKeepsToTheShare) {
  ScreenBudget budget(k115200);
  // A scan asks for an update every millisecond for ten seconds, each 60 bytes.
  uint64_t bytes = 0;
  for (uint64_t now = 0; now < 10'000'000; now += 1000) {
    if (budget.HoldUs(now) > 0) continue;
    budget.Sent(now, 60);
    bytes += 60;
  }
  EXPECT_LE(bytes, 10 * k115200 / ScreenBudget::kLineShareDivisor + 60);
  EXPECT_GE(bytes, 9 * k115200 / ScreenBudget::kLineShareDivisor);
}

TEST(UpdateBytes, CountsChangedRunsColoursAndCharacters) {
  ScreenCells shown{};
  ScreenCells cells = shown;
  std::bitset<TextConsole::kCells> dirty;
  // Unchanged dirty cells cost nothing; only the closing cursor move.
  dirty.set(0);
  EXPECT_EQ(UpdateBytes(cells, &shown, dirty, TextConsole::kCells, true), 8u);
  // Three changed cells in a row, one colour, one of them a block: a move, a colour, 1+3+1.
  for (int i : {100, 101, 102}) {
    cells[static_cast<size_t>(i)] = {i == 101 ? uint8_t{0xDB} : uint8_t{'x'}, 0x02};
    dirty.set(static_cast<size_t>(i));
  }
  EXPECT_EQ(UpdateBytes(cells, &shown, dirty, TextConsole::kCells, true), 8u + 8 + 12 + 5);
  EXPECT_EQ(UpdateBytes(cells, &shown, dirty, TextConsole::kCells, false), 8u + 8 + 12 + 3);
  // Beyond the rows shown nothing counts; without what is shown every dirty cell does.
  EXPECT_EQ(UpdateBytes(cells, &shown, dirty, 100, true), 8u);
  EXPECT_EQ(UpdateBytes(cells, nullptr, dirty, TextConsole::kCells, true),
            8u + (8 + 12 + 1) + (8 + 12 + 5));
}

// Everything written to a file so far, from `from` on.
std::string Written(FILE* out, long from) {
  std::fflush(out);
  std::string bytes;
  std::fseek(out, from, SEEK_SET);
  for (int ch; (ch = std::fgetc(out)) != EOF;) bytes += static_cast<char>(ch);
  std::fseek(out, 0, SEEK_END);
  return bytes;
}

long Size(FILE* out) {
  std::fseek(out, 0, SEEK_END);
  return std::ftell(out);
}

void PastFrameLimit() {
  std::this_thread::sleep_for(std::chrono::microseconds(Terminal::kMinFlushIntervalUs + 3000));
}

// A terminal writing into a file, told its line is slow.
struct SlowTerminal {
  SlowTerminal(uint32_t line_bytes_per_s) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    terminal.emplace(out, in, "xterm", false);
    terminal->SetLineBytesPerSecond(line_bytes_per_s);
  }
  ~SlowTerminal() {
    terminal.reset();
    std::fclose(out);
    std::fclose(in);
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  std::optional<Terminal> terminal;
  TextConsole console;
};

TEST(TerminalBudget, OnASlowLineOnlyPeriodicFlushesWaitAndNothingIsLost) {
  SlowTerminal t(k115200);
  t.console.Write("VORN>");
  t.console.MarkAllDirty();
  t.terminal->Flush(t.console, FlushKind::kNow);  // the first screen: 2000 cells
  const long after_first = Size(t.out);
  EXPECT_GT(after_first, 0);
  PastFrameLimit();
  // The scan's updates are held by the first screen's cost...
  t.console.GotoXY(1, 3);
  t.console.Write("AAAA");
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  t.console.GotoXY(1, 4);
  t.console.Write("BBBB");
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  EXPECT_EQ(Size(t.out), after_first);
  // ...but a screen the user waits on is not, and it carries both.
  t.terminal->Flush(t.console, FlushKind::kUserWait);
  const std::string sent = Written(t.out, after_first);
  EXPECT_NE(sent.find("AAAA"), std::string::npos) << sent;
  EXPECT_NE(sent.find("BBBB"), std::string::npos) << sent;
  // Nor is one that must go now, even within the frame limit.
  const long before_now = Size(t.out);
  t.console.Write("C");
  t.terminal->Flush(t.console, FlushKind::kNow);
  EXPECT_NE(Written(t.out, before_now).find('C'), std::string::npos);
}

TEST(TerminalBudget, HeldChangesGoWithTheNextPeriodicFlushOnceTheBudgetAllows) {
  // 10,000 bytes a second, a share of 500: one cell's update (29 bytes) holds the next 58 ms.
  SlowTerminal t(10'000);
  t.console.Write("x");
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  const long after_first = Size(t.out);
  PastFrameLimit();
  t.console.GotoXY(10, 10);
  t.console.Write("12");
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  EXPECT_EQ(Size(t.out), after_first) << "held by the first update's cost";
  t.console.GotoXY(10, 10);
  t.console.Write("34");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  const std::string sent = Written(t.out, after_first);
  EXPECT_NE(sent.find("34"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("12"), std::string::npos) << "the overwritten state is never sent";
}

TEST(TerminalBudget, AFastTerminalKeepsItsFrameRate) {
  SlowTerminal t(0);
  t.console.Write("x");
  t.terminal->Flush(t.console, FlushKind::kNow);
  PastFrameLimit();
  const long before = Size(t.out);
  t.console.MarkAllDirty();
  t.console.Write("y");
  t.terminal->Flush(t.console, FlushKind::kPeriodic);
  EXPECT_GT(Size(t.out), before);
}

// The estimate against what ncurses sends: scan-like updates (runs of map cells, counters and
// a clock) are neither far under nor far over it.
TEST(TerminalBudget, TheEstimateIsNearWhatIsSent) {
  SlowTerminal t(0);
  t.console.MarkAllDirty();
  t.terminal->Flush(t.console, FlushKind::kNow);
  ScreenCells shown = t.console.Cells();
  for (int round = 0; round < 5; ++round) {
    t.console.GotoXY(1 + round * 7, 3 + round);
    t.console.SetTextColor(static_cast<uint8_t>(2 + round % 3));
    t.console.Write("\xDB\xDB\xDB\xB0\xB0\xB1\xB2");
    t.console.GotoXY(61, 15);
    t.console.SetTextColor(7);
    t.console.Write(std::to_string(1234 + round * 17));
    t.console.GotoXY(70, 25);
    t.console.Write("00:0" + std::to_string(round));
    const long before = Size(t.out);
    const ScreenCells cells = t.console.Cells();
    const auto dirty = [&] {
      TextConsole copy = t.console;
      return copy.TakeDirty();
    }();
    const uint64_t estimate = UpdateBytes(cells, &shown, dirty, TextConsole::kCells, true);
    t.terminal->Flush(t.console, FlushKind::kNow);
    const auto actual = static_cast<uint64_t>(Size(t.out) - before);
    SCOPED_TRACE(round);
    EXPECT_GE(estimate * 2, actual);
    EXPECT_LE(estimate, actual * 2);
    shown = cells;
  }
}

TEST(SerialLine, APipeAndAPseudoTerminalAreFast) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(SerialLineBytesPerSecond(fds[1]), 0u);
  ::close(fds[0]);
  ::close(fds[1]);
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(SerialLineBytesPerSecond(slave), 0u);
  ::close(master);
  ::close(slave);
}

}  // namespace
}  // namespace vorn
