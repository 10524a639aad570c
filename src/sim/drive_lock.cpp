// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/drive_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "device/file_identity.h"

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

// An open file description lock on the image itself: one inode, whatever its name. It belongs to
// this descriptor alone, so the media closing its own descriptor of the image never drops it.
// False when another run holds it; an image that is not there (or not writable) needs none.
bool LockImage(const fs::path& image, UniqueFd& held) {
  UniqueFd fd(::open(image.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) return errno != EACCES && errno != EAGAIN;
  held = std::move(fd);
  return true;
}

}  // namespace

fs::path LockFileOf(const fs::path& media) {
  fs::path path = Resolved(media);
  path += ".lock";
  return path;
}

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
  const fs::path path = LockFileOf(image);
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
      UniqueFd own;
      if (!LockImage(image, own)) {
        ::unlink(path.c_str());  // ours, still locked: a refused start leaves nothing behind
        error = drive + " is in use: its image " + image.string() +
                " is locked under another name by another process (another VORN on a bench "
                "that links to it); end that one first.";
        return false;
      }
      held_.push_back({std::move(opened.file), path, std::move(own)});
      return true;
    }
  }
  error = drive + ": cannot lock its image " + image.string() + " (its lock file keeps changing).";
  return false;
}

}  // namespace vorn::sim
