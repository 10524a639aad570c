// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker: KIOCSOUND on a Linux virtual console; silent anywhere else.
#pragma once

#include "device/machine.h"

namespace vorn {

class ConsoleSpeaker : public Speaker {
 public:
  explicit ConsoleSpeaker(int fd);  // the terminal's descriptor
  ~ConsoleSpeaker() override;
  void ToneOn(uint32_t hz) override;
  void ToneOff() override;
  bool audible() const { return console_; }

 private:
  int fd_;
  bool console_ = false;
};

}  // namespace vorn
