// Identification, initialisation and standby of the current drive.
#pragma once

#include <cstdint>
#include <string_view>

#include "device/waits.h"

namespace vorn {

struct Vorn;

bool ID(Vorn& v);  // true when identification succeeded
void INIT(Vorn& v);
void I(Vorn& v);     // ID, then INIT when it succeeded; marks the drive ready
void STOP(Vorn& v);  // STANDBY IMMEDIATE without waiting
// What READ NATIVE MAX ADDRESS said: the last native LBA, or -1 when the command ended with
// ERR or did not end (result TimeOut: still busy after 10 s).
struct NativeMax {
  WaitResult result = WaitResult::Completed;
  uint8_t status = 0, error = 0;  // as the drive left them
  int32_t address = -1;
};
// Issues the command and waits for it without selecting the device again, since the
// device/head register holds LBA bits 24-27 afterwards. Prints nothing.
NativeMax ReadNativeMax(Vorn& v);

// How ID reports a wait that did not complete; empty for Completed.
std::string_view WaitFailureText(WaitResult result);

}  // namespace vorn
