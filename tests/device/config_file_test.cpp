// SPDX-License-Identifier: GPL-2.0-or-later
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "device/config_file.h"
#include "support/device_harness.h"

#include "support/files.h"

namespace vorn::test {
namespace {

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the text is on disk before the next call reads it.
void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct ConfigFixture : ::testing::Test {
  std::filesystem::path Config() const { return t.dir.path() / "vorn.cfg"; }
  VirtualVorn t;
};

using ConfigFile = ConfigFixture;

TEST_F(ConfigFile, MissingFileOrKeyReadsAsNotFound) {
  EXPECT_EQ(ReadConfigKey(t.v, "#DEVICE"), kConfigNotFound);
  WriteFile(Config(), "#SCAN_LOG=1\r\n");
  EXPECT_EQ(ReadConfigKey(t.v, "#DEVICE"), kConfigNotFound);
  // The marker is one byte and not an empty text, because a key without a value reads as empty and
  // has to stay distinguishable from a missing one.
  EXPECT_EQ(kConfigNotFound, "\xFF");
}

// Of two lines with the same key the first one counts, as it does when storing.
TEST_F(ConfigFile, ReadsTheFirstLineThatBeginsWithTheKey) {
  const struct {
    std::string_view file, key, value;
  } cases[] = {
      {"#SCAN_LOG=1\r\n#DEVICE=5\r\n#DEVICE=7\r\n", "#DEVICE", "5"},
      {"#DEVICE\r\n", "#DEVICE", ""},                  // key alone: an empty value
      {"#DEVICE=12", "#DEVICE", "12"},                 // no line end at the end of the file
      {"#DEVICE=4\n", "#DEVICE", "4"},                 // LF alone
      {"#device=4\r\n#DEVICE=6\r\n", "#DEVICE", "6"},  // case matters
      {"#SCAN_LBA=0\r\n", "#SCAN_LBA", "0"},
  };
  for (const auto& c : cases) {
    WriteFile(Config(), c.file);
    EXPECT_EQ(ReadConfigKey(t.v, c.key), c.value) << c.file;
  }
}

TEST_F(ConfigFile, ValuesAreReadFromLinesCutTo255Characters) {
  WriteFile(Config(), "#K=" + std::string(300, '7') + "\r\n");
  // The key and its equals sign take 3 of the 255 characters, which leaves 252 of the 300 digits.
  EXPECT_EQ(ReadConfigKey(t.v, "#K"), std::string(252, '7'));
}

// Only the first line with the key is replaced, in its place; without one the new line goes at the
// end. Lines ending in LF alone come back with CR LF. The line of 402 characters must survive
// whole, although reading a value cuts lines at 255.
TEST_F(ConfigFile, StoreRewritesKeepingOtherLinesAndTheirOrder) {
  const struct {
    std::string before, after;
  } cases[] = {
      {"", "#DEVICE=2\r\n"},  // first run: the file is created with the one line
      {"#SCAN_LOG=1\r\n#DEVICE=5\r\n#SCAN_SLEEP=0\r\n",
       "#SCAN_LOG=1\r\n#DEVICE=2\r\n#SCAN_SLEEP=0\r\n"},
      {"#SCAN_LOG=1\r\n", "#SCAN_LOG=1\r\n#DEVICE=2\r\n"},
      {"#DEVICE=5\r\n#DEVICE=7\r\n", "#DEVICE=2\r\n#DEVICE=7\r\n"},
      {"#DEVICE\r\nrem a comment\n", "#DEVICE=2\r\nrem a comment\r\n"},
      {"x=" + std::string(400, 'y') + "\r\n", "x=" + std::string(400, 'y') + "\r\n#DEVICE=2\r\n"},
  };
  for (const auto& c : cases) {
    // Starts each case without a file, so that an empty text before stands for a missing file.
    std::filesystem::remove(Config());
    if (!c.before.empty()) WriteFile(Config(), c.before);
    StoreConfigKey(t.v, "#DEVICE", "2");
    EXPECT_EQ(ReadFile(Config()), c.after) << c.before;
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "~vorn~.cf~"));
    EXPECT_EQ(ReadConfigKey(t.v, "#DEVICE"), "2");
  }
}

// The new text goes to a temporary file first, so a failure there must leave the old file as it
// was.
TEST_F(ConfigFile, UnwritableTemporaryLeavesTheFileIntact) {
  const std::string old = "#SCAN_LOG=1\r\n#DEVICE=5\r\n";
  WriteFile(Config(), old);
  // A folder in the temporary file's place: creating it fails even for root.
  std::filesystem::create_directory(t.dir.path() / "~vorn~.cf~");
  StoreConfigKey(t.v, "#DEVICE", "2");
  EXPECT_EQ(ReadFile(Config()), old);
}

