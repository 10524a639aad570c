// Identification, initialisation and standby of the current drive.
#pragma once

#include <cstdint>

namespace vorn {

struct Vorn;

bool ID(Vorn& v);  // true when identification succeeded
void INIT(Vorn& v);
void I(Vorn& v);     // ID, then INIT when it succeeded; marks the drive ready
void STOP(Vorn& v);  // STANDBY IMMEDIATE without waiting
// The last native LBA, or -1 when READ NATIVE MAX ADDRESS ends with ERR.
int32_t ReadNativeMax(Vorn& v, bool verbose);

}  // namespace vorn
