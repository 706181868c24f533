// The machine's settings from the environment: defaults, good values, and bad values refused with
// a message that names the setting and the values it takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/message.hpp"
#include "run/settings.hpp"

namespace {

namespace fs = std::filesystem;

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
  EXPECT_EQ(settings.machine.mouse_buttons, 2);
  EXPECT_FALSE(settings.pace);
  EXPECT_EQ(settings.scaling, frontend::Scaling::fit);
}

TEST(Settings, GoodValues) {
  const frontend::Settings settings = read({{"VGA_DISPLAY", "headless"},
                                            {"VGA_KEYS", "a Escape Ctrl+M KP_Enter click:3,4"},
                                            {"VGA_SCREENSHOT", "/tmp/shot.png"},
                                            {"VGA_TRACE", "trace.txt"},
                                            {"VGA_ADAPTER", "ega"},
                                            {"VGA_TRANSFER_BUFFER", "65536"},
                                            {"VGA_START_MODE", "7f"}});
  EXPECT_EQ(settings.display, frontend::Display::headless);
  const auto key = [](std::uint16_t word) { return pc::Input{pc::Input::Kind::key, word, {}, 0}; };
  const auto pointer = [](std::uint8_t buttons) {
    return pc::Input{pc::Input::Kind::pointer, 0, {3, 4, buttons}, 0};
  };
  EXPECT_EQ(settings.keys, (std::vector<pc::Input>{key(0x1E61), key(0x011B), key(0x320D),
                                                   key(0xE00D), pointer(1), pointer(0)}));
  EXPECT_EQ(settings.screenshot, std::filesystem::path("/tmp/shot.png"));
  EXPECT_EQ(settings.trace, std::filesystem::path("trace.txt"));
  EXPECT_EQ(settings.machine.adapter, pc::Adapter::ega);
  EXPECT_EQ(settings.machine.transfer_buffer_size, 65536u);
  EXPECT_EQ(settings.machine.start_mode, 0x7F);
  EXPECT_EQ(read({{"VGA_TRANSFER_BUFFER", "0"}}).machine.transfer_buffer_size, 0u);
  EXPECT_EQ(read({{"VGA_START_MODE", "12"}}).machine.start_mode, 0x12);
  EXPECT_FALSE(read({{"VGA_PACE", "max"}}).pace);
  EXPECT_EQ(read({{"VGA_PACE", "1"}}).pace, 1u);
  EXPECT_EQ(read({{"VGA_PACE", "300000"}}).pace, 300000u);
  EXPECT_EQ(read({{"VGA_PACE", "1000000000"}}).pace, 1000000000u);
  EXPECT_EQ(read({{"VGA_MOUSE", "2"}}).machine.mouse_buttons, 2);
  EXPECT_EQ(read({{"VGA_MOUSE", "3"}}).machine.mouse_buttons, 3);
  EXPECT_EQ(read({{"VGA_MOUSE", "none"}}).machine.mouse_buttons, 0);
  EXPECT_EQ(read({{"VGA_SCALE", "whole"}}).scaling, frontend::Scaling::whole);
  EXPECT_EQ(read({{"VGA_SCALE", "fit"}}).scaling, frontend::Scaling::fit);
}

struct BadSetting {
  const char* variable;
  const char* value;
  const char* mentions;  // a value the message must name
};

void PrintTo(const BadSetting& c, std::ostream* out) {
  *out << c.variable << "=" << testing::PrintToString(std::string(c.value))
       << ", the message naming " << c.mentions;
}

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
    EXPECT_LE(error.message.size(), frontend::MESSAGE_MAX) << error.message;
  }
}

