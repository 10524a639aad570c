// Repairing the sector a failed block reports: read it, write it twice with BBh, verify it.
// A write to a sector the drive can reallocate makes it reallocate; the engine then scans the
// block again.
#pragma once

#include <array>
#include <cstdint>

namespace vorn {

struct Vorn;

inline constexpr uint16_t kRemapFillWord = 0xBBBB;
inline constexpr uint8_t kMaxRemapAttempts = 3;

void RemapBlock(Vorn& v);
// The five registers that name a failing sector, and after a 48-bit block the high-order
// address bytes too (else 0): the remapper's RemapRegisters.
std::array<uint8_t, 8> ReadFailingRegisters(Vorn& v);
void IssueRemapCommand(Vorn& v, uint8_t command);
bool RemapRead(Vorn& v);
bool RemapWrite(Vorn& v, uint8_t command);
bool RemapVerify(Vorn& v);

}  // namespace vorn
