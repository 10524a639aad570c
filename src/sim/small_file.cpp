#include "sim/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorn::sim {

SmallFile ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& data) {
  data.clear();
  // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? SmallFile::kMissing : SmallFile::kUnreadable;
  SmallFile result = SmallFile::kRead;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = SmallFile::kUnreadable;
  } else if (!S_ISREG(st.st_mode)) {
    result = SmallFile::kNotRegular;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    result = SmallFile::kTooLarge;
  } else {
    // The size may grow while reading: read one byte past the limit to tell.
    data.resize(limit + 1);
    size_t got = 0;
    while (got < data.size()) {
      const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = SmallFile::kUnreadable;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    data.resize(got);
    if (result == SmallFile::kRead && got > limit) result = SmallFile::kTooLarge;
  }
  ::close(fd);
  if (result != SmallFile::kRead) data.clear();
  return result;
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
      return "is larger than " + std::to_string(limit) + " bytes";
    case SmallFile::kUnreadable:
      break;
  }
  return "cannot be read";
}

}  // namespace vorn::sim
