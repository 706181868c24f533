// The machine's settings from the environment: defaults, good values, and bad values refused with
// a message that names the setting and the values it takes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "run/settings.hpp"

namespace {

frontend::Settings read(const std::map<std::string, std::string>& variables) {
  return frontend::read_settings([&](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

TEST(Settings, DefaultsWhenNothingIsSet) {
  const frontend::Settings settings = read({});
  EXPECT_EQ(settings.display, frontend::Display::window);
  EXPECT_TRUE(settings.keys.empty());
  EXPECT_FALSE(settings.screenshot);
  EXPECT_FALSE(settings.trace);
  EXPECT_EQ(settings.machine.adapter, pc::Adapter::vga);
  EXPECT_EQ(settings.machine.transfer_buffer_size, 16384u);
  EXPECT_EQ(settings.machine.start_mode, 0x03);
}

TEST(Settings, GoodValues) {
  const frontend::Settings settings = read({{"VGA_DISPLAY", "headless"},
                                            {"VGA_KEYS", "a Escape Ctrl+M KP_Enter Enter"},
                                            {"VGA_SCREENSHOT", "/tmp/shot.png"},
                                            {"VGA_TRACE", "trace.txt"},
                                            {"VGA_ADAPTER", "ega"},
                                            {"VGA_TRANSFER_BUFFER", "65536"},
                                            {"VGA_START_MODE", "7f"}});
  EXPECT_EQ(settings.display, frontend::Display::headless);
  EXPECT_EQ(settings.keys, (std::vector<std::uint16_t>{0x1E61, 0x011B, 0x320D, 0xE00D, 0x1C0D}));
  EXPECT_EQ(settings.screenshot, std::filesystem::path("/tmp/shot.png"));
  EXPECT_EQ(settings.trace, std::filesystem::path("trace.txt"));
  EXPECT_EQ(settings.machine.adapter, pc::Adapter::ega);
  EXPECT_EQ(settings.machine.transfer_buffer_size, 65536u);
  EXPECT_EQ(settings.machine.start_mode, 0x7F);
  EXPECT_EQ(read({{"VGA_TRANSFER_BUFFER", "0"}}).machine.transfer_buffer_size, 0u);
  EXPECT_EQ(read({{"VGA_START_MODE", "12"}}).machine.start_mode, 0x12);
}

struct BadSetting {
  const char* variable;
  const char* value;
  const char* mentions;  // a value the message must name
};

class SettingsRefused : public ::testing::TestWithParam<BadSetting> {};

TEST_P(SettingsRefused, MessageNamesTheSettingAndItsValues) {
  const BadSetting bad = GetParam();
  try {
    read({{bad.variable, bad.value}});
    FAIL() << bad.variable << "=" << bad.value << " was accepted";
  } catch (const frontend::SettingsError& error) {
    EXPECT_NE(error.message.find(bad.variable), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(bad.mentions), std::string::npos) << error.message;
    EXPECT_EQ(error.message.find_first_of("\n\r"), std::string::npos)
        << "one line: " << error.message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRefused,
    ::testing::Values(BadSetting{"VGA_DISPLAY", "tv", "headless"},
                      BadSetting{"VGA_DISPLAY", "Headless", "window"},
                      BadSetting{"VGA_ADAPTER", "cga", "ega"},
                      BadSetting{"VGA_TRANSFER_BUFFER", "65537", "65536"},
                      BadSetting{"VGA_TRANSFER_BUFFER", "-1", "65536"},
                      BadSetting{"VGA_TRANSFER_BUFFER", "16k", "bytes"},
                      BadSetting{"VGA_TRANSFER_BUFFER", "99999999999999999999", "65536"},
                      BadSetting{"VGA_START_MODE", "100", "hex"},
                      BadSetting{"VGA_START_MODE", "0x12", "hex"},
                      BadSetting{"VGA_START_MODE", "zz", "hex"},
                      BadSetting{"VGA_KEYS", "a NoSuchKey Enter", "NoSuchKey"},
                      // Control characters in the value are shown escaped, on the one line.
                      BadSetting{"VGA_DISPLAY", "head\nless", "head\\x0Aless"},
                      BadSetting{"VGA_TRANSFER_BUFFER", "512\r\n", "65536"},
                      BadSetting{"VGA_START_MODE", "12\n", "hex"}));

}  // namespace
