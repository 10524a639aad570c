#include "platform/sgio_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vorn {
namespace {

std::string Refusal(const std::string& path) {
  std::string error;
  auto bus = OpenSgioBus({{1, path}}, error);
  EXPECT_EQ(bus, nullptr) << path;
  return error;
}

TEST(SgioOpen, RefusesWhatIsNotADiskWithOneSentence) {
  EXPECT_EQ(Refusal("/dev/vorn-no-such-disk"), "/dev/vorn-no-such-disk: no such device.");
  const auto file = std::filesystem::temp_directory_path() / "vorn-sgio-open-test.img";
  std::ofstream(file) << "not a disk";
  const std::string not_disk = Refusal(file.string());
  EXPECT_NE(not_disk.find("is not a disk"), std::string::npos) << not_disk;
  std::filesystem::remove(file);
  // A character device that is not an sg node: /dev/null takes no SG_IO.
  if (::geteuid() == 0) {
    EXPECT_NE(Refusal("/dev/null").find("is not a disk"), std::string::npos);
  }
}

TEST(SgioOpen, RefusesTheSameDeviceNumberTwice) {
  std::string error;
  EXPECT_EQ(OpenSgioBus({{3, "/dev/a"}, {3, "/dev/b"}}, error), nullptr);
  EXPECT_EQ(error, "Device number 3 is given to two --sgio disks.");
}

}  // namespace
}  // namespace vorn
