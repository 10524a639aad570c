// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/raw_port_bus.h"

#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

#include <algorithm>

#include "device/ata.h"
#include "device/channels.h"
#include "platform/capabilities.h"
#include "platform/io_port_owners.h"

namespace vorn {
namespace {

constexpr uint8_t kNoInterrupts = 0x02;  // nIEN in the device control register

bool IsControlPort(uint16_t port) {
  for (const auto& c : kChannels)
    if (c.control == port) return true;
  return false;
}

std::vector<std::pair<uint16_t, uint16_t>> ChannelRanges() {
  std::vector<std::pair<uint16_t, uint16_t>> r;
  for (const auto& c : kChannels) {
    r.emplace_back(c.base, uint16_t(c.base + 7));
    r.emplace_back(c.control, c.control);
  }
  return r;
}

int GainPermission() {
  for (const auto& [first, last] : ChannelRanges())
    if (::ioperm(first, uint64_t{last} - first + 1, 1) != 0) return errno;
  return 0;
}

void DropPermission() {
  for (const auto& [first, last] : ChannelRanges()) ::ioperm(first, uint64_t{last} - first + 1, 0);
}

// The processor's port instructions. Made only once the ports are granted: without
// permission an access kills the process.
class CpuPorts : public PortBus {
 public:
  uint8_t In8(uint16_t port) override { return ::inb(port); }
  uint16_t In16(uint16_t port) override { return ::inw(port); }
  void Out8(uint16_t port, uint8_t value) override { ::outb(value, port); }
  void Out16(uint16_t port, uint16_t value) override { ::outw(value, port); }
  void InWords(uint16_t port, std::span<uint16_t> words) override {
    ::insw(port, words.data(), static_cast<unsigned long>(words.size()));
  }
  void OutWords(uint16_t port, std::span<const uint16_t> words) override {
    ::outsw(port, words.data(), static_cast<unsigned long>(words.size()));
  }
};

bool IsCommandPort(uint16_t port) {
  for (const auto& c : kChannels)
    if (c.base + 7 == port) return true;
  return false;
}

// A busy period's first stretch: the status register is read back to back, so that a PIO
// sector's wait (BSY held some 100-200 us) ends within microseconds of BSY clearing, where a
// sleep would overshoot by tens. A busy period starts with a command, a device control write
// or a data transfer. The read count bounds it on a clock that does not move.
constexpr uint64_t kSpinUs = 1000;
constexpr int kSpinReads = 32768;
// The clock is looked at once in this many status reads: where it is an emulated timer (a
// virtual machine's HPET) a look costs several status reads' time.
constexpr int kReadsPerClockLook = 8;

// Nothing here knows when BSY ends: a busy wait reads the status register in between the
// poller's polls, spinning at first, then resting as the base bus does.
class RawPortBus : public PortBus {
 public:
  explicit RawPortBus(std::unique_ptr<PortBus> ports) : ports_(std::move(ports)) {}
  uint8_t In8(uint16_t port) override { return ports_->In8(port); }
  void Out8(uint16_t port, uint8_t value) override {
    if (IsControlPort(port)) value |= kNoInterrupts;
    // A command or a device control write starts a new busy period, spun on once more.
    if (IsControlPort(port) || IsCommandPort(port)) fresh_ = true;
    ports_->Out8(port, value);
  }
  void WaitWhileBusy(uint16_t status_port, Clock& clock, uint32_t us) override {
    const auto busy = [&] { return (ports_->In8(status_port) & ata::kStatusBsy) != 0; };
    if (clock.WaitsAreFree() || !busy()) return clock.WaitUs(us);
    const uint64_t start = clock.NowUs();
    if (std::exchange(fresh_, false)) spin_until_ = start + kSpinUs;
    const uint64_t end = std::min(spin_until_, start + us);
    uint64_t now = start;
    for (int reads = 0; reads < kSpinReads && now < end; ++reads) {
      if (!busy()) return;
      if (reads % kReadsPerClockLook == kReadsPerClockLook - 1) now = clock.NowUs();
    }
    const uint64_t spent = clock.NowUs() - start;
    if (spent < us) PortBus::WaitWhileBusy(status_port, clock, static_cast<uint32_t>(us - spent));
  }
  // Data moved: a sector's last word starts the busy period of the next (or of the command's
  // end), as a command does. A multi-sector command's sectors each spin again.
  uint16_t In16(uint16_t port) override {
    fresh_ = true;
    return ports_->In16(port);
  }
  void Out16(uint16_t port, uint16_t value) override {
    fresh_ = true;
    ports_->Out16(port, value);
  }
  void InWords(uint16_t port, std::span<uint16_t> words) override {
    fresh_ = true;
    ports_->InWords(port, words);
  }
  void OutWords(uint16_t port, std::span<const uint16_t> words) override {
    fresh_ = true;
    ports_->OutWords(port, words);
  }

 private:
  std::unique_ptr<PortBus> ports_;
  bool fresh_ = true;
  uint64_t spin_until_ = 0;
};

}  // namespace

std::unique_ptr<PortBus> OpenRawPortBus(std::string& error) {
  return OpenRawPortBus(error, "/proc/ioports");
}

std::unique_ptr<PortBus> OpenRawPortBus(std::string& error, const char* ioports_path) {
  if (const int err = GainPermission(); err != 0) {
    error = DescribePortPermissionError(err, ::geteuid() == 0, HasRawIoCapability());
    return nullptr;
  }
  std::ifstream in(ioports_path);
  std::stringstream text;
  text << in.rdbuf();
  if (const auto holder = FindDriverOnPorts(ParseIoPorts(text.str()), ChannelRanges())) {
    DropPermission();
    error = DescribeHolder(*holder);
    return nullptr;
  }
  return MakeRawPortBus(std::make_unique<CpuPorts>());
}

std::unique_ptr<PortBus> MakeRawPortBus(std::unique_ptr<PortBus> ports) {
  return std::make_unique<RawPortBus>(std::move(ports));
}

}  // namespace vorn
