// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/stop_keys.h"

#include "console/key_codes.h"

namespace vorn {

bool StopKeys::KeyWaiting() {
  if (hook_) hook_();
  return stop_ != 0;
}

// Only asked for after KeyWaiting said yes, or by a question a headless run never asks:
// either way Esc is the safe answer, and nothing blocks.
uint8_t StopKeys::ReadKey() {
  return kKeyEsc;
}

}  // namespace vorn
