// Input from a script and from hosts, delivered at points of the run counted in platform
// operations, so that a run fed the same input at the same points is the same run.
//
// A point is the number of the first operation that sees an input. Only the operations that look
// at the keyboard or the mouse (INT 16h, INT 33h, reads of the keystroke buffer in the data area)
// and the pictures made for the outputs can see input, so the machine delivers it there, late as
// it may be in between: every input whose point has come, in order. A host's input arrives at a
// tick or a wait, between two operations, and is seen from the next one on.
#include <utility>

#include "pc/bios/data_area.hpp"
#include "pc/pc.hpp"

namespace pc {

void Pc::script_input(const std::vector<Input>& inputs) {
  script_.insert(script_.end(), inputs.begin(), inputs.end());
  feed_input(Feed::operation);
}

void Pc::script_keys(const std::vector<std::uint16_t>& keystrokes) {
  std::vector<Input> inputs;
  inputs.reserve(keystrokes.size());
  for (const std::uint16_t word : keystrokes) inputs.push_back({Input::Kind::key, word, {}, 0});
  script_input(inputs);
}

void Pc::on_input(std::function<void(const InputReport&)> action) {
  input_report_ = std::move(action);
}

void Pc::point(const Pointer& pointer) {
  if (!mouse_.in_use()) return;
  const std::uint64_t point = operations() + 1;
  const bool moves = pointer.buttons == host_buttons_;
  host_buttons_ = pointer.buttons;
  // A move after a move at the same point: nothing can see the first, and the motion counts the
  // same from the state before it to the second, when the driver knows a state before it.
  if (moves && !host_pointer_.empty() && host_pointer_.back().point == point &&
      host_pointer_.back().moves && (host_pointer_.size() >= 2 || mouse_.has_pointer())) {
    host_pointer_.back().pointer = pointer;
    return;
  }
  host_pointer_.push_back({pointer, point, moves});
}

bool Pc::store_key(std::uint16_t keystroke, std::uint64_t point) {
  const std::uint16_t tail = data_area().word(bios::BUFFER_TAIL);
  auto next = static_cast<std::uint16_t>(tail + 2);
  if (next >= data_area().word(bios::BUFFER_END)) next = data_area().word(bios::BUFFER_START);
  if (next == data_area().word(bios::BUFFER_HEAD)) return false;  // full: a real BIOS beeps
  data_area().set_word(tail, keystroke);
  data_area().set_word(bios::BUFFER_TAIL, next);
  input_since_poll_ = true;
  if (input_report_) {
    input_report_({InputReport::Kind::key_typed, keystroke, {}, point, last_key_poll_});
  }
  return true;
}

void Pc::deliver_pointer(const Pointer& pointer, std::uint64_t point) {
  const Vga::FrameSize frame = vga_.frame_size();
  mouse_.point(pointer, frame.width, frame.height);
  input_since_poll_ = true;
  if (input_report_) {
    input_report_({InputReport::Kind::pointer, 0, pointer, point, last_key_poll_});
  }
}

void Pc::feed_input(Feed feed) {
  // The last operation whose input is due: the one being made, or at a picture the last one made.
  const std::uint64_t due = operations() + (feed == Feed::picture ? 0 : 1);
  while (!host_pointer_.empty() && host_pointer_.front().point <= due) {
    deliver_pointer(host_pointer_.front().pointer, host_pointer_.front().point);
    host_pointer_.pop_front();
  }
  bool pointer_given = false;  // this INT 33h call has had its state without a point
  while (!script_.empty()) {
    const Input& input = script_.front();
    const bool waits = feed == Feed::wait;
    if (input.kind == Input::Kind::pointer && !mouse_.installed()) {
      script_.pop_front();  // no driver to take it: the input after it comes at once
      continue;
    }
    if (input.point == 0 && feed == Feed::picture) return;  // pictures take only what is due
    if (input.point > due && !waits) return;
    if (input.kind == Input::Kind::key) {
      if (!store_key(input.key, input.point == 0 ? due : input.point)) return;  // room first
      script_.pop_front();
      if (waits) return;  // the key the program waits for
      continue;
    }
    if (input.point == 0 && !waits) {
      if (feed != Feed::mouse_call || pointer_given) return;
      pointer_given = true;
    }
    deliver_pointer(input.pointer, input.point == 0 ? due : input.point);
    script_.pop_front();
  }
}

void Pc::reads_memory(std::uint32_t address, std::size_t length) {
  // The keystroke buffer with its head and tail, and its bounds.
  constexpr std::uint32_t KEYS_FIRST = bios::DATA_AREA + bios::BUFFER_HEAD;
  constexpr std::uint32_t KEYS_END = bios::DATA_AREA + bios::BUFFER_FIRST + 2 * bios::BUFFER_WORDS;
  constexpr std::uint32_t BOUNDS_FIRST = bios::DATA_AREA + bios::BUFFER_START;
  constexpr std::uint32_t BOUNDS_END = bios::DATA_AREA + bios::BUFFER_END + 2;
  const std::uint64_t end = std::uint64_t{address} + length;
  const bool keys = address < KEYS_END && end > KEYS_FIRST;
  const bool bounds = address < BOUNDS_END && end > BOUNDS_FIRST;
  if (!keys && !bounds) return;
  feed_input(Feed::operation);
  note_key_poll();
}

// ---- The picture --------------------------------------------------------------------------------

void Pc::render(Frame& frame) {
  feed_input(Feed::picture);
  vga_.render(frame);
  draw_mouse_cursor(vga_, mouse_.cursor(), frame);
}

MouseCursor Pc::picture_cursor() {
  feed_input(Feed::picture);
  return mouse_.cursor();
}

MouseCursor Pc::live_cursor() {
  feed_input(Feed::picture);
  if (host_pointer_.empty()) return mouse_.cursor();
  bios::MouseDriver ahead = mouse_;
  const Vga::FrameSize frame = vga_.frame_size();
  for (const HostPointer& state : host_pointer_) {
    ahead.point(state.pointer, frame.width, frame.height);
  }
  return ahead.cursor();
}

}  // namespace pc
