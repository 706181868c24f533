// The input-list parser on arbitrary text: a list parses exactly when every word in it does, to
// the inputs of its words in turn, and a refused list names its first word it does not take.
// The words the key log writes (hex words and points among them) parse back to their inputs:
// each accepted input's, and the keystroke word the input's first two bytes make.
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
  const auto inputs = frontend::parse_input_list(text, &bad);
  std::vector<pc::Input> joined;
  bool refused = false;
  for (const std::string_view name : names) {
    const auto single = frontend::parse_input_list(name);
    if (!single) {
      if (inputs) fuzz::fail("a list accepted with a word refused alone");
      if (bad != name) fuzz::fail("the refused word is not the first refused one");
      refused = true;
      break;
    }
    if (single->empty() || single->size() > 2)
      fuzz::fail("a word of no input, or of more than two");
    const auto word = frontend::keystroke_for_name(name);
    if (word && *single != std::vector<pc::Input>{{pc::Input::Kind::key, *word, {}, 0}}) {
      fuzz::fail("a key name's input differs from its word");
    }
    joined.insert(joined.end(), single->begin(), single->end());
  }
  if (inputs && *inputs != joined) fuzz::fail("a list's inputs differ from its words'");
  if (!inputs && !refused) fuzz::fail("a list of words taken alone refused");
  if (inputs) {
    for (const pc::Input& input : *inputs) {
      std::string word = input.kind == pc::Input::Kind::key ? frontend::key_name_of(input.key)
                                                            : frontend::mouse_word(input.pointer);
      if (input.point != 0) word += '@' + std::to_string(input.point);
      if (frontend::parse_input_list(word) != std::vector<pc::Input>{input}) {
        fuzz::fail("a logged input reads back otherwise");
      }
    }
  }
  if (size >= 2) {
    const auto word = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    if (frontend::keystroke_for_name(frontend::key_name_of(word)) != word) {
      fuzz::fail("a word's logged name reads back as another word");
    }
  }

  // Each name also as a base with every set of modifiers.
  for (const std::string_view name : names) {
    for (unsigned m = 0; m < 8; ++m) {
      static_cast<void>(frontend::keystroke(name, {(m & 1) != 0, (m & 2) != 0, (m & 4) != 0}));
    }
  }
  return 0;
}
