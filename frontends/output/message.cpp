#include "output/message.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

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

// `text` escaped, cut before the character (or escape) that would take the escaped form past
// `limit` bytes; `taken` is set to the bytes of `text` it shows.
std::string escaped_prefix(std::string_view text, std::size_t limit, std::size_t& taken) {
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
    if (out.size() + piece.size() > limit) break;
    out += piece;
    at += length == 0 ? 1 : length;
  }
  taken = at;
  return out;
}

std::string cut_note(std::size_t size) { return "... (" + std::to_string(size) + " bytes)"; }

// `text` as printable() shows it, but within `limit` bytes, the note of a cut included (a limit
// shorter than the note leaves the note alone).
std::string printable_within(std::string_view text, std::size_t limit) {
  std::size_t taken = 0;
  std::string out = escaped_prefix(text, limit, taken);
  if (taken == text.size()) return out;
  const std::string note = cut_note(text.size());
  out = escaped_prefix(text, limit > note.size() ? limit - note.size() : 0, taken);
  return out + note;
}

}  // namespace

std::string printable(std::string_view text) {
  std::size_t taken = 0;
  std::string out = escaped_prefix(text, QUOTED_MAX, taken);
  if (taken < text.size()) out += cut_note(text.size());
  return out;
}

std::string message(std::string_view pattern, std::span<const std::string_view> texts,
                    std::size_t limit) {
  static constexpr std::string_view SLOT = "{}";
  std::vector<std::string> shown;
  shown.reserve(texts.size());
  std::size_t needed = 0;
  for (const std::string_view text : texts) {
    shown.push_back(printable(text));
    needed += shown.back().size();
  }
  std::size_t fixed = pattern.size();
  for (std::size_t at = pattern.find(SLOT); at != std::string_view::npos;
       at = pattern.find(SLOT, at + SLOT.size())) {
    fixed -= SLOT.size();
  }
  const std::size_t room = fixed < limit ? limit - fixed : 0;
  if (needed > room) {
    // The shortest first: each takes what it needs up to an even share of what is left.
    std::vector<std::size_t> order(shown.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&shown](std::size_t a, std::size_t b) {
      return shown[a].size() < shown[b].size();
    });
    std::size_t left = room;
    for (std::size_t n = 0; n < order.size(); ++n) {
      const std::size_t i = order[n];
      const std::size_t share = left / (order.size() - n);
      if (shown[i].size() > share) shown[i] = printable_within(texts[i], share);
      left -= std::min(left, shown[i].size());
    }
  }
  std::string out;
  std::size_t next = 0;
  std::size_t at = 0;
  for (std::size_t slot = pattern.find(SLOT); slot != std::string_view::npos;
       slot = pattern.find(SLOT, at)) {
    out += pattern.substr(at, slot - at);
    if (next < shown.size()) out += shown[next++];
    at = slot + SLOT.size();
  }
  out += pattern.substr(at);
  return out;
}

}  // namespace frontend
