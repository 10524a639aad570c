// SPDX-License-Identifier: GPL-2.0-or-later
// The files VORN names itself: never blocking on a FIFO, never writing through a link, and
// replaced whole through an exclusive temporary file.
#include "device/own_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/files.h"
#include "support/shell_harness.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void WriteText(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

fs::perms Mode(const fs::path& path) {
  return fs::status(path).permissions() & fs::perms::mask;
}

// What is planted under the name before VORN opens it.
enum class Planted { Fifo, Folder, LinkToFile, LinkToFifo };

struct PlantedCase {
  const char* name;
  Planted planted;
  std::error_code read, append, rewrite;
};

void Plant(const fs::path& dir, const fs::path& at, Planted planted) {
  WriteText(dir / "target", "keep");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  switch (planted) {
    case Planted::Fifo:
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      break;
    case Planted::Folder:
      fs::create_directory(at);
      break;
    case Planted::LinkToFile:
      fs::create_symlink(dir / "target", at);
      break;
    case Planted::LinkToFifo:
      fs::create_symlink(dir / "fifo", at);
      break;
  }
}

class OwnFileOpen : public ::testing::TestWithParam<PlantedCase> {};

// Each open returns at once (a FIFO would block a plain open for ever) with the refusal, and
// the file a link points at is neither appended to nor emptied.
TEST_P(OwnFileOpen, RefusesWithoutBlockingAndLeavesTheTargetAlone) {
  TempDir dir;
  const fs::path at = dir.path() / "vorn.log";
  Plant(dir.path(), at, GetParam().planted);
  OpenedFile read = OpenOwnFileToRead(at);
  EXPECT_EQ(read.error, GetParam().read);
  EXPECT_EQ(read.file.is_open(), !GetParam().read);
  const OpenedFile append = OpenOwnFileToAppend(at);
  EXPECT_EQ(append.error, GetParam().append);
  EXPECT_FALSE(append.file.is_open());
  const OpenedFile rewrite = OpenOwnFileToRewrite(at);
  EXPECT_EQ(rewrite.error, GetParam().rewrite);
  EXPECT_FALSE(rewrite.file.is_open());
  EXPECT_EQ(ReadFile(dir.path() / "target"), "keep");
  EXPECT_EQ(CheckOwnFile(at), GetParam().append);
}

const std::error_code kLink = FileRefusal::SymbolicLink, kSpecial = FileRefusal::NotRegularFile,
                      kFolder = std::make_error_code(std::errc::is_a_directory);

INSTANTIATE_TEST_SUITE_P(
    Planted, OwnFileOpen,
    ::testing::Values(PlantedCase{"Fifo", Planted::Fifo, kSpecial, kSpecial, kSpecial},
                      PlantedCase{"Folder", Planted::Folder, kFolder, kFolder, kFolder},
                      // Reading through a link changes nothing and is allowed.
                      PlantedCase{"LinkToFile", Planted::LinkToFile, {}, kLink, kLink},
                      PlantedCase{"LinkToFifo", Planted::LinkToFifo, kSpecial, kLink, kLink}),
    [](const ::testing::TestParamInfo<PlantedCase>& p) { return std::string(p.param.name); });

TEST(OwnFile, AppendKeepsAndRewriteEmptiesARegularFile) {
  TempDir dir;
  const fs::path file = dir.path() / "vorn.log";
  {
    OpenedFile log = OpenOwnFileToAppend(file);  // created
    ASSERT_TRUE(log.file.is_open()) << log.error.message();
    EXPECT_FALSE(log.file.Write("one\r\n"));
  }
  {
    OpenedFile log = OpenOwnFileToAppend(file);
    EXPECT_FALSE(log.file.Write("two\r\n"));
  }
  EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");
  OpenedFile again = OpenOwnFileToRewrite(file);
  ASSERT_TRUE(again.file.is_open());
  EXPECT_EQ(ReadFile(file), "");
  OpenedFile missing = OpenOwnFileToRead(dir.path() / "none");
  EXPECT_EQ(missing.error, std::errc::no_such_file_or_directory);
}

