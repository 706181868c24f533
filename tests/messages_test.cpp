// Values and paths quoted in messages: one line, bounded, nothing a terminal acts on.
#include <gtest/gtest.h>

#include <string>

#include "output/message.hpp"

namespace {

using frontend::printable;

struct Quoted {
  const char* name;
  std::string text;
  std::string shown;
};

TEST(Printable, EscapesWhatATerminalActsOn) {
  const Quoted cases[] = {
      {"plain text", "shot.png", "shot.png"},
      {"printable UTF-8 stays", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"line feed", "a\nb", "a\\x0Ab"},
      {"carriage return and escape", "\r\x1B[2J", "\\x0D\\x1B[2J"},
      {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
      {"DEL", "\x7F", "\\x7F"},
      {"a raw C1 byte (CSI)",
       "\x9B"
       "31m",
       "\\x9B31m"},
      {"U+0085 next line", "a\xC2\x85z", "a\\u{0085}z"},
      {"U+009B as UTF-8", "\xC2\x9B", "\\u{009B}"},
      {"U+0080, the first C1", "\xC2\x80", "\\u{0080}"},
      {"U+009E", "x\xC2\x9Ey", "x\\u{009E}y"},
      {"U+009F, the last C1", "x\xC2\x9Fy", "x\\u{009F}y"},
      {"U+00A0 is printable", "\xC2\xA0", "\xC2\xA0"},
      {"U+00A1 is printable", "\xC2\xA1", "\xC2\xA1"},
      {"Arabic letter mark", "\xD8\x9C", "\\u{061C}"},
      {"left-to-right and right-to-left marks", "\xE2\x80\x8E\xE2\x80\x8F", "\\u{200E}\\u{200F}"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u{2028}\\u{2029}"},
      {"embeddings and overrides", "\xE2\x80\xAA\xE2\x80\xAE", "\\u{202A}\\u{202E}"},
      {"U+202F is printable", "\xE2\x80\xAF", "\xE2\x80\xAF"},
      {"isolates", "\xE2\x81\xA6\xE2\x81\xA9", "\\u{2066}\\u{2069}"},
      {"U+2065 and U+206A are not isolates", "\xE2\x81\xA5\xE2\x81\xAA",
       "\xE2\x81\xA5\xE2\x81\xAA"},
      {"a stray continuation byte", "a\x80z", "a\\x80z"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"cut short at the end", "a\xE2\x80", "a\\xE2\\x80"},
      {"a lead byte before ASCII", "\xE2z", "\\xE2z"},
      {"FF", "\xFF", "\\xFF"},
  };
  for (const Quoted& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << c.name;
  }
}

TEST(Printable, CutsLongTextAtACharacterBoundaryWithItsLength) {
  const std::string exactly(frontend::QUOTED_MAX, 'a');
  EXPECT_EQ(printable(exactly), exactly);

  const std::string flood(131000, 'x');
  EXPECT_EQ(printable(flood), std::string(200, 'x') + "... (131000 bytes)");

  // A two-byte character that would end past the limit is left out whole.
  const std::string straddling = std::string(199, 'a') + "\xC3\xA9" + "b";
  EXPECT_EQ(printable(straddling), std::string(199, 'a') + "... (202 bytes)");

  // The limit counts the escaped form: 50 line feeds (\x0A, four bytes each) fit, the 51st does
  // not, and 200 of them stay as short.
  std::string escaped;
  for (int i = 0; i < 50; ++i) escaped += "\\x0A";
  EXPECT_EQ(printable(std::string(50, '\n')), escaped);
  EXPECT_EQ(printable(std::string(51, '\n')), escaped + "... (51 bytes)");
  EXPECT_EQ(printable(std::string(200, '\x01')).size(),
            4 * 50 + std::string("... (200 bytes)").size());
  // An escape is never cut in the middle: 197 letters leave room for no \u{202E} (8 bytes).
  EXPECT_EQ(printable(std::string(197, 'a') + "\xE2\x80\xAE"),
            std::string(197, 'a') + "... (200 bytes)");
}

}  // namespace
