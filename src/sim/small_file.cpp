// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/small_file.h"

#include "device/own_file.h"

namespace vorn::sim {

// The result separates failures of opening from failures of reading, and `data` holds the file's
// bytes only with kRead; every other result leaves it empty.
SmallFile ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& data) {
  data.clear();
  OpenedFile opened = OpenOwnFileToRead(file);
  if (!opened.file.is_open()) {
    const std::error_code e = opened.error;
    if (e == std::errc::no_such_file_or_directory) return SmallFile::kMissing;
    // A directory can show up as either error, so both give the same answer.
    if (e == FileRefusal::NotRegularFile || e == std::errc::is_a_directory)
      return SmallFile::kNotRegular;
    return SmallFile::kUnreadable;
  }
  const std::error_code e = opened.file.ReadAll(data, limit);
  if (!e) return SmallFile::kRead;
  // Drops whatever a failed read may have left behind.
  data.clear();
  return e == std::errc::file_too_large ? SmallFile::kTooLarge : SmallFile::kUnreadable;
}

std::string SmallFileProblem(SmallFile result, size_t limit) {
  switch (result) {
    case SmallFile::kRead:
      return "was read";
    case SmallFile::kMissing:
      return "does not exist";
    case SmallFile::kNotRegular:
      return "is not a regular file";
    case SmallFile::kTooLarge:
      // The limit has to be the one given to ReadSmallFile, or the message names the wrong size.
      return "is larger than " + std::to_string(limit) + " bytes";
    case SmallFile::kUnreadable:
      break;
  }
  return "cannot be read";
}

}  // namespace vorn::sim
