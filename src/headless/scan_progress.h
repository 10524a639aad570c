// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's progress on stderr: on a terminal one line rewritten in place a few times a
// second, elsewhere (a log, a pipe, the journal) one plain line every few seconds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn {

struct ProgressPoint {
  int64_t first = 0, last = 0;  // the range, in sectors
  int64_t current = 0;          // the next sector to scan
  uint64_t elapsed_us = 0;
  int64_t slow = 0, failed = 0;  // blocks so far: warnings, errors
};

// "42.7%  LBA 1234567  85.3 MB/s  0:01:12 left  slow 2  failed 1"
std::string ProgressLine(const ProgressPoint& p);

class ScanProgress {
 public:
  ScanProgress(std::FILE* out, bool terminal);
  // Told as often as the scan likes; writes only when the last line is old enough.
  void Update(const ProgressPoint& p);
  // The last line, so that the final state stands (and the terminal line ends).
  void Finish(const ProgressPoint& p);

 private:
  void Write(const ProgressPoint& p, bool last);

  std::FILE* out_;
  bool terminal_;
  uint64_t written_us_ = 0;
  bool any_ = false;
};

}  // namespace vorn
