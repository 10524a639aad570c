// Polling the drive until it reaches a state, the limit runs out, Esc, or an error. Every
// poll loop of the system runs through one engine, each described by a WaitSpec.
#pragma once

#include <array>
#include <cstdint>

namespace vorn {

struct DeviceContext;
struct StatusFlags;

enum class WaitResult : uint8_t { Completed = 0, TimeOut = 1, UserBreak = 2, DeviceError = 3 };

using Awaited = bool (*)(const StatusFlags&);

// What one poll does, in its order. The position of each step is observable: a refresh is a
// bus access, an Esc test reads the keyboard, a wait lets time pass.
enum class PollStep : uint8_t { None, Refresh, Wait, Esc };
using PollSteps = std::array<PollStep, 3>;

struct WaitSpec {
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

WaitResult RunWait(DeviceContext& v, const WaitSpec& w);
// The same, with the number of polls it ran, for waits that report their count.
struct CountedWait {
  WaitResult result = WaitResult::Completed;
  int32_t polls = 0;
};
CountedWait RunCountedWait(DeviceContext& v, const WaitSpec& w);

// Limits count polls of 10 ms: 100 is about a second.
WaitResult WaitNotBusy(DeviceContext& v, int32_t limit);
WaitResult WaitReady(DeviceContext& v, int32_t limit);
WaitResult WaitSeekComplete(DeviceContext& v, int32_t limit);
WaitResult WaitDataRequest(DeviceContext& v, int32_t limit);
WaitResult WaitDataReady(DeviceContext& v);
WaitResult WaitCommandReady(DeviceContext& v);
WaitResult WaitDriveReady(DeviceContext& v);
WaitResult WaitProbeReady(DeviceContext& v);
void ResetChannel(DeviceContext& v, uint16_t duration);

// States that several waits await.
bool NotBusy(const StatusFlags& f);
bool ReadyNotBusy(const StatusFlags& f);

}  // namespace vorn
