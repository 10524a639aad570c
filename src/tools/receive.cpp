// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/receive.h"

#include <array>
#include <cstdint>
#include <string>

#include "console/line_input.h"
#include "console/markup.h"
#include "device/data_phase.h"
#include "device/indicators.h"
#include "tools/sector_file.h"
#include "vorn.h"

namespace vorn {
namespace {

constexpr std::string_view kReceiveFile = "vorn_rx.buf";
constexpr std::string_view kCantWrite = R"(\12ERROR: \07Can't write!)";

// A rule as wide as the command area, so the cursor ends in column 1 of the next row.
void PrintRule(Vorn& v) {
  PrintMarkup(v, R"(\15)" + std::string(59, '-') + R"(\07)");
}

// Bell, backspace, tab, line feed and carriage return are echoed as dots.
void Echo(Vorn& v, uint8_t byte) {
  const bool control = byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 13;
  v.con().Write(control ? uint8_t{'.'} : byte);
}

struct Capture {
  uint32_t bytes = 0;  // stored in the file in this run
  bool write_failed = false;
};

Capture CaptureData(Vorn& v, SectorFile& file) {
  Capture c;
  RefreshIndicators(v);
  const StatusFlags first = RefreshIndicators(v);
  if (NoDevice(first)) {
    PrintMarkup(v, R"(\12No device: \07the status reads FFh, nothing to receive.)");
    return c;
  }
  if (!first.dreq) return c;
  for (;;) {
    uint16_t word = 0;
    ReadDataWords(v, std::span(&word, 1));
    const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)};
    v.con().SetTextColor(7);
    for (uint8_t b : bytes) Echo(v, b);
    const size_t stored = file.WriteBytes(bytes);
    c.bytes += static_cast<uint32_t>(stored);
    if (stored != bytes.size()) {
      c.write_failed = true;
      return c;
    }
    const StatusFlags now = RefreshIndicators(v);
    if (!now.dreq || NoDevice(now) || EscPressed(v)) return c;
  }
}

void Report(Vorn& v, const Capture& c) {
  if (c.write_failed) {
    LineBreak(v);
    PrintMarkup(v, kCantWrite);
  }
  v.con().SetTextColor(7);
  LineBreak(v);
  PrintRule(v);
  v.con().Write(std::to_string(c.bytes) + " bytes.");
  LineBreak(v);
  if (c.bytes % 512 == 0) {
    v.con().Write(std::to_string(c.bytes / 512) + " sectors.");
    LineBreak(v);
  }
}

// The capture file is one the bench itself uses (a drive's image under that name or a link to
// it): nothing is appended to it.
void RefuseReservedFile(Vorn& v) {
  PrintMarkup(v, R"(\15This file belongs to the simulated bench: nothing written.)");
  LineBreak(v);
  PrintMarkup(v, R"(\07Done.)");
}

}  // namespace

void RX(Vorn& v) {
  PrintMarkup(v, R"(\07Receiving from port 1x0...)");
  LineBreak(v);
  PrintMarkup(v, R"(\07file : )" + std::string(kReceiveFile));
  LineBreak(v);
  PrintRule(v);
  Capture capture;
  {
    const auto path = v.File(kReceiveFile);
    if (v.reserved.Holds(path)) return RefuseReservedFile(v);
    SectorFile file = SectorFile::OpenForAppending(path);
    if (file && v.reserved.HoldsOpen(file.fd())) return RefuseReservedFile(v);
    if (!file) {
      PrintMarkup(v, kCantWrite);
      LineBreak(v);
      PrintMarkup(v, R"(\07Done.)");
      return;
    }
    capture = CaptureData(v, file);
  }  // closed before the report
  Report(v, capture);
  PrintMarkup(v, R"(\07Done.)");
}

}  // namespace vorn
