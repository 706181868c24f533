// The input log (VGA_KEYS_LOG, the page's link): a session of keys and mouse states given by a
// host while a program polls and waits, logged, and replayed from the log alone to the same run,
// operation by operation and picture by picture; and the log's words: a key's point only where a
// poll would have seen it early.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library_state.hpp"
#include "pc/pc.hpp"
#include "pc/trace.hpp"
#include "run/input_log.hpp"
#include "run/keys.hpp"
#include "support/machine_fixture.hpp"
#include "vga_graphics/platform.hpp"
#include "vga_graphics/vga_graphics.hpp"

namespace {

using namespace VGA_GRAPHICS;

constexpr std::uint16_t KEY_A = 0x1E61;
constexpr std::uint16_t KEY_B = 0x3062;
constexpr std::uint16_t KEY_C = 0x2E63;
constexpr std::uint16_t ESCAPE = 0x011B;

// A program that reads the mouse and the keyboard both ways: it waits for a key, then draws and
// polls, marking presses and held buttons, until Escape.
void session_program() {
  INIT_VGA();
  static_cast<void>(RESET_MOUSE());
  SHOW_MOUSE();
  static_cast<void>(GET_KEY());
  for (std::int32_t i = 0;; ++i) {
    DRAW_LINE(i % 640, 0, 639 - i % 640, 479, static_cast<COLOR>(i % 16));
    const MOUSE_CLICKS press = GET_MOUSE_PRESS(MOUSE_BUTTON::LEFT);
    if (press.count > 0) FILL_BOX(press.x, press.y, press.x + 3, press.y + 3, COLOR::YELLOW);
    const MOUSE_STATE state = GET_MOUSE_STATE();
    if (state.buttons & 1) PUT_PIXEL(state.x, state.y, COLOR::WHITE);
    if (KEY_PRESSED()) {
      const std::uint32_t key = GET_KEY();
      if (key == ESCAPE) break;
      PUT_TEXT(8, 8, COLOR::LIGHT_GREEN, key == KEY_B ? "b" : "?");
    }
  }
  CLOSE_VGA();
}

// What a user does: at the host's ticks (by number) and at its waits for a keystroke (by
// number), keys and the pointer's states.
struct Action {
  std::uint16_t key = 0;  // 0: none
  std::optional<pc::Pointer> pointer;
};

class SessionHost final : public pc::Host {
 public:
  SessionHost(std::map<int, std::vector<Action>> at_ticks,
              std::map<int, std::vector<Action>> at_waits)
      : at_ticks_(std::move(at_ticks)), at_waits_(std::move(at_waits)) {}
  void tick(pc::Pc& pc) override { act(pc, at_ticks_, ++ticks_); }
  bool wait_for_keystroke(pc::Pc& pc) override { return act(pc, at_waits_, ++waits_); }

