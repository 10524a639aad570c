// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_transport.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace vorn {
namespace {

sg_io_hdr_t Header(const SgioRequest& request, SgioReply& reply) {
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.cmdp = const_cast<unsigned char*>(request.cdb.data());
  h.cmd_len = static_cast<unsigned char>(request.cdb.size());
  h.dxfer_direction = request.direction == DataDirection::In    ? SG_DXFER_FROM_DEV
                      : request.direction == DataDirection::Out ? SG_DXFER_TO_DEV
                                                                : SG_DXFER_NONE;
  h.dxferp = request.data.empty() ? nullptr : request.data.data();
  h.dxfer_len = static_cast<unsigned int>(request.data.size());
  h.sbp = reply.sense.data();
  h.mx_sb_len = static_cast<unsigned char>(reply.sense.size());
  h.timeout = request.timeout_ms;
  return h;
}

SgioReply Ended(const sg_io_hdr_t& h, SgioReply reply) {
  reply.scsi_status = h.status;
  reply.host_status = h.host_status;
  reply.driver_status = h.driver_status;
  reply.sense_length = h.sb_len_wr;
  return reply;
}

SgioReply Failed(int error) {
  SgioReply reply;
  reply.error = error;
  return reply;
}

}  // namespace

SgioReply SgioTransport::Execute(const SgioRequest& request) {
  Start(request);
  for (;;)
    if (auto reply = Poll(1'000'000)) return *reply;
}

SgNodeTransport::SgNodeTransport(UniqueFd sg, UniqueFd claim)
    : SgNodeTransport(std::make_unique<SgNodeFd>(std::move(sg), std::move(claim))) {}

SgNodeTransport::SgNodeTransport(std::unique_ptr<SgNode> node) : node_(std::move(node)) {
  if (node_->Configure()) watch_ = std::make_unique<CallWatch>();
}

SgNodeTransport::~SgNodeTransport() = default;

void SgNodeTransport::Start(const SgioRequest& request) {
  // A command still unanswered is given up on: should its reply come, it is nobody's.
  if (stage_ == Stage::Queued) stale_ = true;
  unlooked_ = false;
  // The reply of a command given up on would fill the data buffer when read: it is read
  // before the next command is sent, and a command whose data is already in the buffer
  // is refused rather than sent with the stale reply's data.
  const bool drained = stale_ && DrainStale();
  reply_ = {};
  header_ = Header(request, reply_);
  header_.pack_id = ++pack_id_;
  deadline_us_ = 0;  // set by the first wait for a reply by read(): a clock read costs
  readings_at_write_ = node_->Readings();
  timeout_ms_ = request.timeout_ms;
  owed_us_ = 0;
  if (stale_ || (drained && request.direction == DataDirection::Out)) {
    reply_.error = stale_ ? EBUSY : EIO;
    reply_us_ = 0;
    stage_ = Stage::Held;
  } else if (watch_ && request.resend_harmless) {
    stage_ = Stage::Unsent;
  } else if (const int error = node_->Send(header_); error != 0) {
    reply_.error = error;
    reply_us_ = 0;
    stage_ = Stage::Held;
  } else {
    stage_ = Stage::Queued;
    unlooked_ = true;
  }
}

bool SgNodeTransport::DrainStale() {
  bool drained = false;
  for (;;) {
    sg_io_hdr_t h{};
    h.interface_id = 'S';
    h.dxfer_direction = SG_DXFER_NONE;  // a negative word here makes read() honour pack_id
    h.pack_id = -1;
    if (node_->Take(h) != 0) return drained;
    drained = true;
    stale_ = false;
  }
}

std::optional<SgioReply> SgNodeTransport::Poll(uint32_t wait_us) {
  switch (stage_) {
    case Stage::Unsent:
      return SendNow(wait_us);
    case Stage::Held:
      return PollHeld(wait_us);
    case Stage::Queued:
      return PollQueued(wait_us);
    case Stage::Ended:
      break;
  }
  return std::nullopt;
}

// Polls that come after a blocking call longer than their wait are owed that time: each
// takes its wait from the debt and returns at once, as it would have returned then. The time
// the caller spends between polls is real waiting too and pays off the debt.
bool SgNodeTransport::Owed(uint32_t wait_us) {
  if (owed_us_ <= wait_us) return false;  // paid off by this wait: no need to read the clock
  const uint64_t now = node_->NowUs();
  const uint64_t spent = now - owed_at_us_;
  owed_at_us_ = now;
  owed_us_ = spent >= owed_us_ ? 0 : owed_us_ - spent;
  if (owed_us_ <= wait_us) return false;
  owed_us_ -= wait_us;
  return true;
}