// What a body run without root's rights found: done, or the rights it relies on not in force.
enum class Unprivileged { Done, RightsNotAsExpected, Failed };

// Runs `body` without root's rights, so that file modes bind: in a child process as nobody when
// running as root, else here.
Unprivileged RunUnprivileged(const std::function<Unprivileged()>& body) {
  // Without root the modes already bind, so no child is needed and the body runs in the test's own
  // process.
  if (geteuid() != 0) return body();
  const pid_t child = fork();
  if (child < 0) return Unprivileged::Failed;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The order matters: once the user is changed, the process no longer has the right to change
    // its groups.
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      _exit(static_cast<int>(Unprivileged::RightsNotAsExpected));
    // Ends the child at once, without exit handlers and without writing out output buffers copied
    // from the parent. The result travels as the exit status.
    _exit(static_cast<int>(body()));
  }
  int status = 0;
  // A child killed by a signal has no exit status and counts as failed.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return Unprivileged::Failed;
  // 0 and 1 are Done and RightsNotAsExpected; every other status becomes Failed.
  return WEXITSTATUS(status) <= 1 ? static_cast<Unprivileged>(WEXITSTATUS(status))
                                  : Unprivileged::Failed;
}

struct UnprivilegedConfig : ConfigFixture {
  // Folder and file modes for the test; both are given back their rights afterwards.
  void SetModes(std::filesystem::perms folder, std::filesystem::perms file) {
    // The file comes first, since a folder without search rights would bar the way to it. TearDown
    // goes the other way round for the same reason.
    std::filesystem::permissions(Config(), file);
    std::filesystem::permissions(t.dir.path(), folder);
  }
  // Runs before the fixture's members are destroyed; files in a folder without write rights could
  // not be deleted.
  void TearDown() override {
    std::filesystem::permissions(t.dir.path(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(
        Config(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  const std::string old = "#SCAN_LOG=1\r\n#DEVICE=5\r\n";
};

TEST_F(UnprivilegedConfig, ReadOnlyFolderLeavesTheFileIntact) {
  using enum std::filesystem::perms;
  WriteFile(Config(), old);
  SetModes(owner_read | owner_exec | group_read | group_exec | others_read | others_exec,
           owner_read | owner_write | group_read | others_read);
  // The body may run in a child, where a failed EXPECT would not reach this process. It therefore
  // reports through its result, and the files are checked afterwards by the parent.
  const Unprivileged run = RunUnprivileged([&] {
    // The set-up holds only if creating a file fails while the config can still be read; otherwise
    // the test would prove nothing and is skipped.
    if (std::ofstream(t.dir.path() / "probe") || ReadConfigKey(t.v, "#DEVICE") != "5")
      return Unprivileged::RightsNotAsExpected;
    StoreConfigKey(t.v, "#DEVICE", "2");
    return Unprivileged::Done;
  });
  if (run == Unprivileged::RightsNotAsExpected) GTEST_SKIP() << "folder modes do not bind here";
  ASSERT_EQ(run, Unprivileged::Done);
  EXPECT_EQ(ReadFile(Config()), old);
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "~vorn~.cf~"));
}

TEST_F(UnprivilegedConfig, UnreadableFileIsNotReplacedByTheOneLine) {
  using enum std::filesystem::perms;
  WriteFile(Config(), old);
  // The folder allows everything, so replacing the file would be possible; only the failed read
  // can hold the store back.
  SetModes(all, owner_write);
  const Unprivileged run = RunUnprivileged([&] {
    if (std::ifstream(Config()) || !std::filesystem::exists(Config()))
      return Unprivileged::RightsNotAsExpected;
    // An unreadable file reads just like a missing one, so the store has to tell them apart by
    // itself or it would write a new file with the one line.
    if (ReadConfigKey(t.v, "#DEVICE") != kConfigNotFound) return Unprivileged::Failed;
    StoreConfigKey(t.v, "#DEVICE", "2");
    return Unprivileged::Done;
  });
  if (run == Unprivileged::RightsNotAsExpected) GTEST_SKIP() << "file modes do not bind here";
  ASSERT_EQ(run, Unprivileged::Done);
  EXPECT_EQ(ReadFile(Config()), old);
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "~vorn~.cf~"));
}

}  // namespace
}  // namespace vorn::test
