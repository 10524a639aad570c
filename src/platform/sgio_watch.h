// SPDX-License-Identifier: GPL-2.0-or-later
// Ends a blocking system call that runs too long. A watcher thread looks every 10 ms and
// sends the calling thread a signal whose handler does not restart the call when it finds
// the same call still running at two looks in a row, so after 10-20 ms. It parks after a
// second without calls, so an idle console costs nothing; the first call after that wakes it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vorn {

class CallWatch {
 public:
  static constexpr uint32_t kLookUs = 10'000;

  CallWatch();
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Around one blocking, interruptible system call on the calling thread.
  void Enter();
  // True when the watch interrupted the call. Its handler has run by then, so no stray EINTR
  // can end a later system call of this thread.
  bool Leave();

 private:
  void Run();

  // (call number << 2) | state: the calling thread and the watcher move it by
  // compare-exchange, so a signal is only ever sent into the call it was meant for.
  std::atomic<uint64_t> phase_{0};
  std::atomic<bool> parked_{false};
  std::atomic<pthread_t> caller_{};
  uint64_t calls_ = 0;
  uint32_t handled_before_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false, stopping_ = false;
  std::thread thread_;
};

}  // namespace vorn
