// The machine the system runs on: port bus, clock, keyboard, speaker and text console.
// Every part has a real implementation (platform/, sim/) and a virtual one for tests.
#pragma once

#include <cstdint>
#include <span>

namespace vorn {

class TextConsole;
struct Clock;

// One access is exactly one bus cycle, done at once and in program order.
struct PortBus {
  virtual ~PortBus() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  // Waits `us` microseconds on `clock`, but returns as soon as the device answering at
  // `status_port` has left BSY, where the bus can know that (the simulated drive and SG_IO do).
  // Pollers that count fixed-interval polls then count exactly the same and waste no time.
  virtual void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us);
  // String transfers: one word access per element, in order (the raw-port bus uses the
  // processor's string instructions).
  virtual void InWords(uint16_t port, std::span<uint16_t> words) {
    for (auto& w : words) w = In16(port);
  }
  virtual void OutWords(uint16_t port, std::span<const uint16_t> words) {
    for (auto w : words) Out16(port, w);
  }
};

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
  virtual TimeOfDay Time() = 0;
  virtual Date Today() = 0;
  virtual void WaitUs(uint32_t us) = 0;
  // Charged for every port access; only virtual time uses it.
  virtual void ChargePortAccess() {}
  void WaitMs(uint16_t ms) { WaitUs(uint32_t{ms} * 1000u); }
};

// DOS key codes: printable bytes as they are, extended keys as 0 then the scan code.
struct Keyboard {
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  virtual uint8_t ReadKey() = 0;  // blocks until a key is there
};

struct Speaker {
  virtual ~Speaker() = default;
  virtual void ToneOn(uint32_t hz) = 0;
  virtual void ToneOff() = 0;
};

inline void PortBus::WaitWhileBusy(uint16_t, Clock& clock, uint32_t us) {
  clock.WaitUs(us);
}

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
  void WaitWhileBusy(uint16_t status_port, uint32_t us) {
    bus.WaitWhileBusy(status_port, clock, us);
  }
};

}  // namespace vorn
