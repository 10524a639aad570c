// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 866: the screen's and the files' character set. Source code writes non-ASCII
// text as UTF-8 and converts it at compile time: "■ Do you wanna ERASE DISK?"_cp.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn {

// Unicode for every CP866 byte; 0-31 and 127 are their screen glyphs.
inline constexpr std::array<char32_t, 256> kCp866ToUnicode = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t box[48] = {0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
                                0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
                                0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
                                0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
                                0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
                                0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  constexpr char32_t tail[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = static_cast<char32_t>(i);
  t[127] = 0x2302;
  for (int i = 0; i < 48; ++i) t[0x80 + i] = 0x0410 + i;  // А..Я а..п
  for (int i = 0; i < 48; ++i) t[0xB0 + i] = box[i];
  for (int i = 0; i < 16; ++i) t[0xE0 + i] = 0x0440 + i;  // р..я
  for (int i = 0; i < 16; ++i) t[0xF0 + i] = tail[i];
  return t;
}();

constexpr char32_t Cp866ToUnicode(uint8_t byte) {
  return kCp866ToUnicode[byte];
}

// The CP866 byte for a code point, or -1. Control code points map to themselves.
constexpr int UnicodeToCp866(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (int i = 0x80; i < 256; ++i)
    if (kCp866ToUnicode[i] == cp) return i;
  return -1;
}

namespace cp866_detail {

template <size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&in)[N]) { std::copy_n(in, N, text); }
};

template <size_t N>
struct Converted {
  char data[N]{};
  size_t size = 0;
};

void NotInCodePage866();  // not constexpr: calling it in a consteval context stops the build

template <size_t N>
consteval Converted<N> ToCp866(const Utf8Literal<N>& in) {
  Converted<N> out;
  for (size_t i = 0; i + 1 < N;) {
    const auto b = static_cast<unsigned char>(in.text[i]);
    char32_t cp = b;
    size_t len = 1;
    if (b >= 0xF0) {
      cp = b & 0x07u, len = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0Fu, len = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1Fu, len = 2;
    }
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(in.text[i + k]) & 0x3Fu);
    const int byte = UnicodeToCp866(cp);
    if (byte < 0) NotInCodePage866();
    out.data[out.size++] = static_cast<char>(byte);
    i += len;
  }
  return out;
}

template <Utf8Literal L>
inline constexpr auto kConverted = ToCp866(L);

}  // namespace cp866_detail

// "░▒▓█"_cp is the CP866 text of that UTF-8 literal, converted while compiling.
template <cp866_detail::Utf8Literal L>
constexpr std::string_view operator""_cp() {
  return {cp866_detail::kConverted<L>.data, cp866_detail::kConverted<L>.size};
}

}  // namespace vorn
