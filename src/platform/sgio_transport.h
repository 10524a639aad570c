// One SG_IO call: the seam between the register shim and the kernel, so that tests can put a
// scripted disk behind the shim.
#pragma once

#include <cstdint>
#include <span>

#include "platform/ata_passthrough.h"
#include "platform/unique_fd.h"

namespace vorn {

enum class DataDirection : uint8_t { None, In, Out };

struct SgioRequest {
  std::span<const uint8_t> cdb;
  DataDirection direction = DataDirection::None;
  std::span<uint8_t> data;  // page-aligned, a whole number of sectors
  uint32_t timeout_ms = 0;
};

struct SgioTransport {
  virtual ~SgioTransport() = default;
  // Blocks until the command ends or the time-out passes; never throws.
  virtual SgioReply Execute(const SgioRequest& request) = 0;
};

class LinuxSgioTransport : public SgioTransport {
 public:
  explicit LinuxSgioTransport(UniqueFd fd) : fd_(std::move(fd)) {}
  SgioReply Execute(const SgioRequest& request) override;

 private:
  UniqueFd fd_;
};

}  // namespace vorn
