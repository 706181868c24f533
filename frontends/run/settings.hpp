// The machine's settings, read once from the environment (VGA_DISPLAY, VGA_KEYS,
// VGA_SCREENSHOT, VGA_SCREENSHOTS, VGA_TRACE, VGA_EXPECT_TRACE, VGA_KEYS_LOG, VGA_RECORD,
// VGA_ADAPTER, VGA_TRANSFER_BUFFER, VGA_START_MODE, VGA_PACE, VGA_MOUSE, VGA_SCALE).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.hpp"
#include "shape.hpp"
#include "vga_graphics/run.hpp"

namespace frontend {

enum class Display { window, headless };

struct Settings {
  Display display = Display::window;
  std::vector<pc::Input> keys;  // keys and pointer states for the machine, in order
  std::optional<std::filesystem::path> screenshot;    // PNG written at the first keystroke read
  std::optional<std::filesystem::path> screenshots;   // directory: key-0001.png, ... at every read
  std::optional<std::filesystem::path> trace;         // every platform operation, one line each
  std::optional<std::filesystem::path> expect_trace;  // a stored trace the run is checked against
  std::optional<std::filesystem::path> keys_log;      // the keystrokes read, as one VGA_KEYS value
  std::optional<std::filesystem::path> record;        // the screen as an animated GIF
  pc::MachineConfig machine;
  // Platform operations per second of real time the program is held to; nullopt: as fast as it
  // runs (VGA_PACE=max, the default).
  std::optional<std::uint32_t> pace;
  Scaling scaling = Scaling::fit;  // the window's (VGA_SCALE)
};

// The fastest pace VGA_PACE takes as a number.
inline constexpr std::uint32_t MAX_PACE = 1'000'000'000;

// A setting with a bad value: `message` is one line naming the variable and the values it takes.
struct SettingsError {
  std::string message;
};

// How a message names a setting, given its environment variable (VGA_PACE): by the name the
// person gave it under (the page's pace). Empty: by the variable's own name.
using SettingNames = std::function<std::string(std::string_view variable)>;

// Reads and checks every setting. Unset variables take their defaults, and so do empty ones
// except the paths (VGA_SCREENSHOT, VGA_SCREENSHOTS, VGA_TRACE, VGA_EXPECT_TRACE, VGA_KEYS_LOG,
// VGA_RECORD) and VGA_SCALE, which are refused empty; an empty VGA_KEYS types no key. Throws
// SettingsError for the first bad one, its message naming the setting as `names` does.
Settings read_settings(const Environment& environment, const SettingNames& names = {});

// Hands each of a program's own settings that is set and not empty to its take(), in order.
// Throws SettingsError for the first bad one, its message naming the setting as `names` does.
void read_program_settings(const Environment& environment, std::span<const ProgramSetting> settings,
                           const SettingNames& names = {});

}  // namespace frontend
