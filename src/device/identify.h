// SPDX-License-Identifier: GPL-2.0-or-later
// Reading IDENTIFY DEVICE and the native maximum address of the current drive. Prints nothing.
#pragma once

#include <array>
#include <cstdint>

#include "device/identify_decode.h"
#include "device/waits.h"

namespace vorn {

struct DeviceContext;

// What IDENTIFY DEVICE gave: the wait that ended it (BSY clear before the command, then DRQ),
// and the 256 words when both completed.
struct IdentifyReply {
  WaitReply wait;
  std::array<uint16_t, kIdentifyWords> words{};
};
// Waits up to `limit` polls for BSY to clear, issues IDENTIFY DEVICE, waits up to `limit`
// polls for its data and reads it.
IdentifyReply ReadIdentify(DeviceContext& v, int32_t limit);
// What READ NATIVE MAX ADDRESS said: the last native LBA, or -1 when the command ended with
// ERR or did not end (result TimeOut: still busy after 10 s).
struct NativeMax {
  WaitResult result = WaitResult::Completed;
  uint8_t status = 0, error = 0;  // as the drive left them
  int64_t address = -1;
  bool ext = false;  // read with READ NATIVE MAX ADDRESS EXT: SET MAX ADDRESS EXT follows it
};
// Issues the command and waits for it without selecting the device again, since the
// device/head register holds LBA bits 24-27 afterwards. Prints nothing. READ NATIVE MAX
// ADDRESS (F8h) unless the answer may lie beyond 28 bits: a drive with 48-bit commands whose
// capacity already reaches LBA 0FFFFFFFh is asked with READ NATIVE MAX ADDRESS EXT (27h), and
// one whose F8h answer is 0FFFFFFFh, the most 28 bits say, is asked again with 27h.
NativeMax ReadNativeMax(DeviceContext& v);
// The same in the form chosen: EXT (27h, the address read back with the HOB bit) or not.
NativeMax ReadNativeMax(DeviceContext& v, bool ext);

}  // namespace vorn
