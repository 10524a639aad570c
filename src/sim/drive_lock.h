// SPDX-License-Identifier: GPL-2.0-or-later
// One VORN at a time on a simulated drive. Two processes on one bench would each keep their
// own copy of the drive's state and save it over the other's (repairs lost), so every drive's
// media and state are locked for the whole run: an advisory lock on "<image>.lock" beside the
// image (the file a link names, not the link), held from before the state is read until the
// bench is closed. An image that exists is locked too, so that a hard link, a second name with
// a lock file of its own, is refused as well.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "device/own_file.h"
#include "device/unique_fd.h"

namespace vorn::sim {

// "<image>.lock" beside the file the media path ends at.
std::filesystem::path LockFileOf(const std::filesystem::path& media);

class DriveLocks {
 public:
  DriveLocks() = default;
  DriveLocks(DriveLocks&&) = default;
  DriveLocks& operator=(DriveLocks&&) = default;
  ~DriveLocks();

  // Locks the media `image` of device `device` (`model`, for the message). False with one
  // sentence that names the drive, the image and the process holding it.
  bool Take(const std::filesystem::path& image, int device, const std::string& model,
            std::string& error);

 private:
  struct Held {
    OwnFile file;
    std::filesystem::path path;
    UniqueFd image;  // the image's own lock, where the image exists
  };
  std::vector<Held> held_;
  // Folders made for the lock files; removed again at the end when nothing else went in.
  std::vector<std::filesystem::path> made_;
};

}  // namespace vorn::sim
