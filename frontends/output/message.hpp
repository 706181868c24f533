// Text quoted in messages: a setting's value or a path, shown so that the message stays one line,
// of bounded length, and cannot move the cursor, switch the terminal's mode or reorder the text.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace frontend {

// The longest quoted value, in bytes of its escaped form, before it is cut.
inline constexpr std::size_t QUOTED_MAX = 200;

// `text` as it may appear in a message: each byte that is a C0 control, DEL, a raw byte 80h-9Fh or
// part of invalid UTF-8 as \xNN; the characters U+0080-U+009F, U+061C, U+200E, U+200F,
// U+2028-U+202E and U+2066-U+2069 as \u{NNNN}; everything else as it is. Where the escaped text
// would be longer than QUOTED_MAX bytes it is cut before the character (or escape) that would
// cross the limit and followed by "... (N bytes)", N the length of `text`.
std::string printable(std::string_view text);

// The longest message, in bytes, however many texts it quotes.
inline constexpr std::size_t MESSAGE_MAX = 320;

// `pattern` with each "{}" in it replaced by the next of `texts`, shown as printable() shows it
// where the message stays within `limit` bytes. Where it would not, the room the pattern leaves
// is shared among the texts: a text that needs less than an even share keeps all of it and leaves
// the rest to the longer ones, which are cut to their shares, each still followed by
// "... (N bytes)". `pattern` is the program's own text, never a value from outside; `limit` is
// less than MESSAGE_MAX for a part of a message that more text goes around.
std::string message(std::string_view pattern, std::span<const std::string_view> texts,
                    std::size_t limit = MESSAGE_MAX);
inline std::string message(std::string_view pattern, std::initializer_list<std::string_view> texts,
                           std::size_t limit = MESSAGE_MAX) {
  return message(pattern, std::span<const std::string_view>(texts.begin(), texts.size()), limit);
}

}  // namespace frontend
