// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/report_text.h"

#include <cstdio>
#include <ctime>

namespace vorn {
namespace {

// Turns times, raw bytes and enum values into the short strings the report is built from. The
// functions work from their arguments alone and keep no state, so calls may come in any order.
// Both time formats go through FormatTime, which gets its UTC parts here from the reentrant
// gmtime_r. The two escapers walk their text byte by byte and leave only printable ASCII in the
// result.
std::tm UtcParts(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  return parts;
}

std::string FormatTime(std::chrono::system_clock::time_point t, const char* format) {
  const std::tm parts = UtcParts(t);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, format, &parts);
  // strftime returns 0 when the result does not fit, which gives an empty string; with a
  // four-digit year the longer format needs 20 characters and a terminator.
  return std::string(text, n);
}

}  // namespace

std::string IsoUtcTime(std::chrono::system_clock::time_point t) {
  return FormatTime(t, "%Y-%m-%dT%H:%M:%SZ");
}

std::string CompactUtcTime(std::chrono::system_clock::time_point t) {
  return FormatTime(t, "%Y%m%dT%H%M%SZ");
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    }
  }
  return out + "\"";
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          out += ch;
        } else {
          out += "&#" + std::to_string(c) + ";";
        }
    }
  }
  return out;
}

std::string HexByte(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string_view BusKindName(BusKind kind) {
  switch (kind) {
    case BusKind::Ports:
      return "ports";
    case BusKind::Sgio:
      return "sgio";
    case BusKind::Bench:
      break;
  }
  return "bench";
}

std::string_view EndingName(ScanEnding ending) {
  switch (ending) {
    case ScanEnding::UserBreak:
      return "user_break";
    case ScanEnding::Error:
      return "error";
    case ScanEnding::Finished:
      break;
  }
  return "finished";
}

std::string BusText(const ReportBus& b) {
  const int n = b.device_number;
  // Odd numbers are masters and two numbers share a channel: 1 is channel 0 master, 4 is channel 1
  // slave.
  const std::string device = (n % 2 == 1 ? "master" : "slave");
  const std::string channel = "channel " + std::to_string((n - 1) / 2) + " " + device;
  switch (b.bus.kind) {
    case BusKind::Ports: {
      char port[8];
      std::snprintf(port, sizeof port, "%X", b.command_block);
      return "raw ports, " + channel + " (" + port + "h)";
    }
    case BusKind::Sgio: {
      // A number outside 1 to 10 gives an empty path instead of an index outside the list.
      const std::string& path = n >= 1 && n <= 10 ? b.bus.sgio_paths[n - 1] : std::string();
      return "SG_IO " + path;
    }
    case BusKind::Bench:
      break;
  }
  return "simulated bench " + (b.bus.bench_file.empty() ? "(built-in)" : b.bus.bench_file) +
         ", device " + std::to_string(n);
}

std::string ClassesText(uint16_t classes) {
  std::string text;
  for (int c = 0; c < kReportClassCount; ++c) {
    if (!(classes & (1u << c))) continue;
    if (!text.empty()) text += '+';
    text += kReportClassNames[c];
  }
  // Bits 7 and 12 give "unc+bbk"; with no known class bit set the text is "err".
  return text.empty() ? "err" : text;
}

}  // namespace vorn
