// SPDX-License-Identifier: GPL-2.0-or-later
// rx_data: a device that has data waiting in its data register from power-on, as a device
// left mid-transfer or one that streams data does. The words are offered a sector's worth at
// a time under DRQ, which drops once the last one has been read; a command or a reset
// abandons what is left.
#include <algorithm>

#include "sim/commands.h"

namespace vorn::sim {

void OfferRxData(SimDrive& d) {
  const std::vector<uint16_t>& words = d.desc.rx_words;
  const size_t n = std::min(d.buf.size(), words.size() - d.rx_next);
  if (n == 0) return;
  std::copy_n(words.begin() + static_cast<std::ptrdiff_t>(d.rx_next), n, d.buf.begin());
  d.rx_next += n;
  d.OfferData(d.rx_next < words.size() ? OfferRxData : nullptr);
  d.read_end_ = d.buf.data() + n - 1;  // the last word offered ends this part
}

}  // namespace vorn::sim
