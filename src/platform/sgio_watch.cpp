// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_watch.h"

#include <sched.h>
#include <signal.h>
#include <time.h>

#include <chrono>

namespace vorn {
namespace {

// Ignored by default: a stray one, with no handler yet, ends nothing.
constexpr int kSignal = SIGURG;
constexpr uint64_t kIdle = 0, kInCall = 1, kKicked = 2;
constexpr int kParkAfterLooks = 100;  // a second without a call

std::atomic<uint32_t> g_handled{0};

extern "C" void OnKick(int) {
  g_handled.fetch_add(1, std::memory_order_relaxed);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_handler = OnKick;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a restarted SG_IO would send the command again
    sigaction(kSignal, &sa, nullptr);
  });
}

uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000 + uint64_t(ts.tv_nsec);
}

}  // namespace

CallWatch::CallWatch() {
  InstallHandler();
  thread_ = std::thread([this] { Run(); });
}

CallWatch::~CallWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CallWatch::Enter() {
  caller_.store(pthread_self(), std::memory_order_relaxed);
  handled_before_ = g_handled.load(std::memory_order_relaxed);
  phase_.store(++calls_ << 2 | kInCall);
  if (parked_.load()) {
    std::lock_guard lock(mutex_);
    woken_ = true;
    wake_.notify_all();
  }
}

bool CallWatch::Leave() {
  uint64_t in_call = calls_ << 2 | kInCall;
  if (phase_.compare_exchange_strong(in_call, calls_ << 2 | kIdle)) return false;
  // Kicked: the signal is pending or handled. Wait for the handler, bounded in case the
  // watcher could not send it.
  const uint64_t give_up = NowNs() + 1'000'000'000;
  while (g_handled.load(std::memory_order_relaxed) == handled_before_ && NowNs() < give_up)
    sched_yield();
  phase_.store(calls_ << 2 | kIdle);
  return true;
}

void CallWatch::Run() {
  std::unique_lock lock(mutex_);
  uint64_t seen = 0;
  int quiet = 0;
  while (!stopping_) {
    wake_.wait_for(lock, std::chrono::microseconds(kLookUs), [&] { return stopping_; });
    if (stopping_) break;
    const uint64_t p = phase_.load();
    const bool same_call = p >> 2 == seen >> 2;
    if ((p & 3) == kInCall && p == seen) {
      uint64_t expected = p;
      if (phase_.compare_exchange_strong(expected, (p & ~uint64_t{3}) | kKicked))
        pthread_kill(caller_.load(std::memory_order_relaxed), kSignal);
    }
    seen = p;
    quiet = same_call && (p & 3) == kIdle ? quiet + 1 : 0;
    if (quiet < kParkAfterLooks) continue;
    parked_.store(true);
    if (phase_.load() == p) wake_.wait(lock, [&] { return woken_ || stopping_; });
    woken_ = false;
    parked_.store(false);
    quiet = 0;
  }
}

}  // namespace vorn
