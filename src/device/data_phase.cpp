// SPDX-License-Identifier: GPL-2.0-or-later
#include "device/data_phase.h"

#include "device/ata.h"
#include "device/device_context.h"
#include "device/indicators.h"

namespace vorn {
namespace {

// One sector is 256 transfers. A drive that keeps DRQ or BSY up far beyond that is stuck;
// the stepwise phase gives up instead of spinning for ever, and waits between steps that find
// the drive busy without data, so that giving up takes a few seconds, not a moment.
constexpr int32_t kStepwiseSteps = 2 * 256 + 500;
constexpr uint32_t kPollUs = 10'000;
constexpr int32_t kEscAfterPolls = 100;
constexpr uint32_t kResetHoldUs = 10'000;
constexpr int32_t kResetPolls = 3000;  // 30 s of 10 ms polls

bool DataOrFailure(const StatusFlags& f) {
  return f.dreq || (!f.busy && f.err);
}

WaitRule SectorWait(Awaited awaited, int32_t limit, bool select) {
  return {.awaited = awaited,
          .polls = limit,
          .timeout_at = limit,
          .poll = {PollStep::Wait, PollStep::Refresh, PollStep::Esc},
          .select = select,
          .busy_aware = true,
          .esc_from = kEscAfterPolls};
}

template <typename Step>
bool RunStepwise(DeviceContext& v, Step step) {
  for (int32_t steps = 0; v.flags.dreq || v.flags.busy; ++steps) {
    if (steps == kStepwiseSteps) return false;
    const bool data = v.flags.dreq;
    step();
    for (int i = 0; i < 3; ++i) RefreshIndicatorsNoSelect(v);
    if (!data && v.flags.busy) v.m.WaitWhileBusy(v.dev.status, kPollUs);
  }
  return true;
}

}  // namespace

void ReadDataWords(DeviceContext& v, std::span<uint16_t> words) {
  v.m.InWords(v.dev.data, words);
}

void WriteDataWords(DeviceContext& v, std::span<const uint16_t> words) {
  v.m.OutWords(v.dev.data, words);
}

WaitReply WaitSectorRequest(DeviceContext& v, int32_t limit) {
  WaitReply r = RunWait(v, SectorWait(DataOrFailure, limit, false));
  if (r.result == WaitResult::Completed && !r.flags.dreq) r.result = WaitResult::DeviceError;
  return r;
}

WaitReply WaitSectorDone(DeviceContext& v, int32_t limit, bool select) {
  return RunWait(v, SectorWait(NotBusy, limit, select));
}

bool EndBrokenCommand(DeviceContext& v) {
  RefreshIndicators(v);
  if (!v.flags.busy && !v.flags.dreq) return false;
  v.m.Out8(v.dev.control, ata::kControlSrst);
  v.m.clock.WaitUs(kResetHoldUs);
  v.m.Out8(v.dev.control, 0x00);
  v.m.clock.WaitUs(kResetHoldUs);
  RunWait(v, {.awaited = NotBusy,
              .polls = kResetPolls,
              .timeout_at = kResetPolls,
              .poll = {PollStep::Wait, PollStep::Refresh},
              .busy_aware = true});
  return true;
}

bool DrainDataPhase(DeviceContext& v) {
  return RunStepwise(v, [&] { v.m.In8(v.dev.data); });
}

bool FillDataPhase(DeviceContext& v, uint16_t word) {
  return RunStepwise(v, [&] { v.m.Out16(v.dev.data, word); });
}

}  // namespace vorn
