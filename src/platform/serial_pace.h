// SPDX-License-Identifier: GPL-2.0-or-later
// How often the screen may be sent on a slow line. On a serial console every byte costs the
// line's time (ten bits a byte), so updates are spaced for the screen to use at most a
// twentieth of it; cells changed meanwhile wait for the next update, none is dropped.
#pragma once

#include <cstdint>

namespace vorn {

inline constexpr uint64_t kScreenShareDivisor = 20;
inline constexpr uint64_t kBytesPerCell = 8;  // a cursor move and the character, on average

// The line's speed in bytes a second when fd is a serial port; 0 for any other terminal.
uint32_t SerialLineBytesPerSecond(int fd);

// The least gap after an update of `cells` cells before the next, `min_gap_us` at the least.
constexpr uint64_t FlushGapUs(uint64_t cells, uint32_t line_bytes_per_s, uint64_t min_gap_us) {
  if (line_bytes_per_s == 0) return min_gap_us;
  const uint64_t gap = cells * kBytesPerCell * 1'000'000 * kScreenShareDivisor / line_bytes_per_s;
  return gap > min_gap_us ? gap : min_gap_us;
}

}  // namespace vorn
