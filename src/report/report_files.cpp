// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "device/own_file.h"
#include "device/unique_fd.h"
#include "report/report_html.h"
#include "report/report_json.h"
#include "report/report_mapfile.h"
#include "report/report_text.h"

namespace vorn {
namespace {

// Saves one scan as a JSON, a map and an HTML file that share a base name. WriteScanReport opens
// the folder once and does all later work relative to that descriptor, so the path is not looked
// up again. It renders the three texts, finds a base name free for every extension, writes three
// temporary files and then renames them in order. A failure in writing or renaming removes what
// this run made and comes back in the result's error.
constexpr size_t kMaxNamePart = 40;
// Names tried are the base, then base-2 up to base-1000; after that the report fails with
// file_exists.
constexpr int kMaxSuffix = 1000;

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// Each run of other characters becomes one '_', and none is put at the start: " AB//C " gives
// "AB_C_", trimmed to "AB_C". Edge dots go too, so a part can't be ".." or begin a hidden name. If
// nothing is left, the part is "unknown".
std::string NamePart(std::string_view text) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    if (plain)
      part += c;
    else if (!part.empty() && part.back() != '_')
      part += '_';
    if (part.size() >= kMaxNamePart) break;
  }
  const auto edge = [](char c) { return c == '_' || c == '.'; };
  while (!part.empty() && edge(part.back())) part.pop_back();
  while (!part.empty() && edge(part.front())) part.erase(0, 1);
  return part.empty() ? "unknown" : part;
}

// The folder, made when missing; refused when a link or anything but a folder stands there.
UniqueFd OpenFolder(const std::filesystem::path& folder, std::error_code& error) {
  // EEXIST is no failure here, because the open below decides whether what stands there is a real
  // folder. Only the last path component is created, so its parent must exist.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = LastError();
    return UniqueFd();
  }
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    struct stat st {};
    // With O_DIRECTORY and O_NOFOLLOW together, Linux can report a link as ENOTDIR, so lstat is
    // needed to tell a link from a plain file.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      error = FileRefusal::SymbolicLink;
    else if (errno == ENOTDIR)
      error = std::make_error_code(std::errc::not_a_directory);
    else
      error = LastError();
  }
  return fd;
}

// Anything but a clear ENOENT counts as taken, so a name that can't be checked is not used. Links
// are not followed, so a dangling link also takes its name.
bool Taken(int dir, const std::string& name) {
  struct stat st {};
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

std::error_code WriteTemporary(int dir, const std::string& name, std::string_view text) {
  ::unlinkat(dir, name.c_str(), 0);  // left by a run that was killed
  // O_EXCL makes the open fail if something reappears under the name after the unlink.
  OwnFile file(
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.is_open()) return LastError();
  // The mode given to openat is cut by the umask; fchmod sets exactly 0600.
  if (::fchmod(file.fd(), 0600) != 0) return LastError();
  if (const std::error_code error = file.Write(text)) return error;
  // The data must reach the disk before the caller renames the file, or a crash could leave a
  // final name on incomplete content.
  if (::fsync(file.fd()) != 0) return LastError();
  return file.Close();
}

}  // namespace

std::string ReportBaseName(const ScanRecord& r) {
  return NamePart(r.drive.model) + "_" + NamePart(r.drive.serial) + "_" +
         CompactUtcTime(r.start_time);
}

ReportWritten WriteScanReport(const ScanRecord& r, const std::filesystem::path& folder) {
  ReportWritten result;
  const UniqueFd dir = OpenFolder(folder, result.error);
  if (!dir) return result;
  static constexpr std::array<std::string_view, 3> kExtensions{".json", ".map", ".html"};
  const std::array<std::string, 3> texts{ScanReportJson(r), ScanMapfile(r), ScanReportHtml(r)};

  const std::string base = ReportBaseName(r);
  // One number must be free for all three extensions, so the files of a report stay together: if
  // only base.map exists, all three become base-2.
  for (int n = 1; n <= kMaxSuffix && result.name.empty(); ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    bool free = true;
    for (const std::string_view ext : kExtensions)
      free = free && !Taken(dir.get(), name + std::string(ext));
    if (free) result.name = name;
  }
  if (result.name.empty()) {
    result.error = std::make_error_code(std::errc::file_exists);
    return result;
  }
  std::array<std::string, 3> temporary, final;
  for (size_t i = 0; i < 3; ++i) {
    final[i] = result.name + std::string(kExtensions[i]);
    temporary[i] = "." + final[i] + ".tmp";
  }
  // The first `renamed` files already have their final names and the rest still have temporary
  // ones. With renamed = 1 it unlinks final[0], temporary[1] and temporary[2].
  const auto remove_all = [&](size_t renamed) {
    for (size_t i = 0; i < 3; ++i)
      ::unlinkat(dir.get(), (i < renamed ? final[i] : temporary[i]).c_str(), 0);
  };
  for (size_t i = 0; i < 3; ++i) {
    if ((result.error = WriteTemporary(dir.get(), temporary[i], texts[i]))) {
      remove_all(0);
      return result;
    }
  }
  for (size_t i = 0; i < 3; ++i) {
    // RENAME_NOREPLACE closes the gap since the Taken check: a file created meanwhile makes the
    // rename fail instead of being overwritten.
    if (::renameat2(dir.get(), temporary[i].c_str(), dir.get(), final[i].c_str(),
                    RENAME_NOREPLACE) != 0) {
      result.error = LastError();
      remove_all(i);
      return result;
    }
  }
  ::fsync(dir.get());
  // Set only on success. The name may already be filled in when a later step fails, so callers
  // must test error.
  result.html = folder / final[2];
  return result;
}

}  // namespace vorn
