// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/sgio_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <unistd.h>

namespace vorn {
namespace {

// Opens the path as device number 1, expects no bus, and hands back the sentence that says why.
std::string Refusal(const std::string& path) {
  std::string error;
  auto bus = OpenSgioBus({{1, path}}, error);
  EXPECT_EQ(bus, nullptr) << path;
  return error;
}

TEST(SgioOpen, RefusesWhatIsNotADiskWithOneSentence) {
  // A missing path has its own sentence; the cases below, which do exist, must get the "is not a
  // disk" one.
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

// The refusal wanted names the number, not a path, so the clash has to be reported ahead of any
// trouble with opening /dev/a or /dev/b.
TEST(SgioOpen, RefusesTheSameDeviceNumberTwice) {
  std::string error;
  EXPECT_EQ(OpenSgioBus({{3, "/dev/a"}, {3, "/dev/b"}}, error), nullptr);
  EXPECT_EQ(error, "Device number 3 is given to two --sgio disks.");
}

// What the disk answers to each CDB form, in order: the probe's verdict follows from it.
class ScriptedDisk : public SgioTransport {
 public:
  std::vector<std::function<SgioReply(const SgioRequest&)>> answers;
  // Both the index of the next answer and the number of scripted answers used. A request past the
  // end of the script gets a default reply and leaves the count alone.
  int calls = 0;
  void Start(const SgioRequest& r) override {
    reply_ = static_cast<size_t>(calls) < answers.size() ? answers[static_cast<size_t>(calls++)](r)
                                                         : SgioReply{};
  }
  // The reply is ready from the first look, whatever the wait, so the probe runs without real time
  // passing.
  std::optional<SgioReply> Poll(uint32_t) override { return reply_; }

 private:
  SgioReply reply_;
};

// A reply that carries sense data. The bytes are copied into the reply's existing buffer, so they
// must fit in it.
SgioReply Sense(std::vector<uint8_t> sense) {
  SgioReply r;
  r.scsi_status = 0x02;
  r.driver_status = 0x08;
  std::copy(sense.begin(), sense.end(), r.sense.begin());
  r.sense_length = static_cast<uint8_t>(sense.size());
  return r;
}
// ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE: what a SCSI disk says to either form.
SgioReply InvalidOpcode(const SgioRequest&) {
  return Sense({0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00});
}
SgioReply IdentifyData(const SgioRequest& r) {
  // Setting the low bit makes every byte odd, so none is zero: bytes 0 and 1 are both 1, bytes 2
  // and 3 both 3.
  for (size_t i = 0; i < r.data.size(); ++i) r.data[i] = static_cast<uint8_t>(i | 1);
  return SgioReply{};
}
// Reports success but leaves the caller's buffer untouched, which the probe must not take for an
// answer.
SgioReply GoodWithoutData(const SgioRequest&) {
  return SgioReply{};
}
// The drive's own abort, with its registers: status 51h, error 04h.
SgioReply Aborted(const SgioRequest&) {
  // The error register is byte 11 of this sense data and the status register byte 21, the last.
  return Sense({0x72, 0x05, 0x00, 0x00, 0, 0, 0, 14, 0x09, 0x0C, 0x00,
                0x04, 0,    0,    0,    0, 0, 0, 0,  0,    0xA0, 0x51});
}

// A refused first form alone decides nothing: the bridge that takes only (12) is accepted on its
// second answer, while the SCSI disk refuses both and is turned down.
TEST(SgioOpen, ProbeTakesOnlyADiskThatAnswersIdentifyWithData) {
  using Answer = SgioReply (*)(const SgioRequest&);
  const struct {
    const char* what;
    std::vector<Answer> answers;
    bool ata;
    int calls;
  } cases[] = {
      {"a SATA disk", {IdentifyData}, true, 1},
      {"a bridge that takes only (12)", {InvalidOpcode, IdentifyData}, true, 2},
      {"a SCSI disk", {InvalidOpcode, InvalidOpcode}, false, 2},
      {"a bridge that ends well with no data", {GoodWithoutData}, false, 1},
      {"a device that aborts IDENTIFY", {Aborted}, false, 1},
  };
  for (const auto& c : cases) {
    ScriptedDisk disk;
    // The table holds plain function pointers; each becomes a std::function here, in the order the
    // disk will give them.
    for (Answer a : c.answers) disk.answers.emplace_back(a);
    EXPECT_EQ(AnswersAtaIdentify(disk), c.ata) << c.what;
    EXPECT_EQ(disk.calls, c.calls) << c.what;
  }
}

}  // namespace
}  // namespace vorn
