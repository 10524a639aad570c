// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/identify.h"

#include "device/ata.h"
#include "device/channels.h"
#include "device/data_phase.h"
#include "device/device_context.h"
#include "device/indicators.h"
#include "device/task_file.h"

namespace vorn {
namespace {

// Issues IDENTIFY DEVICE and READ NATIVE MAX ADDRESS, each as a register write followed by a
// polled wait. ReadIdentify hands the words back without storing them in v.drive, while
// ReadNativeMax(v) chooses its form from v.drive, which must therefore already describe the
// current drive.
constexpr int32_t kNativeMaxPolls = 1000;

}  // namespace

IdentifyReply ReadIdentify(DeviceContext& v, int32_t limit) {
  IdentifyReply r{.wait = WaitNotBusy(v, limit)};
  // Nothing is written to a drive that is still busy; the words then stay zero.
  if (r.wait != WaitResult::Completed) return r;
  WriteRegisters(v, {.head = v.dev.device_bit, .command = ata::kIdentifyDevice},
                 order::kHeadCommand);
  r.wait = WaitDataRequest(v, limit);
  if (r.wait != WaitResult::Completed) return r;
  ReadDataWords(v, r.words);
  // Sampled again after the transfer, so the reply's flags show how the drive stood once its data
  // was read, not at DRQ.
  r.wait.flags = RefreshIndicators(v);
  return r;
}

NativeMax ReadNativeMax(DeviceContext& v) {
  const DriveInfo& d = v.drive;
  if (!Supports48Bit(d)) return ReadNativeMax(v, false);
  if (ata::NeedsLba48(0, static_cast<uint64_t>(LbaCapacity(d)))) return ReadNativeMax(v, true);
  // The 28-bit answer tops out at 0FFFFFFFh: a drive that gives it may have more.
  const NativeMax r = ReadNativeMax(v, false);
  return r.address == static_cast<int64_t>(ata::kLba28Sectors) ? ReadNativeMax(v, true) : r;
}

NativeMax ReadNativeMax(DeviceContext& v, bool ext) {
  const TaskFile tf{.head = ata::LbaHead(v.dev.device_bit),
                    .command = ext ? ata::kReadNativeMaxAddressExt : ata::kReadNativeMaxAddress};
  if (ext)
    WriteRegisters(v, tf, order::kFullExt);
  else
    WriteRegisters(v, tf, order::kFull);
  // A drive that never clears BSY is given 10 s, as long as ID waits, and then counts as failed.
  const WaitReply w = RunWait(v, {.awaited = NotBusy,
                                  .polls = kNativeMaxPolls,
                                  .timeout_at = kNativeMaxPolls + 1,
                                  .poll = {PollStep::Wait, PollStep::Refresh},
                                  .select = false,
                                  .busy_aware = true});
  // The address starts at -1 and is replaced only when neither BSY nor ERR is set.
  NativeMax r{.status = w.flags.status, .error = w.flags.error, .ext = ext};
  // BSY is tested first, because the other status bits mean nothing while it is set.
  if (w.flags.busy)
    r.result = WaitResult::TimeOut;
  else if (w.flags.err)
    r.result = WaitResult::DeviceError;
  else
    r.address = ext ? ReadBackLba48(v) : ReadBackLba(v);
  return r;
}

}  // namespace vorn
