// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console_speaker.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace vorn {
namespace {

constexpr uint32_t kPitClockHz = 1'193'180;  // the speaker's divisor counts this clock

}  // namespace

ConsoleSpeaker::ConsoleSpeaker(int fd) : fd_(fd) {
  char type = 0;
  console_ = ioctl(fd_, KDGKBTYPE, &type) == 0;  // answers only on a virtual console
}

ConsoleSpeaker::~ConsoleSpeaker() {
  ToneOff();
}

void ConsoleSpeaker::ToneOn(uint32_t hz) {
  if (!console_ || hz == 0) return;
  ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(kPitClockHz / hz));
}

void ConsoleSpeaker::ToneOff() {
  if (console_) ioctl(fd_, KIOCSOUND, 0UL);
}

}  // namespace vorn
