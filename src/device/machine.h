// SPDX-License-Identifier: GPL-2.0-or-later
// The machine the system runs on: port bus, clock, keyboard, speaker and text console.
// Every part has a real implementation (platform/, sim/) and a virtual one for tests.
#pragma once

#include <cstdint>
#include <span>

#include "console/machine_parts.h"

namespace vorn {

class TextConsole;

// One access is exactly one bus cycle, done at once and in program order.
struct PortBus {
  virtual ~PortBus() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  // Waits `us` microseconds on `clock`. One rule on every bus: when the device answering at
  // `status_port` is busy at the call and leaves BSY sooner, the wait ends then; a device that
  // is not busy at the call gets the whole wait, as with a plain clock wait. The simulated
  // drive and SG_IO know when BSY ends; any other bus (raw ports) reads the status register
  // every few microseconds in between. Pollers that count fixed-interval polls then count
  // exactly the same on every bus and waste no time. Virtual time takes every wait whole.
  virtual void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us);
  // True when the bus's latest clock reading, once the device at `status_port` has been seen
  // out of BSY, was taken as its command ended (Clock::RecentUs gives it): a caller timing
  // the command may take that for its end instead of reading the clock again.
  virtual bool ReadsClockAtCommandEnd(uint16_t /*status_port*/) { return false; }
  // String transfers: one word access per element, in order (the raw-port bus uses the
  // processor's string instructions).
  virtual void InWords(uint16_t port, std::span<uint16_t> words) {
    for (auto& w : words) w = In16(port);
  }
  virtual void OutWords(uint16_t port, std::span<const uint16_t> words) {
    for (auto w : words) Out16(port, w);
  }
};

struct Machine {
  PortBus& bus;
  Clock& clock;
  Keyboard& keys;
  Speaker& speaker;
  TextConsole& console;

  uint8_t In8(uint16_t port) {
    clock.ChargePortAccess();
    return bus.In8(port);
  }
  uint16_t In16(uint16_t port) {
    clock.ChargePortAccess();
    return bus.In16(port);
  }
  void Out8(uint16_t port, uint8_t value) {
    clock.ChargePortAccess();
    bus.Out8(port, value);
  }
  void Out16(uint16_t port, uint16_t value) {
    clock.ChargePortAccess();
    bus.Out16(port, value);
  }
  // A run of word accesses at one port through the bus's string transfer; each word is
  // still one access and costs one.
  void InWords(uint16_t port, std::span<uint16_t> words) {
    clock.ChargePortAccesses(words.size());
    bus.InWords(port, words);
  }
  void OutWords(uint16_t port, std::span<const uint16_t> words) {
    clock.ChargePortAccesses(words.size());
    bus.OutWords(port, words);
  }
  void WaitWhileBusy(uint16_t status_port, uint32_t us) {
    bus.WaitWhileBusy(status_port, clock, us);
  }
};

}  // namespace vorn
