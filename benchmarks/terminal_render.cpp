// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal renderer's cost: bytes sent and time per flush, rendering into a pty.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "console/text_console.h"
#include "platform/terminal.h"

namespace {

// A pty whose master side is read and counted by a thread, as a terminal emulator would.
class CountingPty {
 public:
  CountingPty() {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) bytes_ += static_cast<uint64_t>(n);
      }
    });
  }
  ~CountingPty() {
    stop_ = true;
    reader_.join();
    std::fclose(out_);
    std::fclose(in_);
    close(slave_);
    close(master_);
  }
  FILE* out() { return out_; }
  FILE* in() { return in_; }
  // Waits until the reader has taken everything written so far.
  uint64_t Settle() {
    std::fflush(out_);
    for (int quiet = 0, i = 0; quiet < 5 && i < 2000; ++i) {
      pollfd p{master_, POLLIN, 0};
      quiet = poll(&p, 1, 0) == 0 ? quiet + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return bytes_;
  }

 private:
  int master_ = -1, slave_ = -1;
  FILE *out_ = nullptr, *in_ = nullptr;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> bytes_{0};
};

// One line printed at the bottom of the command area, which scrolls all of its 22 rows. With
// `panel`, the scan panel on the right holds text, so the terminal cannot scroll whole lines.
void ScrollCommandArea(benchmark::State& state) {
  const bool panel = state.range(0) != 0;
  CountingPty pty;
  vorn::TextConsole console;
  vorn::Terminal terminal(pty.out(), pty.in(), "xterm-256color", false);
  if (panel) {
    console.SetWindow(61, 5, 79, 18);
    for (int i = 0; i < 13; ++i) console.Write("x=UNC  - 12345\r\n");
  }
  console.SetWindow(1, 3, 59, 24);
  for (int i = 0; i < 30; ++i) console.Write("0123456789 warm-up line of the command area\r\n");
  terminal.Flush(console, true);
  const uint64_t start = pty.Settle();
  int line = 0;
  for (auto _ : state) {
    console.SetTextColor(7 + (line % 8));
    console.Write("Block " + std::to_string(line++) + ": 0123456789 abcdefghij ABCDEFGHIJ\r\n");
    terminal.Flush(console, true);
  }
  const uint64_t bytes = pty.Settle() - start;
  state.counters["bytes_per_flush"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(ScrollCommandArea)->ArgName("panel")->Arg(0)->Arg(1);

void FullRedraw(benchmark::State& state) {
  CountingPty pty;
  vorn::TextConsole console;
  vorn::Terminal terminal(pty.out(), pty.in(), "xterm-256color", false);
  for (int i = 0; i < 25 * 80; ++i) console.Write(static_cast<uint8_t>('A' + i % 26));
  terminal.Flush(console, true);
  const uint64_t start = pty.Settle();
  uint8_t attr = 0x07;
  for (auto _ : state) {
    attr = static_cast<uint8_t>(attr ^ 0x18);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) console.PutAttr(col, row, attr);
    terminal.Flush(console, true);
  }
  const uint64_t bytes = pty.Settle() - start;
  state.counters["bytes_per_flush"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(FullRedraw);

// One light recoloured per flush: what the indicator row costs.
void OneLightChanged(benchmark::State& state) {
  CountingPty pty;
  vorn::TextConsole console;
  vorn::Terminal terminal(pty.out(), pty.in(), "xterm-256color", false);
  terminal.Flush(console, true);
  const uint64_t start = pty.Settle();
  bool on = false;
  for (auto _ : state) {
    on = !on;
    for (int col = 38; col <= 41; ++col) console.PutAttr(col, 1, on ? 0x2F : 0x08);
    terminal.Flush(console, true);
  }
  const uint64_t bytes = pty.Settle() - start;
  state.counters["bytes_per_flush"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}
BENCHMARK(OneLightChanged);

}  // namespace

BENCHMARK_MAIN();
