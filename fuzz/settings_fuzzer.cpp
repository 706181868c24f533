// The settings parser on arbitrary environments: the input's NUL-separated pieces are the values
// of the ten variables, in order (an empty piece leaves its variable unset). Only SettingsError
// may leave read_settings, its message a safe line of bounded length, and accepted settings obey
// the rules that span variables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "check.hpp"
#include "output/message.hpp"
#include "run/settings.hpp"

namespace {

constexpr std::array<const char*, 10> VARIABLES = {
    "VGA_DISPLAY",         "VGA_KEYS",       "VGA_SCREENSHOT",   "VGA_TRACE",  "VGA_ADAPTER",
    "VGA_TRANSFER_BUFFER", "VGA_START_MODE", "VGA_EXPECT_TRACE", "VGA_RECORD", "VGA_KEYS_LOG"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::array<std::string, VARIABLES.size()> values;
  std::size_t at = 0;
  for (std::string& value : values) {
    if (at > input.size()) break;
    const std::size_t end = std::min(input.find('\0', at), input.size());
    value = std::string(input.substr(at, end - at));
    at = end + 1;
  }
  const frontend::Environment environment = [&](const char* name) -> const char* {
    for (std::size_t i = 0; i < VARIABLES.size(); ++i) {
      if (std::string_view(name) == VARIABLES[i]) {
        return values[i].empty() ? nullptr : values[i].c_str();
      }
    }
    return nullptr;
  };

  // Longest message: a fixed text around two quoted values, each cut at 200 bytes escaped to at
  // most 10 bytes a byte, with its note.
  constexpr std::size_t MESSAGE_LIMIT = 2 * (frontend::QUOTED_MAX * 10 + 32) + 200;
  try {
    const frontend::Settings settings = frontend::read_settings(environment);
    if (settings.machine.adapter == pc::Adapter::ega && settings.machine.start_mode >= 0x11 &&
        settings.machine.start_mode <= 0x13) {
      fuzz::fail("the EGA accepted with start mode 11h-13h");
    }
    if (settings.machine.transfer_buffer_size > pc::Pc::MAX_TRANSFER_BUFFER) {
      fuzz::fail("a transfer buffer beyond 64 KB accepted");
    }
    // No two of the files a run writes or reads may be one (a character device takes any number).
    const std::optional<std::filesystem::path>* files[] = {&settings.trace, &settings.screenshot,
                                                           &settings.expect_trace, &settings.record,
                                                           &settings.keys_log};
    for (const auto* a : files) {
      for (const auto* b : files) {
        std::error_code error;
        if (a != b && *a && *b && **a == **b && !std::filesystem::is_character_file(**a, error)) {
          fuzz::fail("two settings accepted with one file");
        }
      }
    }
  } catch (const frontend::SettingsError& error) {
    fuzz::check_message(error.message, MESSAGE_LIMIT);
  }

  // The quoting itself, on the whole input as one value.
  fuzz::check_message(frontend::printable(input), frontend::QUOTED_MAX * 10 + 32);
  return 0;
}