 private:
  static bool act(pc::Pc& pc, const std::map<int, std::vector<Action>>& plan, int number) {
    const auto found = plan.find(number);
    if (found == plan.end()) return false;
    for (const Action& action : found->second) {
      if (action.pointer) pc.point(*action.pointer);
      if (action.key != 0) pc.type_key(action.key);
    }
    return true;
  }
  std::map<int, std::vector<Action>> at_ticks_;
  std::map<int, std::vector<Action>> at_waits_;
  int ticks_ = 0;
  int waits_ = 0;
};

class NoOneHost final : public pc::Host {
 public:
  bool wait_for_keystroke(pc::Pc&) override { return false; }
};

// One run of the program: every operation's trace line, the picture at every keystroke read, and
// the log of its input.
struct RunResult {
  std::vector<std::string> trace;
  std::vector<std::vector<std::uint32_t>> pictures;
  std::string log;
};

RunResult run(pc::Host& host, const std::vector<pc::Input>& script) {
  VGA_GRAPHICS::detail::reset_library_state();
  pc::Pc machine;
  pc::Trace trace;
  frontend::InputLog log;
  RunResult result;
  machine.set_host(&host);
  machine.set_trace(&trace);
  log.attach(machine);
  machine.on_key_read([&result](pc::Pc& pc) {
    pc::Frame frame;
    pc.render(frame);
    result.pictures.push_back(frame.pixels);
  });
  machine.script_input(script);
  platform::attach(&machine);
  session_program();
  platform::attach(nullptr);
  VGA_GRAPHICS::detail::reset_library_state();
  result.trace = trace.lines();
  result.log = log.text();
  return result;
}

Action key(std::uint16_t word) { return {word, std::nullopt}; }
Action pointer(std::int32_t x, std::int32_t y, std::uint8_t buttons) {
  return {0, pc::Pointer{x, y, buttons}};
}

// The session: the pointer and a key while the program waits, then while it polls pointing,
// pressing, dragging, a click within one tick, keys, and Escape.
RunResult session() {
  SessionHost host({{3, {pointer(100, 100, 0)}},
                    {5, {pointer(100, 100, pc::BUTTON_LEFT)}},
                    {6, {pointer(130, 120, pc::BUTTON_LEFT)}},
                    {7, {pointer(131, 121, pc::BUTTON_LEFT), pointer(140, 125, pc::BUTTON_LEFT)}},
                    {8, {pointer(140, 125, 0)}},
                    {10, {key(KEY_B)}},
                    {12, {pointer(300, 200, pc::BUTTON_LEFT), pointer(300, 200, 0)}},
                    {14, {key(KEY_C), pointer(10, 470, 0)}},
                    {17, {key(ESCAPE)}}},
                   {{1, {pointer(50, 60, 0), key(KEY_A)}}});
  return run(host, {});
}

TEST(InputLog, ASessionReplaysFromItsLogAlone) {
  const RunResult typed = session();
  ASSERT_EQ(typed.pictures.size(), 4u) << "a, b, c and Escape read";
  const auto script = frontend::parse_input_list(typed.log);
  ASSERT_TRUE(script) << typed.log;

  NoOneHost headless;
  const RunResult replayed = run(headless, *script);
  EXPECT_EQ(replayed.trace.size(), typed.trace.size());
  EXPECT_TRUE(replayed.trace == typed.trace) << "the replay's operations differ";
  EXPECT_TRUE(replayed.pictures == typed.pictures) << "the replay's pictures differ";
  EXPECT_EQ(replayed.log, typed.log) << "a replay logs what it replayed";
}

// The log's words: every pointer state with its point; the key typed while the program waited,
// with no poll before it, as a plain name; the keys typed while it polled with their points.
TEST(InputLog, KeysCarryTheirPointsOnlyWherePollsCouldSeeThemEarly) {
  const RunResult typed = session();
  std::vector<std::string> words;
  for (std::size_t at = 0; at < typed.log.size();) {
    const std::size_t end = std::min(typed.log.find(' ', at), typed.log.size());
    words.push_back(typed.log.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> keys;
  int pointers = 0;
  for (const std::string& word : words) {
    if (word.rfind("mouse:", 0) == 0) {
      ++pointers;
      EXPECT_NE(word.find('@'), std::string::npos) << word;
    } else {
      keys.push_back(word.substr(0, word.find('@')) +
                     (word.find('@') == std::string::npos ? "" : "@"));
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b@", "c@", "Escape@"})) << typed.log;
  // Moves at one tick with the same buttons are one state; the rest each their own.
  EXPECT_EQ(pointers, 9) << typed.log;
  // The wait's key entered the buffer at once; its pointer state reached the driver at the next
  // operation that looks at input.
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[1].rfind("mouse:50,60@", 0), 0u) << typed.log;
}

// The points are what makes the replay exact: the same keys without them are typed at once, and
// the polling program sees them at other moments.
TEST(InputLog, WithoutTheKeysPointsTheReplayDiffers) {
  const RunResult typed = session();
  std::string plain;
  for (std::size_t at = 0; at < typed.log.size();) {
    const std::size_t end = std::min(typed.log.find(' ', at), typed.log.size());
    std::string word = typed.log.substr(at, end - at);
    if (word.rfind("mouse:", 0) != 0) word = word.substr(0, word.find('@'));
    plain += (plain.empty() ? "" : " ") + word;
    at = end + 1;
  }
  const auto script = frontend::parse_input_list(plain);
  ASSERT_TRUE(script) << plain;
  NoOneHost headless;
  const RunResult replayed = run(headless, *script);
  EXPECT_FALSE(replayed.trace == typed.trace);
}

// A program that only waits for its keys logs them as names alone, as today's scripts are.
TEST(InputLog, KeysOfAProgramThatWaitsAreNamesAlone) {
  frontend::InputLog log;
  pc::Pc machine;
  log.attach(machine);
  machine.script_keys({KEY_A, 0xE00D});
  platform::REGISTER_SET registers;
  machine.real_mode_interrupt(0x16, registers);
  registers = {};
  machine.real_mode_interrupt(0x16, registers);
  machine.type_key(KEY_B);  // never taken: not in the log
  EXPECT_EQ(log.text(), "a KP_Enter");
}

}  // namespace
