// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of the machine that the console and every layer above it use: the clock, the
// keyboard and the speaker. The port bus and the Machine that bundles all parts are in
// device/machine.h. Each part has a real implementation (platform/) and a virtual one for tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct TimeOfDay {
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

struct Date {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, weekday = 0;  // weekday 0 = Sunday
};

struct Clock {
  virtual ~Clock() = default;
  virtual uint64_t NowUs() = 0;  // monotonic, from an arbitrary origin
  // How many readings NowUs has given, and the latest when one came after the count
  // `readings`, else a new one: where a reading is dear, code that knows the reading it
  // needs was taken (by the bus, as a command ended) takes it. A clock whose readings cost
  // nothing reads anew.
  virtual uint64_t Readings() { return 0; }
  virtual uint64_t RecentUs(uint64_t /*readings*/) { return NowUs(); }
  virtual TimeOfDay Time() = 0;
  virtual Date Today() = 0;
  virtual void WaitUs(uint32_t us) = 0;
  // Charged for every port access; only virtual time uses it.
  virtual void ChargePortAccess() {}
  // A string transfer's accesses, charged at once: a word's call each would be 256 calls a
  // sector where nothing is charged.
  virtual void ChargePortAccesses(size_t count) {
    for (size_t i = 0; i < count; ++i) ChargePortAccess();
  }
  // True when waiting costs no real time (virtual time in tests): a wait may then be taken
  // whole where a real clock would end it early.
  virtual bool WaitsAreFree() const { return false; }
  void WaitMs(uint16_t ms) { WaitUs(uint32_t{ms} * 1000u); }
};

// DOS key codes: printable bytes as they are, extended keys as 0 then the scan code.
struct Keyboard {
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;  // never waits
  virtual uint8_t ReadKey() = 0;  // blocks until a key is there
  // Called only where VORN waits for the user between non-blocking polls (the idle prompt, the
  // device list): rests until a key comes or a few milliseconds have passed, so that such a
  // loop costs almost no processor and still refreshes the lights hundreds of times a second.
  // A command's loop that polls for Esc between drive operations never rests.
  virtual void RestUntilKey() {}
  // Ctrl-C reads as Esc, which breaks whatever runs; only the prompt takes it as itself (3),
  // to say how to leave. A keyboard that never gives Ctrl-C has nothing to do here.
  virtual void TakeCtrlCAsItself(bool as_itself) { (void)as_itself; }
  // True once no key can come any more (the terminal went away): the keyboard then hands out
  // Esc, Enter and Alt-X over and over, and a question that would ask again ends instead.
  virtual bool InputEnded() const { return false; }
};

struct Speaker {
  virtual ~Speaker() = default;
  virtual void ToneOn(uint32_t hz) = 0;
  virtual void ToneOff() = 0;
};

}  // namespace vorn
