// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_open.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/capabilities.h"
#include "platform/sgio_bus.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

std::string SysfsDir(const struct stat& st) {
  const char* kind = S_ISBLK(st.st_mode) ? "block" : "char";
  return "/sys/dev/" + std::string(kind) + "/" + std::to_string(major(st.st_rdev)) + ":" +
         std::to_string(minor(st.st_rdev));
}

std::string Busy(const std::string& path) {
  return path +
         " is in use (mounted, swap, or part of a RAID or LVM volume): unmount it and release "
         "it first, VORN needs the disk to itself.";
}

// An sg node cannot be opened exclusively read-only, so the disk behind it is claimed through
// its block device, held open for the whole run.
bool ClaimBlockDeviceOf(const struct stat& st, const std::string& path, UniqueFd& claim,
                        std::string& error) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(SysfsDir(st) + "/device/block", ec)) {
    const std::string dev = "/dev/" + e.path().filename().string();
    claim.Reset(::open(dev.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC));
    if (!claim && errno == EBUSY) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, on the way out
      error = Busy(path + " (" + dev + ")");
      return false;
    }
    break;
  }
  return true;
}

// The device number a sysfs "dev" file holds ("21:0").
dev_t SysfsDevNumber(const fs::path& file) {
  std::ifstream in(file);
  unsigned major_number = 0, minor_number = 0;
  char colon = 0;
  if (!(in >> major_number >> colon >> minor_number) || colon != ':') return 0;
  return makedev(major_number, minor_number);
}

// The node opened read-write, which the sg driver's asynchronous interface needs, when it
// still is the character device `expected`.
UniqueFd OpenReadWrite(const std::string& node, dev_t expected) {
  UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd && (::fstat(fd.get(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != expected))
    fd.Reset();
  return fd;
}

// The sg node of a whole disk's block device, open read-write; none without the sg module.
UniqueFd OpenSgNodeOf(const struct stat& st) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(SysfsDir(st) + "/device/scsi_generic", ec)) {
    const dev_t number = SysfsDevNumber(e.path() / "dev");
    if (number != 0) return OpenReadWrite("/dev/" + e.path().filename().string(), number);
  }
  return UniqueFd();
}

// An sg node (given, or found for the block device) takes commands without blocking the
// caller; a disk without one gets the blocking ioctl on the block device.
std::unique_ptr<SgioTransport> MakeTransport(const std::string& path, const struct stat& st,
                                             UniqueFd fd, UniqueFd claim, std::string& error) {
  if (S_ISCHR(st.st_mode)) {
    UniqueFd rw = OpenReadWrite(path, st.st_rdev);
    if (!rw) {
      error = path + ": " + std::strerror(errno) + ".";
      return nullptr;
    }
    return std::make_unique<SgNodeTransport>(std::move(rw), std::move(claim));
  }
  if (UniqueFd sg = OpenSgNodeOf(st))
    return std::make_unique<SgNodeTransport>(std::move(sg), std::move(fd));
  return std::make_unique<LinuxSgioTransport>(std::move(fd));
}

std::unique_ptr<SgioTransport> OpenDisk(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno == ENOENT ? path + ": no such device." : path + ": " + std::strerror(errno) + ".";
    return nullptr;
  }
  const std::string not_disk = path +
                               " is not a disk that takes ATA pass-through: give a whole disk "
                               "such as /dev/sda or its sg node such as /dev/sg0.";
  if (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) {
    error = not_disk;
    return nullptr;
  }
  if (S_ISBLK(st.st_mode) && fs::exists(SysfsDir(st) + "/partition")) {
    error = path + " is a partition: give the whole disk it belongs to.";
    return nullptr;
  }
  if (!HasRawIoCapability()) {
    error = "ATA pass-through on " + path + " needs root (the CAP_SYS_RAWIO capability).";
    return nullptr;
  }
  UniqueFd claim;
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  if (S_ISBLK(st.st_mode))
    flags |= O_EXCL;
  else if (!ClaimBlockDeviceOf(st, path, claim, error))
    return nullptr;
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) {
    error = errno == EBUSY ? Busy(path) : path + ": " + std::strerror(errno) + ".";
    return nullptr;
  }
  int version = 0;
  if (::ioctl(fd.get(), SG_GET_VERSION_NUM, &version) != 0) {
    error = not_disk;
    return nullptr;
  }
  auto transport = MakeTransport(path, st, std::move(fd), std::move(claim), error);
  // A disk that takes no ATA commands would open, list no model and answer every command
  // with an error: refuse it here, saying what could reach the drive instead.
  if (transport && !AnswersAtaIdentify(*transport)) {
    error = path +
            " does not accept ATA commands: it answered no IDENTIFY DEVICE through ATA "
            "pass-through (a SCSI or virtual disk, or a USB bridge without SAT). Connect the "
            "drive to a SATA port, or through a bridge or adapter that passes ATA commands "
            "(SAT, the kind that '-d sat' reaches).";
    return nullptr;
  }
  return transport;
}

}  // namespace

bool AnswersAtaIdentify(SgioTransport& transport) {
  constexpr uint32_t kProbeTimeoutMs = 15'000;
  const TaskRegisters identify{.count = 1, .device = 0xA0, .command = ata::kIdentifyDevice};
  const CommandShape shape = ShapeOf(identify);
  const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
      static_cast<uint8_t*>(std::aligned_alloc(4096, 4096)), &std::free);
  if (!buffer) return false;
  const std::span<uint8_t> data(buffer.get(), 512);
  for (const CdbForm form : {CdbForm::Sixteen, CdbForm::Twelve}) {
    std::fill(data.begin(), data.end(), uint8_t{0});
    const auto cdb16 = BuildPassThrough16(identify, shape, false);
    const auto cdb12 = BuildPassThrough12(identify, shape, false);
    SgioRequest request;
    request.cdb = form == CdbForm::Sixteen ? std::span<const uint8_t>(cdb16)
                                           : std::span<const uint8_t>(cdb12);
    request.direction = DataDirection::In;
    request.data = data;
    request.timeout_ms = kProbeTimeoutMs;
    const Completion c = InterpretReply(transport.Execute(request), identify);
    if (c.outcome == PassThroughOutcome::Refused) continue;
    if (c.outcome != PassThroughOutcome::Done) return false;
    if (c.regs.command & (ata::kStatusErr | ata::kStatusDf)) return false;
    // A bridge that takes the command block for something else may end well with no data.
    return std::any_of(data.begin(), data.end(), [](uint8_t b) { return b != 0; });
  }
  return false;
}

std::unique_ptr<PortBus> OpenSgioBus(const std::vector<SgioDevice>& devices, std::string& error) {
  std::set<int> numbers;
  for (const auto& d : devices) {
    if (!numbers.insert(d.number).second) {
      error = "Device number " + std::to_string(d.number) + " is given to two --sgio disks.";
      return nullptr;
    }
  }
  std::vector<SgioDisk> disks;
  for (const auto& d : devices) {
    auto transport = OpenDisk(d.path, error);
    if (!transport) return nullptr;
    disks.push_back({d.number, std::move(transport)});
  }
  return std::make_unique<SgioBus>(std::move(disks));
}

}  // namespace vorn
