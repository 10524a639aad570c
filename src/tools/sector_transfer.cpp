#include "tools/sector_transfer.h"

#include "device/data_phase.h"

namespace vorn {

WaitResult SendSector(DeviceContext& v, std::span<const uint16_t> words, bool select) {
  if (const WaitResult r = WaitSectorRequest(v, kSectorWaitPolls); r != WaitResult::Completed)
    return r;
  WriteDataWords(v, words);
  return WaitSectorDone(v, kSectorWaitPolls, select);
}

WaitResult ReceiveSector(DeviceContext& v, std::span<uint16_t> words) {
  const WaitResult r = WaitSectorRequest(v, kSectorWaitPolls);
  if (r == WaitResult::Completed) ReadDataWords(v, words);
  return r;
}

}  // namespace vorn
