// The machine's settings, read once from the environment (VGA_DISPLAY, VGA_KEYS,
// VGA_SCREENSHOT, VGA_SCREENSHOTS, VGA_TRACE, VGA_EXPECT_TRACE, VGA_KEYS_LOG, VGA_RECORD,
// VGA_ADAPTER, VGA_TRANSFER_BUFFER, VGA_START_MODE, VGA_PACE, VGA_MOUSE).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.hpp"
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
};

// The fastest pace VGA_PACE takes as a number.
inline constexpr std::uint32_t MAX_PACE = 1'000'000'000;

// A setting with a bad value: `message` is one line naming the variable and the values it takes.
struct SettingsError {
  std::string message;
};

// Reads and checks every setting. Unset variables take their defaults, and so do empty ones
// except the paths (VGA_SCREENSHOT, VGA_SCREENSHOTS, VGA_TRACE, VGA_EXPECT_TRACE, VGA_KEYS_LOG,
// VGA_RECORD), which are refused empty; an empty VGA_KEYS types no key. Throws SettingsError for
// the first bad one.
Settings read_settings(const Environment& environment);

}  // namespace frontend
