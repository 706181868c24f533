// What the fuzzers check, and how they say that a check failed: a message naming it and an
// abort, which libFuzzer saves as a crash and the replay main ends on.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// A message fit for a terminal: one line of at most `limit` bytes of well-formed UTF-8 without
// controls, C1 controls, or characters that reorder the text (decoded by the C library, not by
// the code under test).
inline void check_message(std::string_view message, std::size_t limit) {
  if (message.size() > limit) fail("a message of " + std::to_string(message.size()) + " bytes");
  static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  if (!utf8) fail("no C.UTF-8 locale");
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < message.size()) {
    wchar_t code = 0;
    const std::size_t length =
        std::mbrtowc(&code, message.data() + at, message.size() - at, &state);
    if (length == 0 || length > message.size() - at) {
      fail("a message that is not well-formed UTF-8 at byte " + std::to_string(at));
    }
    const auto c = static_cast<unsigned long>(code);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      char shown[16];
      std::snprintf(shown, sizeof shown, "U+%04lX", c);
      fail(std::string("a message with ") + shown + ": " + std::string(message));
    }
    at += length;
  }
}

}  // namespace fuzz
