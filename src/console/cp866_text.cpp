// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/cp866_text.h"

#include "console/cp866.h"

namespace vorn {

// Converts text between UTF-8 and code page 866 one character at a time, using the table in
// cp866.h. Going out, each byte becomes its glyph's code point, which is encoded in one to four
// bytes by size. Coming in, a sequence is decoded and looked up, and whatever has no byte is left
// out.
void AppendUtf8(std::string& out, char32_t cp) {
  auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6)), put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12)), put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18)), put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F)), put(0x80 | (cp & 0x3F));
  }
}

std::string Cp866ToUtf8(std::string_view cp866) {
  std::string out;
  for (char c : cp866) {
    AppendUtf8(out, Cp866ToUnicode(static_cast<uint8_t>(c)));
  }
  return out;
}

std::string Utf8ToCp866(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    // Length 0 marks a continuation byte with no lead; it is skipped alone, as is a lead whose
    // sequence runs past the end.
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > utf8.size()) {
      ++i;
      continue;
    }
    // The shift leaves the lead byte's payload: D0 90 gives 0x10, then 0x410, which is byte 0x80.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool valid = true;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<uint8_t>(utf8[i + k]);
      valid = valid && (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // A broken sequence costs only its lead byte, so D0 41 still yields "A".
    i += valid ? len : 1;
    const int byte = valid ? UnicodeToCp866(cp) : -1;
    if (byte >= 0) out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace vorn