// A value longer than any message quotes whole.
const std::string LONG_VALUE(1000, '7');

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsRefused,
    ::testing::Values(
        BadSetting{"VGA_DISPLAY", "tv", "headless"},
        BadSetting{"VGA_DISPLAY", "Headless", "window"}, BadSetting{"VGA_ADAPTER", "cga", "ega"},
        BadSetting{"VGA_TRANSFER_BUFFER", "65537", "65536"},
        BadSetting{"VGA_TRANSFER_BUFFER", "-1", "65536"},
        BadSetting{"VGA_TRANSFER_BUFFER", "16k", "bytes"},
        BadSetting{"VGA_TRANSFER_BUFFER", "99999999999999999999", "65536"},
        BadSetting{"VGA_START_MODE", "100", "hex"}, BadSetting{"VGA_START_MODE", "0x12", "hex"},
        BadSetting{"VGA_START_MODE", "zz", "hex"},
        BadSetting{"VGA_KEYS", "a NoSuchKey Enter", "NoSuchKey"},
        BadSetting{"VGA_KEYS", "a mouse:1 Enter", "mouse:1"}, BadSetting{"VGA_MOUSE", "1", "none"},
        BadSetting{"VGA_MOUSE", "two", "3"}, BadSetting{"VGA_MOUSE", "None", "none"},
        BadSetting{"VGA_PACE", "0", "max"}, BadSetting{"VGA_PACE", "1000000001", "1000000000"},
        BadSetting{"VGA_PACE", "MAX", "max"}, BadSetting{"VGA_PACE", "-5", "max"},
        BadSetting{"VGA_PACE", "2.5", "max"},
        // VGA_SCALE names a way: empty is no choice, and names are exact.
        BadSetting{"VGA_SCALE", "", "whole"}, BadSetting{"VGA_SCALE", "Whole", "fit"},
        BadSetting{"VGA_SCALE", "2", "whole"}, BadSetting{"VGA_SCALE", "fit ", "fit"},
        // Control characters in the value are shown escaped, on the one line.
        BadSetting{"VGA_DISPLAY", "head\nless", "head\\x0Aless"},
        BadSetting{"VGA_TRANSFER_BUFFER", "512\r\n", "65536"},
        BadSetting{"VGA_START_MODE", "12\n", "hex"},
        // Cut, with its note, so that the message stays within its bound.
        BadSetting{"VGA_PACE", LONG_VALUE.c_str(), "(1000 bytes)"},
        BadSetting{"VGA_KEYS", LONG_VALUE.c_str(), "(1000 bytes)"},
        // A path set empty, as a variable left unset in a script gives it: never taken for unset.
        BadSetting{"VGA_TRACE", "", "empty"}, BadSetting{"VGA_SCREENSHOT", "", "file path"},
        BadSetting{"VGA_SCREENSHOTS", "", "directory"}, BadSetting{"VGA_RECORD", "", "empty"},
        BadSetting{"VGA_KEYS_LOG", "", "empty"}, BadSetting{"VGA_EXPECT_TRACE", "", "empty"}));

// The other settings set empty take their defaults; VGA_KEYS types no key.
TEST(Settings, EmptyValuesThatMeanTheDefault) {
  const frontend::Settings settings = read({{"VGA_DISPLAY", ""},
                                            {"VGA_KEYS", ""},
                                            {"VGA_ADAPTER", ""},
                                            {"VGA_TRANSFER_BUFFER", ""},
                                            {"VGA_START_MODE", ""},
                                            {"VGA_PACE", ""}});
  EXPECT_EQ(settings.display, frontend::Display::window);
  EXPECT_TRUE(settings.keys.empty());
  EXPECT_EQ(settings.machine.adapter, pc::Adapter::vga);
  EXPECT_EQ(settings.machine.transfer_buffer_size, 16384u);
  EXPECT_EQ(settings.machine.start_mode, 0x03);
  EXPECT_FALSE(settings.pace);
}

