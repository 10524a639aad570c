// The host protected area commands.
#pragma once

namespace vorn {

struct Vorn;

// RHPA: identifies the drive, then reads and shows its native maximum address.
void RHPA(Vorn& v);

}  // namespace vorn
