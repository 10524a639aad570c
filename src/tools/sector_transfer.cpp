// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/sector_transfer.h"

#include "device/data_phase.h"

namespace vorn {

// Runs one sector's data phase in either direction: a bounded wait for the drive's request, then
// the words and, when sending, a second wait for the drive to finish.
WaitReply SendSector(DeviceContext& v, std::span<const uint16_t> words, bool select) {
  if (const WaitReply r = WaitSectorRequest(v, kSectorWaitPolls); r != WaitResult::Completed)
    return r;
  WriteDataWords(v, words);
  return WaitSectorDone(v, kSectorWaitPolls, select);
}

WaitReply ReceiveSector(DeviceContext& v, std::span<uint16_t> words) {
  const WaitReply r = WaitSectorRequest(v, kSectorWaitPolls);
  if (r == WaitResult::Completed) ReadDataWords(v, words);
  return r;
}

}  // namespace vorn
