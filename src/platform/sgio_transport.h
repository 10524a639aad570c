// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the register shim and the kernel, so that tests can put a scripted disk
// behind the shim. A command is started and then polled, as a drive's status register is.
// Through an sg node the caller's own thread sends it and collects its reply; a disk without
// one blocks in SG_IO, so that transport hands the command to a helper thread.
#pragma once

#include <scsi/sg.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "device/unique_fd.h"
#include "platform/ata_passthrough.h"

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
  // Sends one command and returns at once. The request's CDB and data buffer stay in use
  // until its reply has been taken. Never throws; a refusal comes back as the reply.
  virtual void Start(const SgioRequest& request) = 0;
  // The reply of the started command once it has ended (or its time-out has passed), waiting
  // up to wait_us for that; nothing while it still runs.
  virtual std::optional<SgioReply> Poll(uint32_t wait_us) = 0;
  // Start, then wait for the reply; the command's time-out bounds the wait.
  virtual SgioReply Execute(const SgioRequest& request);
};

// The sg driver's asynchronous interface on the disk's sg node: write() sends the request,
// read() takes the reply, poll() waits for it. The node is open read-write, which that
// interface needs; `claim` holds the disk's block device open exclusively for the whole run.
class SgNodeTransport : public SgioTransport {
 public:
  SgNodeTransport(UniqueFd sg, UniqueFd claim) : fd_(std::move(sg)), claim_(std::move(claim)) {}
  void Start(const SgioRequest& request) override;
  std::optional<SgioReply> Poll(uint32_t wait_us) override;

 private:
  std::optional<SgioReply> TryRead();

  UniqueFd fd_, claim_;
  sg_io_hdr_t header_{};
  SgioReply reply_;  // its sense buffer is where the kernel writes the sense data
  int start_error_ = 0;
  bool unlooked_ = false;  // sent, and not yet looked at
};

// SG_IO on a disk without an sg node (the sg module not loaded): the ioctl blocks, so a started
// command runs on a helper thread while the caller polls.
class LinuxSgioTransport : public SgioTransport {
 public:
  explicit LinuxSgioTransport(UniqueFd fd) : fd_(std::move(fd)) {}
  ~LinuxSgioTransport() override;
  void Start(const SgioRequest& request) override;
  std::optional<SgioReply> Poll(uint32_t wait_us) override;
  SgioReply Execute(const SgioRequest& request) override;  // the ioctl itself

 private:
  void Run();

  UniqueFd fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread worker_;
  std::optional<SgioRequest> job_;
  std::optional<SgioReply> reply_;
  bool stopping_ = false;
};

}  // namespace vorn
