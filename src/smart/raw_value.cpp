// SPDX-License-Identifier: GPL-2.0-or-later
#include "smart/raw_value.h"

#include <array>
#include <cstdio>

#include "smart/attribute_table.h"

namespace vorn {
namespace {

// Turns an attribute's raw bytes into text in two steps: Ordered packs the chosen bytes into one
// number, and FormatRawValue cuts that number into the fields of the format. An empty order is
// filled in by DefaultOrder. TempMinMax without an order skips both steps and goes to Temperature,
// which takes the six raw bytes apart itself. Nothing is kept between calls.
std::string Dec(uint64_t v) {
  return std::to_string(v);
}

// `digits` is the least width after the "0x", filled with zeros: 1Fh at 12 digits reads
// 0x00000000001f.
std::string Hex(uint64_t v, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(v));
  return text;
}

// Bytes 0-5 of the raw value, the reserved byte, the value and the worst, by their letters.
uint64_t Ordered(const SmartAttribute& a, std::string_view order) {
  uint64_t v = 0;
  for (const char c : order) {
    uint8_t b = 0;
    if (c >= '0' && c <= '5') b = static_cast<uint8_t>(a.raw >> (8 * (c - '0')));
    if (c == 'r') b = a.reserved;
    if (c == 'v') b = a.value;
    if (c == 'w') b = a.worst;
    // The first letter ends up highest: with raw 0201h the order "01" gives 0102h. An unknown
    // letter adds a zero byte, and more than eight letters push the first ones out.
    v = v << 8 | b;
  }
  return v;
}

std::string_view DefaultOrder(RawFormat f) {
  switch (f) {
    case RawFormat::Raw56:
    case RawFormat::Hex56:
    case RawFormat::Raw24Raw32:
      return "r543210";
    case RawFormat::Raw64:
    case RawFormat::Hex64:
      return "vr543210";
    default:
      return "543210";
  }
}

// Hours are not turned into days: 100 hours and 5 minutes read "100h+05m".
std::string Clock(uint64_t hours, uint64_t minutes) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", static_cast<unsigned>(minutes));
  return Dec(hours) + "h+" + text + "m";
}

std::string Temperature(const SmartAttribute& a) {
  std::array<uint8_t, 6> r{};
  for (int i = 0; i < 6; ++i) r[i] = static_cast<uint8_t>(a.raw >> (8 * i));
  // The current temperature is a signed byte.
  const int now = r[0] < 0x80 ? int{r[0]} : int{r[0]} - 0x100;
  std::string text = std::to_string(now);
  if (!(a.raw >> 8)) return text;
  // A range must enclose the current temperature and stay within -59 to 127; otherwise the bytes
  // are taken as other data.
  auto plausible = [&](int lo, int hi) { return lo > -60 && hi < 128 && lo <= now && now <= hi; };
  auto range = [&](int lo, int hi) {
    // A negative lowest value gets ".." because a dash would run into its sign: "-5 (-10..3)".
    return text + " (" + std::to_string(lo) + (lo < 0 ? ".." : "-") + std::to_string(hi) + ")";
  };
  // Lowest and highest as two 16-bit words, either way round.
  const int w1 = static_cast<int16_t>(r[2] | r[3] << 8),
            w2 = static_cast<int16_t>(r[4] | r[5] << 8);
  // Raw bytes 34, 0, 27, 0, 37, 0 give w1 = 27 and w2 = 37, which reads "34 (27-37)".
  if (r[1] == 0 && plausible(w1, w2)) return range(w1, w2);
  if (r[1] == 0 && plausible(w2, w1)) return range(w2, w1);
  // Or as two bytes after the current one's word.
  if (r[1] == 0 && r[4] == 0 && r[5] == 0 && plausible(r[2], r[3])) return range(r[2], r[3]);
  return text + " (" + Dec(r[5]) + " " + Dec(r[4]) + " " + Dec(r[3]) + " " + Dec(r[2]) + " " +
         Dec(r[1]) + ")";
}

}  // namespace

std::string FormatRawValue(const SmartAttribute& a, RawFormat f, std::string_view order) {
  if (f == RawFormat::TempMinMax && order.empty()) return Temperature(a);
  const uint64_t v = Ordered(a, order.empty() ? DefaultOrder(f) : order);
  const auto w0 = v & 0xFFFF, w1 = v >> 16 & 0xFFFF, w2 = v >> 32 & 0xFFFF;
  switch (f) {
    case RawFormat::Raw48:
    case RawFormat::Raw56:
    case RawFormat::Raw64:
      return Dec(v);
    case RawFormat::Hex48:
      return Hex(v, 12);
    case RawFormat::Hex56:
      return Hex(v, 14);
    case RawFormat::Hex64:
      return Hex(v, 16);
    case RawFormat::Raw8: {
      std::string s;
      for (int i = 5; i >= 0; --i) s += Dec(v >> (8 * i) & 0xFF) + (i ? " " : "");
      return s;
    }
    case RawFormat::Raw16:
      return Dec(w2) + " " + Dec(w1) + " " + Dec(w0);
    case RawFormat::Raw16Raw16:
      return (w1 || w2) ? Dec(w0) + " (" + Dec(w2) + " " + Dec(w1) + ")" : Dec(w0);
    case RawFormat::Raw16Avg16:
      return w1 ? Dec(w0) + " (avg " + Dec(w1) + ")" : Dec(w0);
    case RawFormat::Raw24Raw8: {
      const uint64_t high = v >> 24 & 0xFFFFFF;
      if (!high) return Dec(v & 0xFFFFFF);
      return Dec(v & 0xFFFFFF) + " (" + Dec(high >> 16 & 0xFF) + " " + Dec(high >> 8 & 0xFF) + " " +
             Dec(high & 0xFF) + ")";
    }
    case RawFormat::Raw24Raw24:
      return Dec(v >> 24 & 0xFFFFFF) + "/" + Dec(v & 0xFFFFFF);
    case RawFormat::Raw24Raw32:
      return Dec(v >> 32 & 0xFFFFFF) + "/" + Dec(v & 0xFFFFFFFF);
    case RawFormat::Sec2Hour:
      // Clock pads the minutes and the seconds are padded here: 3725 reads "1h+02m+05s".
      return Clock(v / 3600, v / 60 % 60) + "+" + (v % 60 < 10 ? "0" : "") + Dec(v % 60) + "s";
    case RawFormat::Min2Hr:
      return Clock(v / 60, v % 60);
    case RawFormat::HalfMin2Hr:
      // The count is in half minutes: 125 gives 125 / 120 = 1 hour and 62 % 60 = 2 minutes, and
      // the odd half minute is dropped.
      return Clock(v / 120, v / 2 % 60);
    case RawFormat::Msec24Hour32: {
      const uint64_t ms = v >> 32 & 0xFFFFFF;
      char seconds[16];
      std::snprintf(seconds, sizeof seconds, "+%02u.%03us", static_cast<unsigned>(ms / 1000 % 60),
                    static_cast<unsigned>(ms % 1000));
      return Clock(v & 0xFFFFFFFF, ms / 60000) + seconds;
    }
    case RawFormat::TempMinMax:
      // Reached only with an explicit byte order, as an empty one went to Temperature; the low
      // byte is taken as unsigned here.
      return Dec(v & 0xFF);
    case RawFormat::Temp10x:
      // The low word counts tenths: 345 reads "34.5".
      return Dec((v & 0xFFFF) / 10) + "." + Dec((v & 0xFFFF) % 10);
  }
  return Dec(v);
}

}  // namespace vorn
