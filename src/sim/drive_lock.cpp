// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/drive_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vorn::sim {
namespace {

namespace fs = std::filesystem;

struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// The lock file is still the one under its name: a holder that ended may have removed it
// between our open and our lock, and a lock on a removed file protects nothing.
bool StillNamed(const OwnFile& file, const fs::path& path) {
  struct stat held {
  }, named{};
  return ::fstat(file.fd(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

DriveLocks::~DriveLocks() {
  // Removed while still locked, so that no one else can lock the name's old file meanwhile.
  for (Held& h : held_) ::unlink(h.path.c_str());
  held_.clear();
  std::error_code ignored;
  for (const fs::path& folder : made_) fs::remove(folder, ignored);
}

bool DriveLocks::Take(const fs::path& image, int device, const std::string& model,
                      std::string& error) {
  const std::string drive = "Device " + std::to_string(device) + " (" + model + ")";
  fs::path path = image;
  path += ".lock";
  std::error_code ec;
  const fs::path folder = path.parent_path();
  // Deepest first, so that they are removed in this order.
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path())
    made_.push_back(p);
  if (!folder.empty()) fs::create_directories(folder, ec);
  for (int attempt = 0; attempt < 5; ++attempt) {
    OpenedFile opened = OpenOwnFileToAppend(path);
    if (!opened.file.is_open()) {
      error = drive + ": cannot lock its image " + image.string() + " (" + path.string() + ": " +
              FileErrorText(opened.error) + ").";
      return false;
    }
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(opened.file.fd(), F_SETLK, &lock) != 0) {
      if (errno != EACCES && errno != EAGAIN) {
        error = drive + ": cannot lock its image " + image.string() + " (" +
                FileErrorText({errno, std::generic_category()}) + ").";
        return false;
      }
      struct flock holder = WholeFile(F_WRLCK);
      const bool known = ::fcntl(opened.file.fd(), F_GETLK, &holder) == 0 &&
                         holder.l_type != F_UNLCK && holder.l_pid > 0;
      error = drive + " is in use: its image " + image.string() + " is locked by " +
              (known ? "process " + std::to_string(holder.l_pid) : std::string("another process")) +
              " (another VORN on this bench); end that one first.";
      return false;
    }
    if (StillNamed(opened.file, path)) {
      held_.push_back({std::move(opened.file), path});
      return true;
    }
  }
  error = drive + ": cannot lock its image " + image.string() + " (its lock file keeps changing).";
  return false;
}

}  // namespace vorn::sim
