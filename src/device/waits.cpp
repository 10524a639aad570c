#include "device/waits.h"

#include "console/line_input.h"
#include "device/channels.h"
#include "device/indicators.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr uint32_t kPollUs = 10'000;

using Awaited = bool (*)(const StatusFlags&);

struct CallerLimitWait {
  Awaited awaited;
  bool tests_err;  // ERR decides the result at the end
  bool err_ends;   // ERR ends the wait at the poll that shows it
  // Only BSY clear is awaited, so the poll may end as soon as the bus sees BSY drop: the count
  // stays the same and no time is wasted.
  bool busy_aware = false;
};

// The limit is tested before the state: reaching it ends the wait with TimeOut even when the
// state has just been reached. The count is 64-bit so that L + 2 cannot overflow.
WaitResult RunCallerLimitWait(Vorn& v, int32_t limit, const CallerLimitWait& w) {
  const int64_t l = limit;
  int64_t n = 0;
  RefreshIndicators(v);
  while (n < l && !w.awaited(v.flags)) {
    ++n;
    if (w.busy_aware)
      v.m.WaitWhileBusy(v.dev.status, kPollUs);
    else
      v.m.clock.WaitUs(kPollUs);
    if (EscPressed(v)) n = l + 2;
    RefreshIndicators(v);
    if (w.err_ends && v.flags.err) n = l + 1;
  }
  if (w.tests_err && v.flags.err) return WaitResult::DeviceError;
  if (n == l + 2) return WaitResult::UserBreak;
  if (n >= l) return WaitResult::TimeOut;
  return WaitResult::Completed;
}

struct FixedLimitWait {
  Awaited awaited;
  int64_t limit;
  bool honours_esc;
  bool first_look;  // WaitProbeReady: distrust a device that looks odd at once
};

// Here the state is tested before the limit, and each turn refreshes before its 10 ms wait.
WaitResult RunFixedLimitWait(Vorn& v, const FixedLimitWait& w) {
  RefreshIndicators(v);
  int64_t n = 0;
  if (w.first_look) {
    const StatusFlags& f = v.flags;
    if (f.dreq || f.wrft || (!f.busy && !f.drdy)) n = w.limit;
  }
  while (!w.awaited(v.flags) && n <= w.limit) {
    RefreshIndicators(v);
    v.m.clock.WaitUs(kPollUs);
    ++n;
    if (w.honours_esc && EscPressed(v)) n = w.limit + 2;
  }
  if (n == w.limit + 2) return WaitResult::UserBreak;
  if (n >= w.limit) return WaitResult::TimeOut;
  return WaitResult::Completed;
}

bool NotBusy(const StatusFlags& f) {
  return !f.busy;
}
bool Ready(const StatusFlags& f) {
  return !f.busy && f.drdy;
}
bool SeekComplete(const StatusFlags& f) {
  return f.drsc && !f.busy;
}
bool DataRequest(const StatusFlags& f) {
  return f.dreq;
}
bool DataReady(const StatusFlags& f) {
  return f.dreq && f.drdy;
}
bool DriveReady(const StatusFlags& f) {
  return f.drdy;
}

}  // namespace

WaitResult WaitNotBusy(Vorn& v, int32_t limit) {
  return RunCallerLimitWait(v, limit, {NotBusy, false, false, true});
}

WaitResult WaitReady(Vorn& v, int32_t limit) {
  return RunCallerLimitWait(v, limit, {Ready, false, false});
}

WaitResult WaitSeekComplete(Vorn& v, int32_t limit) {
  return RunCallerLimitWait(v, limit, {SeekComplete, true, false});
}

WaitResult WaitDataRequest(Vorn& v, int32_t limit) {
  return RunCallerLimitWait(v, limit, {DataRequest, true, true});
}

WaitResult WaitDataReady(Vorn& v) {
  return RunFixedLimitWait(v, {DataReady, 100, false, false});
}

WaitResult WaitCommandReady(Vorn& v) {
  return RunFixedLimitWait(v, {Ready, 500, true, false});
}

WaitResult WaitDriveReady(Vorn& v) {
  return RunFixedLimitWait(v, {DriveReady, 500, true, false});
}

WaitResult WaitProbeReady(Vorn& v) {
  return RunFixedLimitWait(v, {Ready, 100, false, true});
}

void ResetChannel(Vorn& v, uint16_t duration) {
  const int k = duration / 10 > 0 ? duration / 10 : 1;
  v.m.Out8(v.dev.control, 0x04);
  for (int i = 0; i < k; ++i) {
    v.m.clock.WaitUs(3'000);
    RefreshIndicators(v);
  }
  v.m.Out8(v.dev.control, 0x00);
  for (int i = 0; i < k; ++i) {
    v.m.clock.WaitUs(100'000);
    RefreshIndicators(v);
    const StatusFlags& f = v.flags;
    const bool floating = f.busy && f.drdy && f.wrft && f.indx;
    if (!f.busy || floating || f.err) break;
  }
  v.m.Out8(v.dev.head, LegacySelect(v.dev.device_bit));
}

}  // namespace vorn
