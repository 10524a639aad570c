// SPDX-License-Identifier: GPL-2.0-or-later
// A disk behind the SG_IO shim that answers every command at once and well: what is left of
// a command's time is VORN's own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "platform/sgio_transport.h"

namespace vorn {

// The status return of a command that ended well (descriptor sense, ATA return descriptor).
inline SgioReply SuccessfulReply() {
  SgioReply r;
  r.scsi_status = 0x02;
  r.driver_status = 0x08;
  const uint8_t sense[] = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14, 0x09, 0x0C, 0,
                           0,    0,    0,    0,    0, 0, 0, 0,  0,    0x40, 0x50};
  std::copy(std::begin(sense), std::end(sense), r.sense.begin());
  r.sense_length = sizeof sense;
  return r;
}

// A data-in command gets its buffer filled with 5Ah.
class InstantDisk : public SgioTransport {
 public:
  void Start(const SgioRequest& r) override {
    if (r.direction == DataDirection::In) std::fill(r.data.begin(), r.data.end(), uint8_t{0x5A});
    running_ = true;
  }
  std::optional<SgioReply> Poll(uint32_t) override {
    if (!running_) return std::nullopt;
    running_ = false;
    return SuccessfulReply();
  }

 private:
  bool running_ = false;
};

}  // namespace vorn
