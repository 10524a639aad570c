// SPDX-License-Identifier: GPL-2.0-or-later
// The seam between the register shim and the kernel, so that tests can put a scripted disk
// behind the shim. A command is started and then polled, as a drive's status register is.
// Through an sg node the caller's own thread sends it and collects its reply; a disk without
// one blocks in SG_IO uninterruptibly, so that transport hands the command to a helper thread.
#pragma once

#include <scsi/sg.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "device/unique_fd.h"
#include "platform/ata_passthrough.h"
#include "platform/sgio_node.h"
#include "platform/sgio_watch.h"

namespace vorn {

enum class DataDirection : uint8_t { None, In, Out };

struct SgioRequest {
  std::span<const uint8_t> cdb;
  DataDirection direction = DataDirection::None;
  std::span<uint8_t> data;  // page-aligned, a whole number of sectors
  uint32_t timeout_ms = 0;
  bool resend_harmless = false;  // sent twice, it would leave the drive as sent once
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
  // True when the machine's clock was last read as the reply came, by the poll that returns
  // it or before it.
  virtual bool ReadsClockAtReply() const { return false; }
};

// The disk's sg node. A command whose resending is harmless goes out in one blocking SG_IO
// on the caller's thread, sent at its first poll (the status read after the command write):
// one system call where the drive answers within 10 ms. A call the watch ends after 10-20 ms
// leaves the command running in the driver, whose reply read() then takes: the status reads
// BSY, Esc ends the caller's wait, the time-out counts from the send. Polls never see less
// waiting than they asked for: the time the blocking call took past a poll's wait is owed to
// the following polls, which return at once, so every poll count is that of polling. Other
// commands (a restarted ioctl would send them again) go by write(), ppoll() and read().
class SgNodeTransport : public SgioTransport {
 public:
  SgNodeTransport(UniqueFd sg, UniqueFd claim);
  explicit SgNodeTransport(std::unique_ptr<SgNode> node);
  ~SgNodeTransport() override;
  void Start(const SgioRequest& request) override;
  std::optional<SgioReply> Poll(uint32_t wait_us) override;
  bool ReadsClockAtReply() const override { return true; }

  // After the kernel's own time-out, how long the transport still waits for its reply.
  static constexpr uint32_t kGraceMs = 10'000;

 private:
  enum class Stage : uint8_t { Ended, Unsent, Held, Queued };
  std::optional<SgioReply> SendNow(uint32_t wait_us);
  std::optional<SgioReply> PollHeld(uint32_t wait_us);
  std::optional<SgioReply> PollQueued(uint32_t wait_us);
  std::optional<SgioReply> Late();
  bool Owed(uint32_t wait_us);
  bool DrainStale();

  std::unique_ptr<SgNode> node_;
  std::unique_ptr<CallWatch> watch_;  // none when the node cannot keep an interrupted reply
  sg_io_hdr_t header_{};
  SgioReply reply_;  // its sense buffer is where the kernel writes the sense data
  Stage stage_ = Stage::Ended;
  bool unlooked_ = false;  // sent by write(), and not yet looked at
  bool stale_ = false;     // a command given up on is still in the driver
  int32_t pack_id_ = 0;
  uint32_t timeout_ms_ = 0;
  uint64_t deadline_us_ = 0;  // counted from the send, or from the first look at the reply
  uint64_t reply_us_ = 0;     // when the held reply came
  uint64_t owed_us_ = 0;      // waiting the polls asked for that the blocking call already did
  uint64_t owed_at_us_ = 0;   // when the debt was last settled
  uint64_t readings_at_write_ = 0;  // the clock's count of readings when the command was written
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
