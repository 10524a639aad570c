// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "console/cp866.h"
#include "console/cp866_text.h"
#include "platform/builtin_terminfo.h"
#include "platform/plain_characters.h"

namespace vorn {
namespace {

constexpr int kDosToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int Ansi16(int dos) {
  return dos < 8 ? kDosToAnsi[dos] : 8 + kDosToAnsi[dos - 8];
}

// What a signal handler needs to hand the terminal back: only async-signal-safe calls.
struct SignalRestore {
  char sequence[256] = {};
  size_t length = 0;
  int out_fd = -1, in_fd = -1;
  termios saved{};
  bool have_termios = false;
};
SignalRestore g_restore;
std::atomic<bool> g_resized{false};
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL, SIGABRT};

void RestoreAndReraise(int sig) {
  if (g_restore.out_fd >= 0) {
    [[maybe_unused]] ssize_t n = write(g_restore.out_fd, g_restore.sequence, g_restore.length);
  }
  if (g_restore.have_termios) tcsetattr(g_restore.in_fd, TCSANOW, &g_restore.saved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// SIGTERM or SIGHUP: VORN ends as it does when its terminal goes away, the command in hand
// broken off at its next look at the keyboard, the drives' state saved and the trace closed
// whole; main then ends by the signal. A second one ends VORN at once.
std::atomic<int> g_termination{0};

void OnTermination(int sig) {
  int none = 0;
  if (!g_termination.compare_exchange_strong(none, sig)) RestoreAndReraise(sig);
}

void OnWindowChange(int) {
  g_resized.store(true, std::memory_order_relaxed);
}

// tigetstr() answers (char*)-1 for a name that is no string capability, and null for one the
// terminal lacks.
bool IsCapability(const char* cap) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own marker, compared and never used
  return cap != nullptr && cap != reinterpret_cast<char*>(-1);
}

void AppendCapability(const char* name) {
  const char* cap = tigetstr(name);
  if (!IsCapability(cap)) return;
  const size_t n = strlen(cap);
  if (g_restore.length + n >= sizeof g_restore.sequence) return;
  memcpy(g_restore.sequence + g_restore.length, cap, n);
  g_restore.length += n;
}

// What each signal did before, so that the caller's choices come back at the end.
struct sigaction g_previous[std::size(kFatalSignals)];
struct sigaction g_previous_winch;

// Signals the caller may have chosen to ignore (nohup, a background job): still ignored.
bool CallerMayIgnore(int sig) {
  return sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM;
}

void InstallSignals(FILE* out, FILE* in) {
  g_restore.length = 0;
  g_restore.out_fd = fileno(out);
  g_restore.in_fd = fileno(in);
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  struct sigaction sa {};
  sa.sa_handler = RestoreAndReraise;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    const int sig = kFatalSignals[i];
    sigaction(sig, nullptr, &g_previous[i]);
    if (CallerMayIgnore(sig) && g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction on = sa;
    if (sig == SIGTERM || sig == SIGHUP) on.sa_handler = OnTermination;
    sigaction(sig, &on, nullptr);
  }
  struct sigaction winch {};
  winch.sa_handler = OnWindowChange;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &g_previous_winch);
}

void RemoveSignals() {
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  sigaction(SIGWINCH, &g_previous_winch, nullptr);
  g_restore.out_fd = -1;
}

// The environment's locale decides what the terminal is sent: UTF-8 only under a UTF-8 locale
// (a terminal set up for another character set shows UTF-8 as rubbish).
bool UseEnvironmentLocale() {
  std::setlocale(LC_ALL, "");
  return strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// The DEC VT terminals (vt52 to vt520) know no Unicode, whatever the locale says.
bool IsDecVtTerminal(const char* term) {
  return term != nullptr && term[0] == 'v' && term[1] == 't' && term[2] >= '0' && term[2] <= '9';
}

// The common convention: NO_COLOR set to anything but the empty string turns colours off.
bool NoColorAsked() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

}  // namespace

int PendingTermination() {
  return g_termination.load();
}

uint64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

bool CheckTerminal(int in_fd, int out_fd, std::string& error) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    error = "standard input and output must be a terminal";
    return false;
  }
  winsize ws{};
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      (ws.ws_col < TextConsole::kColumns || ws.ws_row < kMinTerminalRows)) {
    error = "the terminal is " + std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row) +
            "; VORN needs at least 80x24 (80x25 also shows the status row): resize the window, "
            "or on a serial line set the size with 'stty rows 25 cols 80'";
    return false;
  }
  return true;
}

