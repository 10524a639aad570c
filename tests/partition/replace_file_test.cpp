// Replacing a file through a temporary one beside it: the whole new file or the old one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "partition/replace_file.h"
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

TEST(ReplaceFile, CreatesThenReplacesAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path file = dir.path() / "!bs!";
  EXPECT_FALSE(ReplaceFile(file, Bytes("first")));
  EXPECT_EQ(ReadFile(file), "first");
  EXPECT_FALSE(ReplaceFile(file, Bytes("second, longer")));
  EXPECT_EQ(ReadFile(file), "second, longer");
  EXPECT_FALSE(ReplaceFile(file, Bytes("3")));  // shorter: nothing of the old one stays
  EXPECT_EQ(ReadFile(file), "3");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A temporary left by a killed run is replaced; a link of that name is removed, and the
// file it points at is not written through it.
TEST(ReplaceFile, NeverWritesThroughWhatTheTemporaryNameHolds) {
  TempDir dir;
  const fs::path file = dir.path() / "!bs!";
  WriteText(dir.path() / "!bs!.tmp", "stale");
  EXPECT_FALSE(ReplaceFile(file, Bytes("image")));
  EXPECT_EQ(ReadFile(file), "image");

  WriteText(dir.path() / "elsewhere", "keep");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "!bs!.tmp");
  EXPECT_FALSE(ReplaceFile(file, Bytes("again")));
  EXPECT_EQ(ReadFile(file), "again");
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "!bs!.tmp")));
}

TEST(ReplaceFile, FailureReportsAndLeavesEverythingAsItWas) {
  TempDir dir;
  // A missing folder: nothing can be created.
  EXPECT_EQ(ReplaceFile(dir.path() / "missing" / "!bs!", Bytes("x")),
            std::errc::no_such_file_or_directory);

  // A folder of that name cannot be replaced by a file: it stays, and so does what it holds.
  const fs::path file = dir.path() / "!bs!";
  fs::create_directory(file);
  WriteText(file / "inside", "kept");
  EXPECT_EQ(ReplaceFile(file, Bytes("x")), std::errc::is_a_directory);
  EXPECT_EQ(ReadFile(file / "inside"), "kept");
  EXPECT_FALSE(fs::exists(dir.path() / "!bs!.tmp"));
}

}  // namespace
}  // namespace vorn::test
