#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device/config_file.h"
#include "device/device_fixture.h"

namespace vorn::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  EXPECT_EQ(kConfigNotFound, "\xFF");
}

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
  EXPECT_EQ(ReadConfigKey(t.v, "#K"), std::string(252, '7'));
}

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
    std::filesystem::remove(Config());
    if (!c.before.empty()) WriteFile(Config(), c.before);
    StoreConfigKey(t.v, "#DEVICE", "2");
    EXPECT_EQ(ReadFile(Config()), c.after) << c.before;
    EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "~vorn~.cf~"));
    EXPECT_EQ(ReadConfigKey(t.v, "#DEVICE"), "2");
  }
}

TEST_F(ConfigFile, UnwritableTemporaryLeavesTheFileIntact) {
  const std::string old = "#SCAN_LOG=1\r\n#DEVICE=5\r\n";
  WriteFile(Config(), old);
  // A folder in the temporary file's place: creating it fails even for root.
  std::filesystem::create_directory(t.dir.path() / "~vorn~.cf~");
  StoreConfigKey(t.v, "#DEVICE", "2");
  EXPECT_EQ(ReadFile(Config()), old);
}

TEST_F(ConfigFile, ReadOnlyFolderLeavesTheFileIntact) {
  const std::string old = "#DEVICE=5\r\n";
  WriteFile(Config(), old);
  namespace fs = std::filesystem;
  fs::permissions(t.dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (std::ofstream(t.dir.path() / "probe")) {
    fs::permissions(t.dir.path(), fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that write into read-only folders";
  }
  StoreConfigKey(t.v, "#DEVICE", "2");
  fs::permissions(t.dir.path(), fs::perms::owner_all);
  EXPECT_EQ(ReadFile(Config()), old);
}

}  // namespace
}  // namespace vorn::test
