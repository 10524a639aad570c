// SPDX-License-Identifier: GPL-2.0-or-later
// The sg node's system calls, one function each, so that tests can put a scripted kernel
// behind the transport. Each returns 0 or an errno.
#pragma once

#include <scsi/sg.h>

#include <cstdint>

#include "device/unique_fd.h"

namespace vorn {

struct SgNode {
  virtual ~SgNode() = default;
  // Keeps the reply of an interrupted SG_IO readable and makes read() take the reply of the
  // pack id it names; false when the node refuses either.
  virtual bool Configure() = 0;
  // The blocking ioctl: EINTR when a signal ended the wait, the command still running.
  virtual int SgIo(sg_io_hdr_t& h) = 0;
  virtual int Send(const sg_io_hdr_t& h) = 0;  // write(): the command goes out, nothing waits
  // A non-blocking read() of the reply with h.pack_id (-1: any): EAGAIN while none is ready.
  virtual int Take(sg_io_hdr_t& h) = 0;
  // ppoll() for a ready reply: true when one is, false when wait_us passed or a signal came.
  virtual bool Await(uint32_t wait_us) = 0;
  virtual uint64_t NowUs() = 0;  // a monotonic clock
  // How many readings the clock has given, and the latest when one came after the count
  // `readings`, else a new one: a clock whose readings cost nothing reads anew.
  virtual uint64_t Readings() { return 0; }
  virtual uint64_t RecentUs(uint64_t) { return NowUs(); }
};

// The disk's sg node, open read-write and non-blocking; `claim` holds the disk's block device
// open exclusively for the whole run.
class SgNodeFd : public SgNode {
 public:
  SgNodeFd(UniqueFd sg, UniqueFd claim) : fd_(std::move(sg)), claim_(std::move(claim)) {}
  bool Configure() override;
  int SgIo(sg_io_hdr_t& h) override;
  int Send(const sg_io_hdr_t& h) override;
  int Take(sg_io_hdr_t& h) override;
  bool Await(uint32_t wait_us) override;
  uint64_t NowUs() override;  // the machine's clock: its readings are shared on the thread
  uint64_t Readings() override;
  uint64_t RecentUs(uint64_t readings) override;

 private:
  UniqueFd fd_, claim_;
};

}  // namespace vorn
