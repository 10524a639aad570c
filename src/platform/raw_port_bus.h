// Raw x86 port I/O on the five channels' ports (root). Opening checks ioperm for every port
// first, so that no port is touched without permission, and refuses when a kernel driver holds
// the ports. Device control writes always carry nIEN: no one here answers the controller's
// interrupt, and an unanswered line would be shut off by the kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "device/machine.h"

namespace vorn {

// Made only by OpenRawPortBus, once the ports are granted.
class RawPortBus : public PortBus {
 public:
  uint8_t In8(uint16_t port) override;
  uint16_t In16(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  void Out16(uint16_t port, uint16_t value) override;
  void InWords(uint16_t port, std::span<uint16_t> words) override;
  void OutWords(uint16_t port, std::span<const uint16_t> words) override;
};

// Gains port access for the five channels, or says in one sentence why not (error set,
// nullptr returned). ioports_path is read to find drivers on the ports.
std::unique_ptr<PortBus> OpenRawPortBus(std::string& error);
std::unique_ptr<PortBus> OpenRawPortBus(std::string& error, const char* ioports_path);

}  // namespace vorn
