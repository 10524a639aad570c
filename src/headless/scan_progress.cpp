// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/scan_progress.h"

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

// Shows how far a scan has come, as one line redrawn in place on a terminal or as separate, rarer
// lines elsewhere. Update is meant to be called often and drops calls that come too soon, judged
// by the time of the last line and whether there was one; Finish adds the closing line.
constexpr uint64_t kTerminalEveryUs = 250'000, kPlainEveryUs = 5'000'000;
constexpr double kSectorBytes = 512.0;

// 3725 seconds give 1:02:05; the hours are not wrapped into days.
std::string Duration(uint64_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

}  // namespace

std::string ProgressLine(const ProgressPoint& p) {
  const double total = static_cast<double>(p.last - p.first + 1);
  const double done =
      static_cast<double>(std::clamp(p.current - p.first, int64_t{0}, p.last - p.first + 1));
  const double seconds = static_cast<double>(p.elapsed_us) / 1e6;
  // The average since the start. At zero elapsed time or progress it is 0, and the time left stays
  // as dashes instead of dividing by zero.
  const double rate = seconds > 0 ? done / seconds : 0;  // sectors per second
  std::string left = "-:--:--";
  if (rate > 0) left = Duration(static_cast<uint64_t>(std::llround((total - done) / rate)));
  char text[160];
  std::snprintf(text, sizeof text, "%5.1f%%  LBA %lld  %.1f MB/s  %s left  slow %lld  failed %lld",
                total > 0 ? done / total * 100.0 : 100.0, static_cast<long long>(p.current),
                rate * kSectorBytes / 1e6, left.c_str(), static_cast<long long>(p.slow),
                static_cast<long long>(p.failed));
  return text;
}

ScanProgress::ScanProgress(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}

void ScanProgress::Update(const ProgressPoint& p) {
  const uint64_t every = terminal_ ? kTerminalEveryUs : kPlainEveryUs;
  // The subtraction is unsigned, so elapsed_us must not run backwards between calls.
  if (any_ && p.elapsed_us - written_us_ < every) return;
  if (!any_ && !terminal_ && p.elapsed_us < every) return;  // a short scan needs no lines
  Write(p, false);
}

void ScanProgress::Finish(const ProgressPoint& p) {
  // Plain output that has shown no line so far stays silent to the end.
  if (terminal_ || any_) Write(p, true);
}

void ScanProgress::Write(const ProgressPoint& p, bool last) {
  written_us_ = p.elapsed_us;
  any_ = true;
  const std::string text = ProgressLine(p);
  if (terminal_)  // back to the line's start, the text, the rest of the old line cleared
    std::fprintf(out_, "\r%s\033[K%s", text.c_str(), last ? "\n" : "");
  else
    std::fprintf(out_, "vorn: %s\n", text.c_str());
  std::fflush(out_);
}

}  // namespace vorn
