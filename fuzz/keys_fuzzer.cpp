// The key-name parser on arbitrary text: a list parses exactly when every name in it does, to
// the same words, and a refused list names its first unknown name. The names the key log writes
// (hex words among them) parse back to their words: each accepted word's, and the word the
// input's first two bytes make.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "run/keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // The names, split on white space here, independently of the parser.
  std::vector<std::string_view> names;
  for (std::size_t at = 0; at < text.size();) {
    if (std::isspace(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    names.push_back(text.substr(at, end - at));
    at = end;
  }

  std::string bad;
  const auto words = frontend::parse_key_list(text, &bad);
  std::size_t parsed = 0;
  for (const std::string_view name : names) {
    const auto word = frontend::keystroke_for_name(name);
    if (!word) {
      if (words) fuzz::fail("a list accepted with an unknown name");
      if (bad != name) fuzz::fail("the refused name is not the first unknown one");
      break;
    }
    if (words && (parsed >= words->size() || (*words)[parsed] != *word)) {
      fuzz::fail("a list's word differs from its name's");
    }
    ++parsed;
  }
  if (words && words->size() != names.size()) fuzz::fail("a list of another length");
  if (words) {
    std::string log;
    for (const std::uint16_t word : *words) log += frontend::key_name_of(word) + ' ';
    if (frontend::parse_key_list(log) != words) fuzz::fail("a logged list reads back otherwise");
  }
  if (size >= 2) {
    const auto word = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    if (frontend::keystroke_for_name(frontend::key_name_of(word)) != word) {
      fuzz::fail("a word's logged name reads back as another word");
    }
  }
  if (!words && parsed == names.size()) fuzz::fail("a list of known names refused");

  // Each name also as a base with every set of modifiers.
  for (const std::string_view name : names) {
    for (unsigned m = 0; m < 8; ++m) {
      static_cast<void>(frontend::keystroke(name, {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0}));
    }
  }
  return 0;
}
