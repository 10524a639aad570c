// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_transport.h"

#include <poll.h>
#include <sys/ioctl.h>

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

void SgNodeTransport::Start(const SgioRequest& request) {
  reply_ = {};
  header_ = Header(request, reply_);
  start_error_ = ::write(fd_.get(), &header_, sizeof header_) < 0 ? errno : 0;
  unlooked_ = start_error_ == 0;
}

std::optional<SgioReply> SgNodeTransport::TryRead() {
  if (start_error_ != 0) return Failed(std::exchange(start_error_, 0));
  // The node is non-blocking: a command still running reads as EAGAIN.
  sg_io_hdr_t h{};
  h.interface_id = 'S';
  if (::read(fd_.get(), &h, sizeof h) >= 0) return Ended(h, reply_);
  if (errno == EAGAIN || errno == EINTR) return std::nullopt;
  return Failed(errno);
}

std::optional<SgioReply> SgNodeTransport::Poll(uint32_t wait_us) {
  // The first look without a wait comes microseconds after the write (the status read before
  // a busy wait): the command is still running there, or ended so lately that the next look
  // may take its reply. Skipping it saves a read() per command.
  if (wait_us == 0 && std::exchange(unlooked_, false)) return std::nullopt;
  unlooked_ = false;
  if (wait_us > 0 && start_error_ == 0) {
    pollfd p{fd_.get(), POLLIN, 0};
    const timespec ts{static_cast<time_t>(wait_us / 1'000'000),
                      static_cast<long>(wait_us % 1'000'000) * 1000};
    if (::ppoll(&p, 1, &ts, nullptr) <= 0) return std::nullopt;  // still running, or a signal
  }
  return TryRead();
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
