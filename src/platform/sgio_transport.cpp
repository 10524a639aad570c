#include "platform/sgio_transport.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace vorn {

SgioReply LinuxSgioTransport::Execute(const SgioRequest& request) {
  SgioReply reply;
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
  if (::ioctl(fd_.get(), SG_IO, &h) < 0) {
    reply.error = errno;
    return reply;
  }
  reply.scsi_status = h.status;
  reply.host_status = h.host_status;
  reply.driver_status = h.driver_status;
  reply.sense_length = h.sb_len_wr;
  return reply;
}

}  // namespace vorn