std::optional<SgioReply> SgNodeTransport::SendNow(uint32_t wait_us) {
  // A drive starts at the command write: a clock reading taken since (a scan times its block
  // from one) serves as the time of the send.
  const uint64_t sent = node_->RecentUs(readings_at_write_);
  watch_->Enter();
  const int error = node_->SgIo(header_);
  watch_->Leave();
  const uint64_t ended = node_->NowUs();
  if (error == EINTR) deadline_us_ = sent + uint64_t{timeout_ms_ + kGraceMs} * 1000;
  // Whatever ended the call (the watch, or another signal), the command is still running in
  // the driver, which keeps its reply for read().
  stage_ = error == EINTR ? Stage::Queued : Stage::Held;
  if (error == 0) reply_ = Ended(header_, reply_);
  if (error != 0 && error != EINTR) reply_.error = error;
  reply_us_ = error == 0 ? ended : 0;
  owed_at_us_ = ended;
  owed_us_ = ended - sent > wait_us ? ended - sent - wait_us : 0;
  if (stage_ == Stage::Held && reply_us_ <= sent + wait_us) {
    stage_ = Stage::Ended;
    owed_us_ = 0;
    return reply_;
  }
  if (stage_ == Stage::Queued && owed_us_ == 0) return PollQueued(0);
  return std::nullopt;
}

std::optional<SgioReply> SgNodeTransport::PollHeld(uint32_t wait_us) {
  if (Owed(wait_us)) return std::nullopt;
  stage_ = Stage::Ended;
  owed_us_ = 0;
  return reply_;
}

std::optional<SgioReply> SgNodeTransport::PollQueued(uint32_t wait_us) {
  // The first look without a wait comes microseconds after the write (the status read before
  // a busy wait): the command is still running there, or ended so lately that the next look
  // may take its reply. Skipping it saves a read() per command.
  if (wait_us == 0 && std::exchange(unlooked_, false)) return std::nullopt;
  unlooked_ = false;
  // While the debt lasts the command was running: the blocking call was still waiting then.
  if (Owed(wait_us)) return std::nullopt;
  const uint32_t wait = wait_us - uint32_t(owed_us_);
  owed_us_ = 0;
  if (wait > 0 && !node_->Await(wait)) return Late();  // still running, or a signal
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  h.dxfer_direction = SG_DXFER_NONE;  // a negative word here makes read() honour pack_id
  h.pack_id = header_.pack_id;
  const int error = node_->Take(h);
  if (error == EAGAIN || error == EINTR) return Late();
  node_->NowUs();  // the reply's time, which the caller may take as the command's end
  stage_ = Stage::Ended;
  if (error != 0) return Failed(error);
  return Ended(h, reply_);
}

// Nothing yet. The clock is read only here, where no reply is ready.
std::optional<SgioReply> SgNodeTransport::Late() {
  const uint64_t now = node_->NowUs();
  if (deadline_us_ == 0) deadline_us_ = now + uint64_t{timeout_ms_ + kGraceMs} * 1000;
  if (now < deadline_us_) return std::nullopt;
  // The kernel's own time-out has long passed: give up, and keep its reply from anyone.
  stage_ = Stage::Ended;
  stale_ = true;
  return Failed(ETIMEDOUT);
}

LinuxSgioTransport::~LinuxSgioTransport() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

SgioReply LinuxSgioTransport::Execute(const SgioRequest& request) {
  SgioReply reply;
  sg_io_hdr_t h = Header(request, reply);
  if (::ioctl(fd_.get(), SG_IO, &h) < 0) return Failed(errno);
  return Ended(h, reply);
}

void LinuxSgioTransport::Start(const SgioRequest& request) {
  {
    std::lock_guard lock(mutex_);
    job_ = request;
    reply_.reset();
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  changed_.notify_all();
}

std::optional<SgioReply> LinuxSgioTransport::Poll(uint32_t wait_us) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::microseconds(wait_us), [&] { return reply_.has_value(); });
  return std::exchange(reply_, std::nullopt);
}

void LinuxSgioTransport::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return job_ || stopping_; });
    if (stopping_) return;
    const SgioRequest request = *job_;
    job_.reset();
    lock.unlock();
    const SgioReply reply = Execute(request);
    lock.lock();
    reply_ = reply;
    changed_.notify_all();
  }
}

}  // namespace vorn