// Settings good alone but not together: refused with both names on one line.
TEST(Settings, CombinationsRefused) {
  // A directory of its own: under Node.js every process has the same pid.
  std::string pattern = (fs::temp_directory_path() / "settings_test.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a directory";
  const fs::path directory = pattern;
  std::ofstream(directory / "existing") << "x";
  fs::create_symlink("existing", directory / "link");
  const std::string existing = (directory / "existing").string();
  const std::string fresh = (directory / "fresh").string();
  struct Case {
    std::map<std::string, std::string> settings;
    const char* first;   // the message names both
    const char* second;  // (nullptr: the combination is accepted)
  } const cases[] = {
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "12"}}, "VGA_START_MODE", "ega"},
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "11h"}}, "VGA_START_MODE", "ega"},
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "13"}}, "VGA_START_MODE", "ega"},
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "10"}}, nullptr, nullptr},
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "14"}}, nullptr, nullptr},
      {{{"VGA_ADAPTER", "ega"}, {"VGA_START_MODE", "07"}}, nullptr, nullptr},
      {{{"VGA_ADAPTER", "vga"}, {"VGA_START_MODE", "12"}}, nullptr, nullptr},
      {{{"VGA_TRACE", existing}, {"VGA_SCREENSHOT", existing}}, "VGA_TRACE", "VGA_SCREENSHOT"},
      {{{"VGA_TRACE", fresh}, {"VGA_SCREENSHOT", fresh}}, "VGA_TRACE", "VGA_SCREENSHOT"},
      {{{"VGA_TRACE", (directory / "link").string()}, {"VGA_SCREENSHOT", existing}},
       "VGA_TRACE",
       "VGA_SCREENSHOT"},
      {{{"VGA_TRACE", existing}, {"VGA_SCREENSHOT", fresh}}, nullptr, nullptr},
      {{{"VGA_EXPECT_TRACE", existing}, {"VGA_TRACE", (directory / "link").string()}},
       "VGA_TRACE",
       "VGA_EXPECT_TRACE"},
      {{{"VGA_EXPECT_TRACE", existing}, {"VGA_SCREENSHOT", existing}},
       "VGA_SCREENSHOT",
       "VGA_EXPECT_TRACE"},
      {{{"VGA_EXPECT_TRACE", existing}, {"VGA_TRACE", fresh}}, nullptr, nullptr},
      {{{"VGA_KEYS_LOG", fresh}, {"VGA_TRACE", fresh}}, "VGA_TRACE", "VGA_KEYS_LOG"},
      {{{"VGA_KEYS_LOG", existing}, {"VGA_EXPECT_TRACE", (directory / "link").string()}},
       "VGA_KEYS_LOG",
       "VGA_EXPECT_TRACE"},
      {{{"VGA_TRACE", "/dev/null"}, {"VGA_SCREENSHOT", "/dev/null"}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    std::string described;
    for (const auto& [name, value] : c.settings) described += name + "=" + value + " ";
    SCOPED_TRACE(described);
    if (!c.first) {
      EXPECT_NO_THROW(read(c.settings));
      continue;
    }
    try {
      read(c.settings);
      ADD_FAILURE() << "accepted";
    } catch (const frontend::SettingsError& error) {
      EXPECT_NE(error.message.find(c.first), std::string::npos) << error.message;
      EXPECT_NE(error.message.find(c.second), std::string::npos) << error.message;
      EXPECT_EQ(error.message.find('\n'), std::string::npos) << error.message;
    }
  }
  fs::remove_all(directory);
}

// A hostile value is shown escaped and cut, however long.
TEST(Settings, HostileValuesShowSafely) {
  const std::string flood(131000, 'A');
  try {
    read({{"VGA_ADAPTER", "\xE2\x80\xAE" + flood}});
    FAIL() << "accepted";
  } catch (const frontend::SettingsError& error) {
    EXPECT_LT(error.message.size(), 400u) << error.message;
    EXPECT_NE(error.message.find("\\u{202E}"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("(131003 bytes)"), std::string::npos) << error.message;
  }
  try {
    read({{"VGA_KEYS", "a \xC2\x85q Enter"}});
    FAIL() << "accepted";
  } catch (const frontend::SettingsError& error) {
    EXPECT_NE(error.message.find("\\u{0085}q"), std::string::npos) << error.message;
  }
}

// A program's own settings: each that is set and not empty goes to its take(), in order; the
// first it refuses is a bad setting, named with its value and what it takes.
std::vector<std::string> taken;
std::string take_even(std::string_view value) {
  taken.emplace_back(value);
  return value.size() % 2 == 0 ? "" : "an even number of characters";
}
std::string take_any(std::string_view value) {
  taken.emplace_back(value);
  return "";
}

TEST(ProgramSettings, EachIsTakenOrRefused) {
  const frontend::ProgramSetting settings[] = {{"VGA_TEST_EVEN", "even", take_even},
                                               {"VGA_TEST_ANY", "any", take_any}};
  const auto read_own = [&](const std::map<std::string, std::string>& variables) {
    taken.clear();
    frontend::read_program_settings(
        [&](const char* name) -> const char* {
          const auto found = variables.find(name);
          return found == variables.end() ? nullptr : found->second.c_str();
        },
        settings);
  };
  read_own({});
  EXPECT_TRUE(taken.empty());
  read_own({{"VGA_TEST_EVEN", ""}, {"VGA_TEST_ANY", "x"}});
  EXPECT_EQ((std::vector<std::string>{"x"}), taken) << "an empty value is not passed on";
  read_own({{"VGA_TEST_EVEN", "ab"}, {"VGA_TEST_ANY", "x"}});
  EXPECT_EQ((std::vector<std::string>{"ab", "x"}), taken);
  try {
    read_own({{"VGA_TEST_EVEN", "od\n"}, {"VGA_TEST_ANY", "x"}});
    FAIL() << "accepted";
  } catch (const frontend::SettingsError& error) {
    EXPECT_EQ("VGA_TEST_EVEN='od\\x0A' is not valid; it takes an even number of characters",
              error.message);
    EXPECT_EQ((std::vector<std::string>{"od\n"}), taken) << "nothing after the bad one";
  }
}

}  // namespace
