// The keyboard BIOS (INT 16h) and the keystroke buffer in the BIOS data area.
//
// The buffer is the AT BIOS's: 16 words at 0040:001E-003D (bounds at 0040:0080 and 0040:0082),
// a head pointer (0040:001A, next word to read) and a tail pointer (0040:001C, next free word).
// Head = tail means empty; one word always stays free, so it holds 15 keystrokes and a keystroke
// that arrives when it is full is dropped.
//
// Keystrokes are stored as an enhanced (101-key) keyboard BIOS stores them (see the key names of
// the front ends). The standard functions (AH=00h, 01h) report them as an 84-key keyboard would:
// character E0h of a grey key becomes 00h, scan code E0h of keypad Enter and keypad / becomes 1Ch
// and 35h, and keystrokes that exist only on the enhanced keyboard (scan codes above 84h, and those
// marked with character F0h) are removed and skipped. The enhanced functions (AH=10h, 11h) report
// them as stored, except that the F0h mark becomes 00h.
#include <utility>

#include "pc/bios/data_area.hpp"
#include "pc/pc.hpp"

namespace pc {

using namespace bios;

namespace {

constexpr std::uint8_t GREY_KEY = 0xE0;       // character of the grey cursor keys
constexpr std::uint8_t ENHANCED_ONLY = 0xF0;  // character marking 101-key-only keystrokes
constexpr std::uint8_t LAST_STANDARD_SCAN = 0x84;

std::uint8_t scan_of(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
std::uint8_t character_of(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// The keystroke as the standard functions report it; nullopt for one they skip.
std::optional<std::uint16_t> standard_keystroke(std::uint16_t word) {
  const std::uint8_t scan = scan_of(word);
  const std::uint8_t character = character_of(word);
  if (scan == 0xE0) {  // keypad Enter (0Dh, Ctrl: 0Ah) or keypad /
    const std::uint8_t main_key = character == 0x0D || character == 0x0A ? 0x1C : 0x35;
    return static_cast<std::uint16_t>(main_key << 8 | character);
  }
  if (scan > LAST_STANDARD_SCAN) return std::nullopt;
  if (character == ENHANCED_ONLY) {
    if (scan != 0) return std::nullopt;
    return word;  // character F0h typed on the keypad with Alt
  }
  if (character == GREY_KEY && scan != 0) return static_cast<std::uint16_t>(scan << 8);
  return word;
}

// The keystroke as the enhanced functions report it.
std::uint16_t enhanced_keystroke(std::uint16_t word) {
  if (character_of(word) == ENHANCED_ONLY && scan_of(word) != 0) {
    return static_cast<std::uint16_t>(scan_of(word) << 8);
  }
  return word;
}

std::optional<std::uint16_t> reported(std::uint16_t word, bool enhanced) {
  if (enhanced) return enhanced_keystroke(word);
  return standard_keystroke(word);
}

}  // namespace

// ---- The buffer ---------------------------------------------------------------------------------

bool Pc::type_key(std::uint16_t keystroke) { return store_key(keystroke, operations() + 1); }

std::optional<std::uint16_t> Pc::next_keystroke(bool remove) {
  const std::uint16_t head = data_area().word(BUFFER_HEAD);
  if (head == data_area().word(BUFFER_TAIL)) return std::nullopt;
  const std::uint16_t word = data_area().word(head);
  if (remove) {
    auto next = static_cast<std::uint16_t>(head + 2);
    if (next >= data_area().word(BUFFER_END)) next = data_area().word(BUFFER_START);
    data_area().set_word(BUFFER_HEAD, next);
    if (input_report_) input_report_({InputReport::Kind::key_taken, word, {}, 0, 0});
    feed_input(Feed::operation);
  }
  return word;
}

std::size_t Pc::keys_buffered() const {
  const int size = data_area().word(BUFFER_END) - data_area().word(BUFFER_START);
  int used = data_area().word(BUFFER_TAIL) - data_area().word(BUFFER_HEAD);
  if (used < 0) used += size;
  return static_cast<std::size_t>(used / 2);
}

void Pc::set_shift_flags(std::uint8_t flags) {
  data_area().set_byte(SHIFT_FLAGS, flags);
  // Ctrl and Alt count as the left-hand keys.
  unsigned held = data_area().byte(SHIFT_FLAGS_2) & ~unsigned{HELD_LEFT_CTRL | HELD_LEFT_ALT};
  if (flags & SHIFT_CTRL) held |= HELD_LEFT_CTRL;
  if (flags & SHIFT_ALT) held |= HELD_LEFT_ALT;
  data_area().set_byte(SHIFT_FLAGS_2, static_cast<std::uint8_t>(held));
  data_area().set_byte(
      KEYBOARD_STATUS_3,
      static_cast<std::uint8_t>(data_area().byte(KEYBOARD_STATUS_3) & ~STATUS_3_RIGHT_KEYS));
}

void Pc::on_first_key_read(std::function<void(Pc&)> action) { first_key_read_ = std::move(action); }

void Pc::on_key_read(std::function<void(Pc&)> action) { key_read_ = std::move(action); }

void Pc::wait_for_keystroke() {
  feed_input(Feed::operation);
  if (next_keystroke(false)) return;
  feed_input(Feed::wait);
  if (next_keystroke(false)) return;
  if (!host_ || !host_->wait_for_keystroke(*this)) throw Stop{StopReason::no_keystroke_left};
}

// ---- INT 16h ------------------------------------------------------------------------------------

void Pc::keyboard_bios(REGISTER_SET& registers) {
  using VGA_GRAPHICS::platform::ZERO_FLAG;
  const auto function = static_cast<std::uint8_t>(registers.AX >> 8);

  // The reads' pictures first: the input this operation brings is not on them.
  if (function == 0x00 && first_key_read_) std::exchange(first_key_read_, nullptr)(*this);
  if (function == 0x00 && key_read_) key_read_(*this);
  feed_input(Feed::operation);
  // A status or a store tells whether a keystroke is there, or room for one.
  if (function == 0x01 || function == 0x11 || function == 0x05) note_key_poll();

  switch (function) {
    case 0x00:    // wait for a keystroke and remove it
    case 0x10: {  // the same, enhanced
      const bool enhanced = function == 0x10;
      for (;;) {
        const auto word = next_keystroke(true);
        if (!word) {
          wait_for_keystroke();
          continue;
        }
        if (const auto keystroke = reported(*word, enhanced)) {
          registers.AX = *keystroke;
          polling_since_.reset();
          return;
        }
      }
    }

    case 0x01:    // is a keystroke waiting? ZF clear and AX = keystroke if so; it stays queued
    case 0x11: {  // the same, enhanced
      const bool enhanced = function == 0x11;
      for (;;) {
        const auto word = next_keystroke(false);
        if (!word) {
          registers.FLAGS |= ZERO_FLAG;
          empty_poll(StopReason::polling_without_keystrokes);
          return;
        }
        if (const auto keystroke = reported(*word, enhanced)) {
          registers.AX = *keystroke;
          registers.FLAGS &= static_cast<std::uint16_t>(~ZERO_FLAG);
          polling_since_.reset();
          return;
        }
        next_keystroke(true);  // not reportable here: dropped, as the BIOS does
      }
    }

    case 0x02:  // shift flags -> AL
      registers.AX =
          static_cast<std::uint16_t>((registers.AX & 0xFF00) | data_area().byte(SHIFT_FLAGS));
      return;

    case 0x05:  // store keystroke CX: AL 0 stored, 1 buffer full
      registers.AX =
          static_cast<std::uint16_t>((registers.AX & 0xFF00) | (type_key(registers.CX) ? 0 : 1));
      return;

    case 0x12: {  // extended shift flags: AL as AH=02h, AH the keys held
      const std::uint8_t held = data_area().byte(SHIFT_FLAGS_2);
      const std::uint8_t status_3 = data_area().byte(KEYBOARD_STATUS_3);
      const auto extended = static_cast<std::uint8_t>(
          (held & (HELD_LEFT_CTRL | HELD_LEFT_ALT | HELD_LOCK_KEYS)) |
          (status_3 & STATUS_3_RIGHT_KEYS) | ((held & HELD_SYSRQ) ? EXTENDED_SYSRQ : 0));
      registers.AX = static_cast<std::uint16_t>(extended << 8 | data_area().byte(SHIFT_FLAGS));
      return;
    }

    default:
      return;
  }
}

}  // namespace pc
