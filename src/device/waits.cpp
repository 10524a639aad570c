// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/waits.h"

#include "console/line_input.h"
#include "device/ata.h"
#include "device/channels.h"
#include "device/device_context.h"
#include "device/indicators.h"

namespace vorn {
namespace {

using S = PollStep;
// A wait with a caller's limit: a 10 ms wait, the Esc test, then the refresh.
constexpr PollSteps kWaitEscRefresh{S::Wait, S::Esc, S::Refresh};
// A wait with a fixed limit: the refresh comes before the wait, so each test sees the status
// read just before the previous wait.
constexpr PollSteps kRefreshWaitEsc{S::Refresh, S::Wait, S::Esc};
constexpr PollSteps kRefreshWait{S::Refresh, S::Wait};
constexpr PollSteps kWaitRefresh{S::Wait, S::Refresh};

// The limit is tested before the state: reaching it ends the wait with TimeOut even when the
// state has just been reached.
WaitRule CallerLimit(Awaited awaited, int32_t limit) {
  return {.awaited = awaited, .polls = limit, .timeout_at = limit, .poll = kWaitEscRefresh};
}

// The state is tested before the limit, so one poll more runs; a state first seen once the
// count has reached the limit still counts as TimeOut.
WaitRule FixedLimit(Awaited awaited, int32_t limit, bool honours_esc) {
  return {.awaited = awaited,
          .polls = limit + 1,
          .timeout_at = limit,
          .poll = honours_esc ? kRefreshWaitEsc : kRefreshWait};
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
bool Never(const StatusFlags&) {
  return false;
}
// After a reset: BSY clear, a floating bus (BSY, DRDY, DF and IDX all set), or ERR.
bool Settled(const StatusFlags& f) {
  const bool floating = f.busy && f.drdy && f.wrft && f.indx;
  return !f.busy || floating || f.err;
}

bool LooksOdd(const StatusFlags& f) {
  return f.dreq || f.wrft || (!f.busy && !f.drdy);
}

void Refresh(DeviceContext& v, const WaitRule& w) {
  if (w.select)
    RefreshIndicators(v);
  else
    RefreshIndicatorsNoSelect(v);
}

void PollWait(DeviceContext& v, const WaitRule& w) {
  if (w.busy_aware)
    v.m.WaitWhileBusy(v.dev.status, w.interval_us);
  else
    v.m.clock.WaitUs(w.interval_us);
}

}  // namespace

bool NotBusy(const StatusFlags& f) {
  return !f.busy;
}

bool ReadyNotBusy(const StatusFlags& f) {
  return f.drdy && !f.busy;
}

WaitReply RunWait(DeviceContext& v, const WaitRule& w) {
  int32_t n = 0;
  bool broken = false, errored = false;
  if (w.look_first) {
    Refresh(v, w);
    if (w.distrust_odd_first_look && LooksOdd(v.flags)) n = w.timeout_at;
  }
  const auto reached = [&] { return (n > 0 || w.look_first) && w.awaited(v.flags); };
  while (n < w.polls && !reached()) {
    ++n;
    for (PollStep step : w.poll) {
      if (step == S::Refresh) Refresh(v, w);
      if (step == S::Wait) PollWait(v, w);
      if (step == S::Esc && n >= w.esc_from && EscPressed(v)) broken = true;
    }
    if (w.err_ends && v.flags.err) errored = true;
    if (broken || errored) break;
  }
  WaitResult result = WaitResult::Completed;
  if (w.tests_err && v.flags.err)
    result = WaitResult::DeviceError;
  else if (broken)
    result = WaitResult::UserBreak;
  else if (errored || n >= w.timeout_at)
    result = WaitResult::TimeOut;
  return {result, v.flags, n};
}

WaitReply WaitNotBusy(DeviceContext& v, int32_t limit) {
  WaitRule w = CallerLimit(NotBusy, limit);
  // Only BSY clear is awaited, so the poll may end as soon as the bus sees BSY drop: the count
  // stays the same and no time is wasted.
  w.busy_aware = true;
  return RunWait(v, w);
}

WaitReply WaitReady(DeviceContext& v, int32_t limit) {
  return RunWait(v, CallerLimit(Ready, limit));
}

WaitReply WaitSeekComplete(DeviceContext& v, int32_t limit) {
  WaitRule w = CallerLimit(SeekComplete, limit);
  w.tests_err = true;
  return RunWait(v, w);
}

WaitReply WaitDataRequest(DeviceContext& v, int32_t limit) {
  WaitRule w = CallerLimit(DataRequest, limit);
  w.err_ends = w.tests_err = true;
  return RunWait(v, w);
}

WaitReply WaitDataReady(DeviceContext& v) {
  return RunWait(v, FixedLimit(DataReady, 100, false));
}

WaitReply WaitCommandReady(DeviceContext& v) {
  return RunWait(v, FixedLimit(Ready, 500, true));
}

WaitReply WaitDriveReady(DeviceContext& v) {
  return RunWait(v, FixedLimit(DriveReady, 500, true));
}

WaitReply WaitProbeReady(DeviceContext& v) {
  WaitRule w = FixedLimit(Ready, 100, false);
  // Nothing drives the bus, or the device is in a state the probe does not trust.
  w.distrust_odd_first_look = true;
  return RunWait(v, w);
}

void ResetChannel(DeviceContext& v, uint16_t duration) {
  const int32_t k = duration / 10 > 0 ? duration / 10 : 1;
  const WaitRule hold{.awaited = Never,
                      .polls = k,
                      .timeout_at = k,
                      .poll = kWaitRefresh,
                      .interval_us = 3'000,
                      .look_first = false};
  WaitRule settle = hold;
  settle.awaited = Settled;
  settle.interval_us = 100'000;
  v.m.Out8(v.dev.control, ata::kControlSrst);
  RunWait(v, hold);
  v.m.Out8(v.dev.control, 0x00);
  RunWait(v, settle);
  v.m.Out8(v.dev.head, LegacySelect(v.dev.device_bit));
}

}  // namespace vorn