TEST(ReplaceOwnFile, CreatesThenReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path file = dir.path() / "!bs!";
  EXPECT_FALSE(ReplaceOwnFile(file, Bytes("first")));
  EXPECT_EQ(ReadFile(file), "first");
  EXPECT_FALSE(ReplaceOwnFile(file, Bytes("second, longer")));
  EXPECT_EQ(ReadFile(file), "second, longer");
  EXPECT_FALSE(ReplaceOwnFile(file, Bytes("3")));  // shorter: nothing of the old one stays
  EXPECT_EQ(ReadFile(file), "3");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A temporary left by a killed run is replaced; a link of that name is removed, and the
// file it points at is not written through it.
TEST(ReplaceOwnFile, NeverWritesThroughWhatTheTemporaryNameHolds) {
  TempDir dir;
  const fs::path file = dir.path() / "!bs!";
  WriteText(dir.path() / "!bs!.tmp", "stale");
  EXPECT_FALSE(ReplaceOwnFile(file, Bytes("image")));
  EXPECT_EQ(ReadFile(file), "image");

  WriteText(dir.path() / "elsewhere", "keep");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "!bs!.tmp");
  EXPECT_FALSE(ReplaceOwnFile(file, Bytes("again")));
  EXPECT_EQ(ReadFile(file), "again");
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "!bs!.tmp")));
}

TEST(ReplaceOwnFile, RefusesWhatIsNoWritableRegularFileAndLeavesEverythingAsItWas) {
  TempDir dir;
  // A missing folder: nothing can be created.
  EXPECT_EQ(ReplaceOwnFile(dir.path() / "missing" / "!bs!", Bytes("x")),
            std::errc::no_such_file_or_directory);

  // A folder of that name stays, and so does what it holds.
  const fs::path file = dir.path() / "!bs!";
  fs::create_directory(file);
  WriteText(file / "inside", "kept");
  EXPECT_EQ(ReplaceOwnFile(file, Bytes("x")), std::errc::is_a_directory);
  EXPECT_EQ(ReadFile(file / "inside"), "kept");
  fs::remove_all(file);

  // A link is refused unless asked to follow it, and then never to a FIFO.
  WriteText(dir.path() / "elsewhere", "keep");
  fs::create_symlink(dir.path() / "elsewhere", file);
  EXPECT_EQ(ReplaceOwnFile(file, Bytes("x")), FileRefusal::SymbolicLink);
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "keep");
  fs::remove(file);
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "fifo", file);
  EXPECT_EQ(ReplaceOwnFile(file, Bytes("x"), {.temporary_name = {}, .through_link = true}),
            FileRefusal::NotRegularFile);
  fs::remove(file);

  // Without any write permission the file is kept, root or not.
  WriteText(file, "frozen");
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(ReplaceOwnFile(file, Bytes("x")), FileRefusal::ReadOnly);
  EXPECT_EQ(ReadFile(file), "frozen");
  EXPECT_FALSE(fs::exists(dir.path() / "!bs!.tmp"));
}

TEST(ReplaceOwnFile, ThroughALinkRewritesTheTargetInItsFolderKeepingItsMode) {
  TempDir dir;
  fs::create_directory(dir.path() / "etc");
  const fs::path target = dir.path() / "etc" / "vorn.cfg";
  WriteText(target, "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path link = dir.path() / "vorn.cfg";
  fs::create_symlink("etc/vorn.cfg", link);
  EXPECT_FALSE(
      ReplaceOwnFile(link, Bytes("new"), {.temporary_name = "~vorn~.cf~", .through_link = true}));
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(Mode(target), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir.path() / "etc" / "~vorn~.cf~"));
  EXPECT_FALSE(fs::exists(dir.path() / "~vorn~.cf~"));
  // A replaced regular file keeps its mode too, not the process's default.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read);
  EXPECT_FALSE(ReplaceOwnFile(target, Bytes("newer")));
  EXPECT_EQ(Mode(target), fs::perms::owner_all | fs::perms::group_read);
  // A dangling link is not followed into creating a file elsewhere.
  fs::remove(link);
  fs::create_symlink("etc/missing.cfg", link);
  EXPECT_EQ(ReplaceOwnFile(link, Bytes("x"), {.temporary_name = {}, .through_link = true}),
            std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir.path() / "etc" / "missing.cfg"));
}

TEST(FileErrorText, SaysWhyInEnglish) {
  EXPECT_EQ(FileErrorText(FileRefusal::SymbolicLink), "Is a symbolic link");
  EXPECT_EQ(FileErrorText(std::make_error_code(std::errc::no_space_on_device)),
            "No space left on device");
}

}  // namespace
}  // namespace vorn::test
