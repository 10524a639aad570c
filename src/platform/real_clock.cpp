// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/real_clock.h"

#include <errno.h>
#include <sys/prctl.h>
#include <time.h>

namespace vorn {
namespace {

// Supplies time readings, dates and waits from the Linux clocks. Each monotonic reading leaves its
// value and a running count in a per-thread record, from which RecentMonotonicUs can answer
// without asking the clock again. Dates and times follow the settable wall clock; NowUs and WaitUs
// use the monotonic one.
constexpr uint64_t kNsPerUs = 1000, kNsPerS = 1'000'000'000;

tm LocalNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return local;
}

struct Reading {
  uint64_t count = 0;
  uint64_t us = 0;
};
thread_local Reading latest;

}  // namespace

uint64_t ReadMonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t us =
      (static_cast<uint64_t>(ts.tv_sec) * kNsPerS + static_cast<uint64_t>(ts.tv_nsec)) / kNsPerUs;
  latest = {latest.count + 1, us};
  return us;
}

uint64_t MonotonicReadings() {
  return latest.count;
}

// A count other than the caller's means this thread has read the clock since, so that reading
// serves.
uint64_t RecentMonotonicUs(uint64_t readings) {
  return latest.count != readings ? latest.us : ReadMonotonicUs();
}

RealClock::RealClock() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

uint64_t RealClock::NowUs() {
  return ReadMonotonicUs();
}

TimeOfDay RealClock::Time() {
  // To the kernel's tick: enough for hundredths, and free to read where the precise clock is a
  // system call; the lights ask for the time at every refresh.
  timespec ts{};
  clock_gettime(CLOCK_REALTIME_COARSE, &ts);
  // The conversion to local time runs once per second; only the hundredths are fresh each call.
  if (ts.tv_sec != cached_second_) {
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    cached_second_ = ts.tv_sec;
    cached_time_ = {static_cast<uint8_t>(t.tm_hour), static_cast<uint8_t>(t.tm_min),
                    static_cast<uint8_t>(t.tm_sec > 59 ? 59 : t.tm_sec), 0};
  }
  TimeOfDay now = cached_time_;
  now.hundredths = static_cast<uint8_t>(ts.tv_nsec / 10'000'000);
  return now;
}

Date RealClock::Today() {
  const tm t = LocalNow();
  return {static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint8_t>(t.tm_mon + 1),
          static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_wday)};
}

void RealClock::WaitUs(uint32_t us) {
  // Runs before the deadline is set, so the hook's time adds to the wait.
  if (wait_hook_) wait_hook_();
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const uint64_t ns = static_cast<uint64_t>(until.tv_nsec) + uint64_t{us} * kNsPerUs;
  until.tv_sec += static_cast<time_t>(ns / kNsPerS);
  until.tv_nsec = static_cast<long>(ns % kNsPerS);
  // The deadline is absolute, so resuming after a signal does not lengthen the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace vorn
