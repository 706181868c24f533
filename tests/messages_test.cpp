// Values and paths quoted in messages: one line, bounded, nothing a terminal acts on.
#include <gtest/gtest.h>

#include <algorithm>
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

// A message quoting several texts stays within MESSAGE_MAX bytes: texts that fit are whole,
// else the room the pattern leaves is shared, a short text keeping what it needs and the long
// ones cut to even shares, each with its note and its escapes whole.
TEST(Message, SharesTheCutAmongItsTexts) {
  using frontend::message;
  using frontend::MESSAGE_MAX;
  const std::string a1000(1000, 'a'), b1000(1000, 'b'), c300(300, 'c');
  const struct {
    const char* name;
    std::string shown;
    std::string expected;
  } cases[] = {
      {"texts that fit", message("x '{}' y '{}'", {"one", "two\n"}), "x 'one' y 'two\\x0A'"},
      {"no text", message("plain", {}), "plain"},
      // 9 bytes of pattern leave 311: 155 for the first, 156 for the second, 16 of each the note.
      {"two long texts", message("x '{}' y '{}'", {a1000, b1000}),
       "x '" + std::string(139, 'a') + "... (1000 bytes)' y '" + std::string(140, 'b') +
           "... (1000 bytes)'"},
      // 14 bytes of pattern leave 306; the short text keeps its 5 of a third, and the other two
      // share 301: 150 and 151, 15 and 16 of them the notes.
      {"a short text leaves its share", message("x '{}' y '{}' z '{}'", {a1000, "short", c300}),
       "x '" + std::string(135, 'a') + "... (1000 bytes)' y 'short' z '" + std::string(135, 'c') +
           "... (300 bytes)'"},
      // Alone a long text is cut as printable() cuts it.
      {"one text within the room", message("p '{}'", {a1000}), "p '" + printable(a1000) + "'"},
      // 250 line feeds, four bytes each escaped: 155 - 15 = 140 bytes hold 35 escapes, no part of
      // a 36th.
      {"escapes stay whole", message("x '{}' y '{}'", {std::string(250, '\n'), b1000}),
       [] {
         std::string text = "x '";
         for (int i = 0; i < 35; ++i) text += "\\x0A";
         return text + "... (250 bytes)' y '" + std::string(140, 'b') + "... (1000 bytes)'";
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.shown, c.expected) << c.name;
    EXPECT_LE(c.shown.size(), MESSAGE_MAX) << c.name;
  }
  // However many texts, the message stays within its bound.
  const std::string many =
      message("{} {} {} {} {} {} {} {}", {a1000, b1000, c300, a1000, b1000, c300, a1000, b1000});
  EXPECT_LE(many.size(), MESSAGE_MAX);
  EXPECT_EQ(std::count(many.begin(), many.end(), '('), 8) << many;
}

}  // namespace
