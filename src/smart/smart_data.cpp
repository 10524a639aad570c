// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/smart_data.h"

#include <string_view>

#include "console/text.h"

namespace vorn {
namespace {

// Takes fixed bytes of the SMART data sector and turns them into markup text, without touching the
// drive or the screen. DecodeSmartData picks out the fields, the two status functions put their
// bytes into words, and SmartDataLines joins both into finished lines. The sum over the whole
// sector travels with the fields and decides the last line. Nothing is kept between calls.
constexpr std::string_view kBreak = "\r\n";

std::string Number(uint32_t value) {
  return IntToText(static_cast<int32_t>(value));
}

// Takes the upper four bits of byte 363, already shifted down. The texts continue the line that
// SelfTestStatusText begins, and some hold line breaks, so an outcome can take up to three rows.
// Values 8 to 14 are shown as a plain number.
std::string SelfTestOutcome(uint8_t status) {
  switch (status) {
    case 0:
      return std::string(R"(\15 previous test)") + std::string(kBreak) +
             "     completed without error or no test has ever been run.";
    case 1:
      return R"(\15 was aborted)";
    case 2:
      return R"(\15 aborted by RST)";
    case 3:
      return R"(\15 fatal ERROR)";
    case 4:
      return std::string(R"(\15 the previous)") + std::string(kBreak) +
             "     self-test completed having a" + "test element that failed" +
             std::string(kBreak) + "            and the test element that failed is not known.";
    case 5:
      return std::string(R"(\15 the previous)") + std::string(kBreak) +
             "              self-test completed having the electrical" + std::string(kBreak) +
             "                             element of the test failed.";
    case 6:
      return std::string(R"(\15 the previous)") + std::string(kBreak) +
             "                   self-test completed having the servo" + std::string(kBreak) +
             "          (and/or seek) test element of the test failed.";
    case 7:
      return std::string(R"(\15 the previous)") + std::string(kBreak) +
             "                    self-test completed having the read" + std::string(kBreak) +
             "                             element of the test failed.";
    case 15:
      return R"(\14 IN PROGRESS)";
    default:
      return R"(\12CODE:\14)" + Number(status);
  }
}

}  // namespace

uint8_t SectorSum(const SmartSector& sector) {
  uint8_t sum = 0;
  // The cast drops the carry at each step: if the first 511 bytes sum to 3Ch, a last byte of C4h
  // makes 100h, which is kept as 0.
  for (uint8_t b : sector) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

SmartDataFields DecodeSmartData(const SmartSector& s) {
  // The seconds are stored low byte first: 58h and 02h make 0258h, which is 600. The initialisers
  // have to stay in the order of the struct's members.
  return {.offline_status = s[362],
          .self_test_status = s[363],
          .offline_seconds = static_cast<uint16_t>(s[364] | s[365] << 8),
          .offline_capability = s[367],
          .error_logging = s[370],
          .short_test_minutes = s[372],
          .extended_test_minutes = s[373],
          .sum = SectorSum(s)};
}

std::string OfflineStatusText(uint8_t byte362) {
  // Bit 7 says whether automatic collection is on; the text is the same either way.
  switch (byte362 & 0x7F) {
    case 0x00:
      return R"(\15Never started)";
    case 0x02:
      return R"(\15Completed OK)";
    case 0x04:
      return R"(\15Paused)";
    case 0x05:
      return R"(\15Aborted by host)";
    case 0x06:
      return R"(\15Aborted by device (err))";
    default:
      // The number shown is the whole byte with bit 7 in it, so 83h reads 131 and 03h reads 3.
      return R"(\12CODE:\14)" + Number(byte362);
  }
}

std::string SelfTestStatusText(uint8_t byte363) {
  // For F9h the low half gives 9, shown as "90%, and", and the high half 15 adds "IN PROGRESS".
  const unsigned tenths_left = byte363 & 0x0F;
  const std::string progress =
      tenths_left == 0 ? R"(\15Completed, and)" : R"(\15)" + Number(tenths_left * 10) + "%, and";
  return progress + SelfTestOutcome(static_cast<uint8_t>(byte363 >> 4));
}

std::vector<std::string> SmartDataLines(const SmartSector& sector) {
  const SmartDataFields f = DecodeSmartData(sector);
  // An entry is not always one row on the screen, because the self-test text may hold line breaks
  // of its own; a caller that counts rows has to allow for that.
  return {
      R"(\07Off-line data collection status: )" + OfflineStatusText(f.offline_status),
      R"(\07Self-test execution status: )" + SelfTestStatusText(f.self_test_status),
      R"(\07Time to complete off-line data collection: \15)" + Number(f.offline_seconds),
      R"(\07Off-line data collection capability (bit-mapped): \15)" + Number(f.offline_capability),
      R"(\07Error logging capability: \15)" + Number(f.error_logging),
      R"(\07Short self-test routine polling time (min): \15)" + Number(f.short_test_minutes),
      R"(\07Extended self-test routine polling time (min): \15)" + Number(f.extended_test_minutes),
      f.sum == 0 ? std::string(R"(\07CheckSum: \15OK)")
                 : R"(\07CheckSum: \12FAIL, )" + Number(f.sum),
  };
}

}  // namespace vorn
