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
// The last native LBA, or -1 when READ NATIVE MAX ADDRESS ends with ERR.
int32_t ReadNativeMax(Vorn& v, bool verbose);

// How ID reports a wait that did not complete; empty for Completed.
std::string_view WaitFailureText(WaitResult result);

}  // namespace vorn
