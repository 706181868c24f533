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

[[noreturn]] void bad(const std::string& name, std::string_view value, std::string_view takes) {
  throw SettingsError{
      message(name + "='{}' is not valid; it takes " + std::string(takes), {value})};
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
void refuse_conflicts(const Settings& settings, const SettingNames& named) {
  // No two files may meet.
  for (std::size_t i = 0; i < std::size(FILE_SETTINGS); ++i) {
    for (std::size_t j = i + 1; j < std::size(FILE_SETTINGS); ++j) {
      const auto& a = settings.*FILE_SETTINGS[i].second;
      const auto& b = settings.*FILE_SETTINGS[j].second;
      if (a && b && same_output(*a, *b)) {
        throw SettingsError{message(named(FILE_SETTINGS[i].first) + " and " +
                                        named(FILE_SETTINGS[j].first) +
                                        " name the same file '{}'; each takes a file of its own",
                                    {a->string()})};
      }
    }
  }
  // The EGA's BIOS has none of the VGA's modes 11h, 12h and 13h. Other numbers the model does not
  // implement stay accepted on either adapter: the BIOS reports them when they are set.
  const std::uint8_t mode = settings.machine.start_mode;
  if (settings.machine.adapter == pc::Adapter::ega && mode >= 0x11 && mode <= 0x13) {
    char number[3];
    std::snprintf(number, sizeof number, "%02X", static_cast<unsigned>(mode));
    throw SettingsError{named("VGA_START_MODE") + "=" + std::string(number) +
                        " is not valid with " + named("VGA_ADAPTER") +
                        "=ega: that adapter has no mode 11h, 12h or 13h"};
  }
}

}  // namespace

Settings read_settings(const Environment& environment, const SettingNames& names) {
  const SettingNames named =
      names ? names : [](std::string_view variable) { return std::string(variable); };
  Settings settings;

  if (const auto display = value_of(environment, "VGA_DISPLAY"); !display.empty()) {
    if (display == "window") {
      settings.display = Display::window;
    } else if (display == "headless") {
      settings.display = Display::headless;
    } else {
      bad(named("VGA_DISPLAY"), display, "window (the default) or headless");
    }
  }

  if (const auto keys = value_of(environment, "VGA_KEYS"); !keys.empty()) {
    std::string unknown;
    const auto inputs = parse_input_list(keys, &unknown);
    if (!inputs) {
      throw SettingsError{message(
          named("VGA_KEYS") +
              ": '{}' is not a key name or a mouse word; it takes key names and mouse words "
              "separated by spaces, such as 'a Escape Ctrl+M KP_Enter Enter click:320,240 "
              "mouse:10,20+left@5000' (see docs/keys-and-mouse.md)",
          {unknown})};
    }
    settings.keys = *inputs;
  }

  // A path set empty (VGA_TRACE=$NAME with NAME unset, say) is refused: taken as unset it would
  // pass for an output written or a check made.
  const auto path_of = [&environment, &named](const char* name, const char* takes) {
    std::optional<std::filesystem::path> path;
    if (const char* value = environment(name)) {
      if (*value == '\0') {
        throw SettingsError{named(name) + " is set but empty; it takes " + takes +
                            ", or leave it unset"};
      }
      path = value;
    }
    return path;
  };
  for (const auto& [name, file] : FILE_SETTINGS) settings.*file = path_of(name, "a file path");
  settings.screenshots = path_of("VGA_SCREENSHOTS", "an existing directory");

  if (const auto adapter = value_of(environment, "VGA_ADAPTER"); !adapter.empty()) {
    if (adapter == "vga") {
      settings.machine.adapter = pc::Adapter::vga;
    } else if (adapter == "ega") {
      settings.machine.adapter = pc::Adapter::ega;
    } else {
      bad(named("VGA_ADAPTER"), adapter, "vga (the default) or ega");
    }
  }

  if (const auto size = value_of(environment, "VGA_TRANSFER_BUFFER"); !size.empty()) {
    const auto bytes = parse_number(size, 10);
    if (!bytes || *bytes > pc::Pc::MAX_TRANSFER_BUFFER) {
      bad(named("VGA_TRANSFER_BUFFER"), size, "a size in bytes from 0 to 65536 (default 16384)");
    }
    settings.machine.transfer_buffer_size = *bytes;
  }

  if (auto mode = value_of(environment, "VGA_START_MODE"); !mode.empty()) {
    std::string_view digits = mode;
    if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
      digits.remove_suffix(1);
    }
    const auto number = digits.size() <= 2 ? parse_number(digits, 16) : std::nullopt;
    if (!number) {
      bad(named("VGA_START_MODE"), mode, "a video mode number in hex, 00 to FF (default 03)");
    }
    settings.machine.start_mode = static_cast<std::uint8_t>(*number);
  }

  if (const auto mouse = value_of(environment, "VGA_MOUSE"); !mouse.empty()) {
    if (mouse == "2") {
      settings.machine.mouse_buttons = 2;
    } else if (mouse == "3") {
      settings.machine.mouse_buttons = 3;
    } else if (mouse == "none") {
      settings.machine.mouse_buttons = 0;
    } else {
      bad(named("VGA_MOUSE"), mouse,
          "2 (the default: a mouse driver with two buttons), 3 (three) or none (no driver)");
    }
  }

  if (const auto pace = value_of(environment, "VGA_PACE"); !pace.empty() && pace != "max") {
    const auto rate = parse_number(pace, 10);
    if (!rate || *rate == 0 || *rate > MAX_PACE) {
      bad(named("VGA_PACE"), pace,
          "max (the default) or a number of platform operations a second, 1 to 1000000000");
    }
    settings.pace = *rate;
  }

  // Set, it names a way: an empty value (a variable left unset in a script) is no choice.
  if (const char* scale = environment("VGA_SCALE")) {
    if (std::string_view(scale) == "fit") {
      settings.scaling = Scaling::fit;
    } else if (std::string_view(scale) == "whole") {
      settings.scaling = Scaling::whole;
    } else {
      bad(named("VGA_SCALE"), scale,
          "fit (the default: the picture fills the window) or whole (whole pixels)");
    }
  }

  refuse_conflicts(settings, named);
  return settings;
}

void read_program_settings(const Environment& environment, std::span<const ProgramSetting> settings,
                           const SettingNames& names) {
  for (const ProgramSetting& setting : settings) {
    const auto value = value_of(environment, setting.variable);
    if (value.empty()) continue;
    if (const std::string takes = setting.take(value); !takes.empty()) {
      bad(names ? names(setting.variable) : std::string(setting.variable), value, takes);
    }
  }
}

}  // namespace frontend
