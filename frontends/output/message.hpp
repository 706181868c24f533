// Text quoted in messages: a setting's value or a path, shown so that the message stays one line,
// of bounded length, and cannot move the cursor, switch the terminal's mode or reorder the text.
#pragma once

#include <cstddef>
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

}  // namespace frontend