Display ChooseDisplay(bool utf8_locale, const char* term, bool has_colours, bool ascii) {
  return Display{.glyphs = utf8_locale && !IsDecVtTerminal(term) && !ascii,
                 .colours = has_colours && !NoColorAsked()};
}

void Terminal::NoteResize() {
  g_resized.store(true, std::memory_order_relaxed);
}

Terminal::Terminal(FILE* out, FILE* in, const char* type, bool handle_signals, bool ascii)
    : out_(out), handle_signals_(handle_signals) {
  const bool utf8 = UseEnvironmentLocale();
  if (handle_signals_) {
    g_restore.have_termios = tcgetattr(fileno(in), &g_restore.saved) == 0;
  }
  const char* name = type ? type : std::getenv("TERM");
  const std::string shown = name && *name ? name : "(none)";
  screen_ = newterm(type, out, in);
  if (screen_ == nullptr && name != nullptr && *name) {
    // No terminfo database knows it (a rescue system, a bare initramfs): the built-in entry.
    const BuiltinTerminfoFolder builtin(name);
    if (builtin.ok()) screen_ = newterm(type, out, in);
  }
  if (screen_ == nullptr) throw std::runtime_error("unknown terminal type TERM=" + shown);
  budget_ = ScreenBudget(SerialLineBytesPerSecond(fileno(out)));
  const char* cup = tigetstr("cup");
  if (!IsCapability(cup)) {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    throw std::runtime_error("the terminal type TERM=" + shown + " cannot place the cursor");
  }
  raw();
  noecho();
  nonl();
  curs_set(1);
  display_ = ChooseDisplay(utf8, termname(), has_colors(), ascii);
  if (display_.colours) SetUpColors();
  rows_shown_ = std::min(LINES, TextConsole::kRows);
  if (handle_signals_) InstallSignals(out, in);
  clear();
}

Terminal::~Terminal() {
  Close();
}

void Terminal::Close() {
  if (screen_ == nullptr) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  if (handle_signals_) RemoveSignals();
}

void Terminal::SetUpColors() {
  if (!has_colors()) return;
  start_color();
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    for (int fg = 0; fg < 16; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>(Ansi16(fg)),
                  static_cast<short>(kDosToAnsi[bg]));
    colors_ = ColorMode::Sixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // 64 combinations in 64 pairs: pair 0 is made black on black.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    for (int fg = 0; fg < 8; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        if (fg + bg > 0)
          init_pair(static_cast<short>(fg * 8 + bg), static_cast<short>(kDosToAnsi[fg]),
                    static_cast<short>(kDosToAnsi[bg]));
    colors_ = ColorMode::Eight;
  }
}

