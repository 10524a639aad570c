// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/builtin_terminfo.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/unique_fd.h"

namespace vorn {
namespace {

// Looks up compiled terminfo entries in a built-in table and can write one into a fresh temporary
// folder that TERMINFO then names. The constructor stops at the first failing step, and a
// non-empty file_ tells ok() and the destructor that the entry was written. TERMINFO belongs to
// the whole process, so its former value is kept for the destructor to restore.
struct BuiltinEntry {
  std::string_view name;
  std::span<const uint8_t> bytes;
};

#include "platform/builtin_terminfo.inc"

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    // A short write goes round again with the rest; zero counts as failure, so the loop cannot
    // spin without progress.
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::span<const uint8_t> BuiltinTerminfoEntry(std::string_view name) {
  for (const BuiltinEntry& e : kBuiltinEntries)
    if (e.name == name) return e.bytes;
  return {};
}

BuiltinTerminfoFolder::BuiltinTerminfoFolder(std::string_view name) {
  const std::span<const uint8_t> entry = BuiltinTerminfoEntry(name);
  if (entry.empty() || name.find('/') != std::string_view::npos) return;
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-terminfo-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return;
  folder_ = folder;
  subfolder_ = folder_ + "/" + name[0];
  if (mkdir(subfolder_.c_str(), 0700) != 0) return;
  const std::string file = subfolder_ + "/" + std::string(name);
  UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return;
  file_ = file;  // from here on removed again, written or not
  if (!WriteAll(fd.get(), entry)) {
    // With file_ empty, ok() reports false and the destructor leaves TERMINFO alone, which has not
    // been changed yet.
    file_.clear();
    unlink(file.c_str());
    return;
  }
  if (const char* old = getenv("TERMINFO")) {
    had_terminfo_ = true;
    saved_terminfo_ = old;
  }
  setenv("TERMINFO", folder_.c_str(), 1);
}

BuiltinTerminfoFolder::~BuiltinTerminfoFolder() {
  if (!file_.empty()) {
    unlink(file_.c_str());
    if (had_terminfo_)
      setenv("TERMINFO", saved_terminfo_.c_str(), 1);
    else
      unsetenv("TERMINFO");
  }
  // rmdir removes only empty folders, hence the order: file, subfolder, folder.
  if (!subfolder_.empty()) rmdir(subfolder_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
}

}  // namespace vorn
