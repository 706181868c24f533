#include "output/message.hpp"

#include <cstdint>

namespace frontend {
namespace {

constexpr char DIGITS[] = "0123456789ABCDEF";

void append_byte(std::string& out, unsigned char byte) {
  out += "\\x";
  out += DIGITS[byte >> 4];
  out += DIGITS[byte & 0x0F];
}

void append_code_point(std::string& out, std::uint32_t code) {
  out += "\\u{";
  for (int shift = 12; shift >= 0; shift -= 4) out += DIGITS[(code >> shift) & 0x0F];
  out += '}';
}

// The length of the well-formed UTF-8 sequence at the start of `text` and its code point, or 0
// when it is not one (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF,
// or cut short).
std::size_t decode(std::string_view text, std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  return length;
}

// Characters that a terminal acts on or that reorder the text around them: the C1 controls, the
// Arabic letter mark, the left-to-right and right-to-left marks, the line and paragraph
// separators, the bidirectional embeddings and overrides, and the isolates.
bool hidden(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  std::string piece;
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint32_t code = 0;
    const std::size_t length = decode(text.substr(at), code);
    piece.clear();
    if (length == 0) {
      append_byte(piece, static_cast<unsigned char>(text[at]));
    } else if (code < 0x20 || code == 0x7F) {
      append_byte(piece, static_cast<unsigned char>(code));
    } else if (hidden(code)) {
      append_code_point(piece, code);
    } else {
      piece = text.substr(at, length);
    }
    // The limit counts the text as shown, escapes included.
    if (out.size() + piece.size() > QUOTED_MAX) break;
    out += piece;
    at += length == 0 ? 1 : length;
  }
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace frontend
