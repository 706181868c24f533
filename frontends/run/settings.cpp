#include "run/settings.hpp"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "output/message.hpp"
#include "output/output_check.hpp"
#include "run/keys.hpp"

namespace frontend {
namespace {

// The variable's value, or an empty view when it is unset.
std::string_view value_of(const Environment& environment, const char* name) {
  const char* value = environment(name);
  return value ? std::string_view(value) : std::string_view();
}

[[noreturn]] void bad(const char* name, std::string_view value, std::string_view takes) {
  throw SettingsError{std::string(name) + "='" + printable(value) + "' is not valid; it takes " +
                      std::string(takes)};
}

// Parses all of `text` as a number in `base`; nullopt on anything else.
std::optional<std::uint32_t> parse_number(std::string_view text, int base) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The settings that name a file: the files a run writes, and the stored trace it reads.
using FileSetting = std::optional<std::filesystem::path> Settings::*;
constexpr std::pair<const char*, FileSetting> FILE_SETTINGS[] = {
    {"VGA_TRACE", &Settings::trace},
    {"VGA_SCREENSHOT", &Settings::screenshot},
    {"VGA_RECORD", &Settings::record},
    {"VGA_KEYS_LOG", &Settings::keys_log},
    {"VGA_EXPECT_TRACE", &Settings::expect_trace},
};

// Settings that are good alone but cannot go together.
void refuse_conflicts(const Settings& settings) {
  // No two files may meet.
  for (std::size_t i = 0; i < std::size(FILE_SETTINGS); ++i) {
    for (std::size_t j = i + 1; j < std::size(FILE_SETTINGS); ++j) {
      const auto& a = settings.*FILE_SETTINGS[i].second;
      const auto& b = settings.*FILE_SETTINGS[j].second;
      if (a && b && same_output(*a, *b)) {
        throw SettingsError{std::string(FILE_SETTINGS[i].first) + " and " + FILE_SETTINGS[j].first +
                            " name the same file '" + printable(a->string()) +
                            "'; each takes a file of its own"};
      }
    }
  }
  // The EGA's BIOS has none of the VGA's modes 11h, 12h and 13h. Other numbers the model does not
  // implement stay accepted on either adapter: the BIOS reports them when they are set.
  const std::uint8_t mode = settings.machine.start_mode;
  if (settings.machine.adapter == pc::Adapter::ega && mode >= 0x11 && mode <= 0x13) {
    char number[3];
    std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(mode));
    throw SettingsError{"VGA_START_MODE=" + std::string(number) +
                        " is not valid with VGA_ADAPTER=ega: that adapter has no mode 11h, 12h or "
                        "13h"};
  }
}

}  // namespace

Settings read_settings(const Environment& environment) {
  Settings settings;

  if (const auto display = value_of(environment, "VGA_DISPLAY"); !display.empty()) {
    if (display == "window") {
      settings.display = Display::window;
    } else if (display == "headless") {
      settings.display = Display::headless;
    } else {
      bad("VGA_DISPLAY", display, "window (the default) or headless");
    }
  }

  if (const auto keys = value_of(environment, "VGA_KEYS"); !keys.empty()) {
    std::string unknown;
    const auto words = parse_key_list(keys, &unknown);
    if (!words) {
      throw SettingsError{"VGA_KEYS: '" + printable(unknown) +
                          "' is not a key name; it takes key names separated by spaces, such as "
                          "'a Escape Ctrl+M KP_Enter Enter' (see the README)"};
    }
    settings.keys = *words;
  }

  for (const auto& [name, file] : FILE_SETTINGS) {
    if (const auto path = value_of(environment, name); !path.empty()) {
      settings.*file = std::filesystem::path(path);
    }
  }
  if (const auto path = value_of(environment, "VGA_SCREENSHOTS"); !path.empty()) {
    settings.screenshots = std::filesystem::path(path);
  }

  if (const auto adapter = value_of(environment, "VGA_ADAPTER"); !adapter.empty()) {
    if (adapter == "vga") {
      settings.machine.adapter = pc::Adapter::vga;
    } else if (adapter == "ega") {
      settings.machine.adapter = pc::Adapter::ega;
    } else {
      bad("VGA_ADAPTER", adapter, "vga (the default) or ega");
    }
  }

  if (const auto size = value_of(environment, "VGA_TRANSFER_BUFFER"); !size.empty()) {
    const auto bytes = parse_number(size, 10);
    if (!bytes || *bytes > pc::Pc::MAX_TRANSFER_BUFFER) {
      bad("VGA_TRANSFER_BUFFER", size, "a size in bytes from 0 to 65536 (default 16384)");
    }
    settings.machine.transfer_buffer_size = *bytes;
  }

  if (auto mode = value_of(environment, "VGA_START_MODE"); !mode.empty()) {
    std::string_view digits = mode;
    if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
      digits.remove_suffix(1);
    }
    const auto number = digits.size() <= 2 ? parse_number(digits, 16) : std::nullopt;
    if (!number) bad("VGA_START_MODE", mode, "a video mode number in hex, 00 to FF (default 03)");
    settings.machine.start_mode = static_cast<std::uint8_t>(*number);
  }

  if (const auto pace = value_of(environment, "VGA_PACE"); !pace.empty() && pace != "max") {
    const auto rate = parse_number(pace, 10);
    if (!rate || *rate == 0 || *rate > MAX_PACE) {
      bad("VGA_PACE", pace,
          "max (the default) or a number of platform operations a second, 1 to 1000000000");
    }
    settings.pace = *rate;
  }

  refuse_conflicts(settings);
  return settings;
}

}  // namespace frontend
