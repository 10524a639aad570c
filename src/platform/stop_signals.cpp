// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace vorn {
namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int sig) {
  if (g_stop != 0) {  // asked twice: no more waiting for the block in hand
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_stop = sig;
}

}  // namespace

const volatile std::sig_atomic_t& CatchStopSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (sig == SIGHUP && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
  return g_stop;
}

}  // namespace vorn
