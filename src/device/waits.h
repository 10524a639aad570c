// SPDX-License-Identifier: GPL-2.0-or-later
// Polling the drive until it reaches a state, the limit runs out, Esc, or an error. Every
// poll loop of the system runs through one engine, each described by a WaitRule; each wait
// returns what the drive said at its last look.
#pragma once

#include <array>
#include <cstdint>

#include "device/status_flags.h"

namespace vorn {

struct DeviceContext;

enum class WaitResult : uint8_t { Completed = 0, TimeOut = 1, UserBreak = 2, DeviceError = 3 };

// How a wait ended and what the drive said when it did: the status and error registers of
// its last look, decoded as the lights show them, and the number of polls it ran. Converts
// to its result, for the callers that only ask how it ended.
struct WaitReply {
  WaitResult result = WaitResult::Completed;
  StatusFlags flags;
  int32_t polls = 0;

  constexpr operator WaitResult() const { return result; }
};

using Awaited = bool (*)(const StatusFlags&);

// What one poll does, in its order. The position of each step is observable: a refresh is a
// bus access, an Esc test reads the keyboard, a wait lets time pass.
enum class PollStep : uint8_t { None, Refresh, Wait, Esc };
using PollSteps = std::array<PollStep, 3>;

struct WaitRule {
  Awaited awaited = nullptr;
  int32_t polls = 0;       // at most this many polls
  int32_t timeout_at = 0;  // once this many polls have run the result is TimeOut
  PollSteps poll{};
  uint32_t interval_us = 10'000;  // one Wait step
  bool look_first = true;         // a refresh, and a test of the state, before the first poll
  bool select = true;             // each refresh selects the device (RefreshIndicators)
  bool busy_aware = false;  // a Wait may end as soon as the bus sees BSY drop (the count stays)
  bool err_ends = false;    // ERR after a poll's steps ends the wait
  bool tests_err = false;   // ERR at the end makes the result DeviceError, before all else
  bool distrust_odd_first_look = false;  // DRQ, DF, or BSY and DRDY clear: TimeOut next poll
  int32_t esc_from = 1;                  // Esc steps of the polls before this one look at nothing
};

WaitReply RunWait(DeviceContext& v, const WaitRule& w);

// Limits count polls of 10 ms: 100 is about a second.
WaitReply WaitNotBusy(DeviceContext& v, int32_t limit);
WaitReply WaitReady(DeviceContext& v, int32_t limit);
WaitReply WaitSeekComplete(DeviceContext& v, int32_t limit);
WaitReply WaitDataRequest(DeviceContext& v, int32_t limit);
WaitReply WaitDataReady(DeviceContext& v);
WaitReply WaitCommandReady(DeviceContext& v);
WaitReply WaitDriveReady(DeviceContext& v);
WaitReply WaitProbeReady(DeviceContext& v);
void ResetChannel(DeviceContext& v, uint16_t duration);

// States that several waits await.
bool NotBusy(const StatusFlags& f);
bool ReadyNotBusy(const StatusFlags& f);

}  // namespace vorn