void Terminal::DrawCell(int column, int row, Cell cell) {
  const int fg = cell.attr & 0x0F, bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colors_) {
    case ColorMode::Sixteen:
      pair = static_cast<short>(1 + fg * 8 + bg);
      break;
    case ColorMode::Eight:
      pair = static_cast<short>((fg & 7) * 8 + bg);
      if (fg >= 8) attrs |= A_BOLD;
      break;
    case ColorMode::Mono:
      if (bg != 0) attrs |= A_REVERSE;
      if (fg > 8) attrs |= A_BOLD;
      // Dark grey (the lights that are off, the frames) is dim where the terminal has it.
      if (fg == 8) attrs |= termattrs() & A_DIM;
      break;
  }
  if (!display_.glyphs && (cell.ch < 0x20 || cell.ch >= 0x7F)) {
    DrawPlainCell(column, row, cell, attrs, pair);
    return;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(Cp866ToUnicode(cell.ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row - 1, column - 1, &cc);
}

// Lines from the line-drawing set (where the terminal has none, ncurses gives '+', '-' and '|'),
// every other character as ASCII: no byte above 7Fh reaches the terminal.
void Terminal::DrawPlainCell(int column, int row, Cell cell, attr_t attrs, short pair) {
  const char letter = LineDrawingLetter(cell.ch);
  const chtype ch = letter ? NCURSES_ACS(letter) : static_cast<chtype>(PlainAscii(cell.ch));
  mvaddch(row - 1, column - 1, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
}

bool Terminal::FollowResize(TextConsole& console) {
  // Looked at on every key poll: a plain load, the exchange only once a resize came.
  if (!g_resized.load(std::memory_order_relaxed) ||
      !g_resized.exchange(false, std::memory_order_relaxed))
    return !too_small_;
  winsize ws{};
  if (ioctl(fileno(out_), TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) resizeterm(ws.ws_row, ws.ws_col);
  too_small_ = LINES < kMinTerminalRows || COLS < TextConsole::kColumns;
  rows_shown_ = std::min(LINES, TextConsole::kRows);
  erase();
  if (too_small_) {
    mvaddstr(0, 0, "VORN needs at least 80x24: enlarge the terminal");
    refresh();
    return false;
  }
  clearok(curscr, TRUE);
  console.MarkAllDirty();
  shown_valid_ = false;
  cursor_x_ = cursor_y_ = -1;
  return true;
}

void Terminal::Flush(TextConsole& console, FlushKind kind, uint64_t now_us) {
  if (screen_ == nullptr || !FollowResize(console)) return;
  const bool cursor_moved =
      console.CursorScreenX() != cursor_x_ || console.CursorScreenY() != cursor_y_;
  if (!console.AnyDirty() && !cursor_moved) return;
  const uint64_t now = now_us != 0 ? now_us : MonotonicUs();
  if (kind != FlushKind::kNow && now - last_flush_us_ < kMinFlushIntervalUs) return;
  if (kind == FlushKind::kPeriodic && budget_.HoldUs(now) > 0) return;
  const auto dirty = console.TakeDirty();
  if (budget_.limited()) NoteSent(console, dirty, now);
  for (int i = 0; i < TextConsole::kCells; ++i) {
    if (!dirty.test(i)) continue;
    const int column = i % TextConsole::kColumns + 1, row = i / TextConsole::kColumns + 1;
    if (row <= rows_shown_) DrawCell(column, row, console.GetCell(column, row));
  }
  cursor_x_ = console.CursorScreenX();
  cursor_y_ = console.CursorScreenY();
  move(std::min(cursor_y_, rows_shown_) - 1, cursor_x_ - 1);
  refresh();
  last_flush_us_ = now;
  ++flushes_;
}

void Terminal::NoteSent(const TextConsole& console, const std::bitset<TextConsole::kCells>& dirty,
                        uint64_t now) {
  const ScreenCells& cells = console.Cells();
  budget_.Sent(now, UpdateBytes(cells, shown_valid_ ? &shown_ : nullptr, dirty,
                                rows_shown_ * TextConsole::kColumns, display_.glyphs));
  shown_ = cells;
  shown_valid_ = true;
}

void Terminal::SetLineBytesPerSecond(uint32_t bytes_per_s) {
  budget_ = ScreenBudget(bytes_per_s);
}

uint64_t Terminal::UsUntilFlushAllowed() const {
  if (screen_ == nullptr || too_small_) return UINT64_MAX;  // nothing is sent while paused
  const uint64_t since = MonotonicUs() - last_flush_us_;
  return since >= kMinFlushIntervalUs ? 0 : kMinFlushIntervalUs - since;
}

void Terminal::Beep() {
  if (screen_ != nullptr) beep();
}

std::string ScreenAsAnsiText(const TextConsole& console, const Display& display) {
  int last_row = 0;
  for (int row = 1; row <= TextConsole::kRows; ++row)
    for (int col = 1; col <= TextConsole::kColumns; ++col)
      if (console.GetCell(col, row).ch != ' ') last_row = row;
  static constexpr int kSgr[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  std::string out;
  for (int row = 1; row <= last_row; ++row) {
    int last_col = TextConsole::kColumns;
    while (last_col > 0 && console.GetCell(last_col, row).ch == ' ') --last_col;
    int attr = -1;
    for (int col = 1; col <= last_col; ++col) {
      const Cell c = console.GetCell(col, row);
      if (c.attr != attr && display.colours) {
        attr = c.attr;
        const int fg = attr & 0x0F;
        out.append("\x1b[0;").append(std::to_string(kSgr[fg & 7] + (fg >= 8 ? 60 : 0)));
        if ((attr >> 4) & 7) out.append(";").append(std::to_string(kSgr[(attr >> 4) & 7] + 10));
        out.append("m");
      }
      if (display.glyphs)
        AppendUtf8(out, Cp866ToUnicode(c.ch));
      else
        out += PlainAscii(c.ch);
    }
    out += display.colours ? "\x1b[0m\n" : "\n";
  }
  return out;
}

}  // namespace vorn
