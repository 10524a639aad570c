// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_mapfile.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "report/report_text.h"

namespace vorn {
namespace {

constexpr unsigned long long kSectorBytes = 512;

unsigned long long Bytes(int64_t sectors) {
  return static_cast<unsigned long long>(sectors) * kSectorBytes;
}

// Runs of one status over the drive: each key starts a run that lasts to the next key.
class Runs {
 public:
  Runs(int64_t end, char status) : end_(end) { runs_[0] = status; }
  // Sectors [from, to) take `status`.
  void Paint(int64_t from, int64_t to, char status) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, end_);
    if (from >= to) return;
    const char after = StatusAt(to);
    runs_.erase(runs_.lower_bound(from), runs_.lower_bound(to));
    runs_[from] = status;
    if (to < end_) runs_[to] = after;
  }
  std::string Lines() const {
    std::string text;
    for (auto it = runs_.begin(); it != runs_.end();) {
      auto next = std::next(it);
      while (next != runs_.end() && next->second == it->second) ++next;
      const int64_t to = next == runs_.end() ? end_ : next->first;
      char line[80];
      std::snprintf(line, sizeof line, "0x%08llX  0x%08llX  %c\n", Bytes(it->first),
                    Bytes(to - it->first), it->second);
      text += line;
      it = next;
    }
    return text;
  }

 private:
  char StatusAt(int64_t sector) const { return std::prev(runs_.upper_bound(sector))->second; }
  int64_t end_;
  std::map<int64_t, char> runs_;
};

std::string LocalText(std::chrono::system_clock::time_point t) {
  std::string iso = IsoUtcTime(t);  // 2026-12-25T15:12:30Z
  iso[10] = ' ';
  iso.pop_back();
  return iso;
}

}  // namespace

std::string ScanMapfile(const ScanRecord& r) {
  const int64_t end = std::max(r.drive.sectors_total, r.range_last + 1);
  const bool whole = r.passes_finished > 0;
  const int64_t covered_end = whole ? r.range_last + 1 : std::min(r.reached, r.range_last + 1);
  Runs runs(std::max<int64_t>(end, 1), '?');
  runs.Paint(r.range_first, covered_end, '+');
  for (const BlockEntry& b : r.blocks) {
    if (b.recovered || !IsErrorEntry(b)) continue;
    runs.Paint(b.first, b.last + 1, '/');
    // Read on past the failing sector: what was read is known; what the drive offered before
    // the failing sector too.
    if (b.read_on_end >= 0) runs.Paint(b.first, b.read_on_end, '+');
  }
  // Bad sectors last, so that a later pass's unknown block never hides one.
  for (const BlockEntry& b : r.blocks) {
    if (b.recovered || b.failing_sector < b.first || b.failing_sector > b.last) continue;
    runs.Paint(b.failing_sector, b.failing_sector + 1, '-');
    for (const int64_t bad : b.bad_sectors) runs.Paint(bad, bad + 1, '-');
  }
  const bool finished = r.ending == ScanEnding::Finished;
  char status[80];
  std::snprintf(status, sizeof status, "0x%08llX     %c               1\n",
                Bytes(std::max(covered_end, int64_t{0})), finished ? '+' : '?');
  return "# Mapfile. Created by VORN " + r.version + "\n" +
         "# Command line: vorn SCAN\n"
         "# Start time:   " +
         LocalText(r.start_time) +
         "\n# Current time: " + LocalText(r.start_time + std::chrono::microseconds(r.duration_us)) +
         "\n" + (finished ? "# Finished\n" : "# Interrupted\n") +
         "# current_pos  current_status  current_pass\n" + status +
         "#      pos        size  status\n" + runs.Lines();
}

}  // namespace vorn
