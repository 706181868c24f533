#include "record/recorder.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace frontend {

Recorder::Recorder(pc::Host& inner, std::optional<std::uint32_t> pace, GifOutput* output,
                   Pictures pictures)
    : inner_(inner),
      rate_(pace ? *pace : MAX_PACE_RATE),
      interval_(std::max<std::uint64_t>(rate_ / FRAMES_PER_SECOND, pc::Pc::TICK_INTERVAL)),
      pictures_(pictures),
      animation_(output ? *output : bytes_) {}

void Recorder::start(pc::Pc& pc) { capture(pc, Moment::start); }

void Recorder::tick(pc::Pc& pc) {
  if (pc.operations() >= next_) capture(pc, Moment::tick);
  inner_.tick(pc);
}

void Recorder::key_read(pc::Pc& pc) { capture(pc, Moment::key_read); }

std::vector<std::uint8_t> Recorder::finish(pc::Pc& pc) {
  capture(pc, Moment::end);
  if (failure_.empty()) {
    try {
      animation_.finish(pc.operations() * 100 / rate_ + KEY_HOLD * keys_);
      return std::move(bytes_.bytes);
    } catch (const std::exception& error) {
      failure_ = error.what();
    }
  }
  throw std::runtime_error(failure_);
}

void Recorder::capture(pc::Pc& pc, Moment moment) {
  if (!failure_.empty()) return;
  const std::uint64_t operations = pc.operations();
  // Every keystroke read before this moment has added its hold.
  const Animation::Centiseconds at = operations * 100 / rate_ + KEY_HOLD * keys_;
  try {
    if (pictures_ == Pictures::whole) {
      pc.render(whole_);
      animation_.add(whole_, at);
    } else {
      // The adapter's picture brought up to date row by row; the mouse cursor, when it is or was
      // shown, over a copy of it, compared whole.
      const pc::MouseCursor cursor = pc.picture_cursor();
      const pc::RowSpan rows = pc.vga().update(picture_);
      if (!cursor.shown && !cursor_shown_) {
        animation_.add(picture_.frame(), at, rows);
      } else {
        shown_ = picture_.frame();
        pc::draw_mouse_cursor(pc.vga(), cursor, shown_);
        animation_.add(shown_, at);
      }
      cursor_shown_ = cursor.shown;
    }
  } catch (const std::exception& error) {
    // Out of memory or the encoder's failure: reported when the run ends, which goes on.
    failure_ = error.what();
  }
  if (moment == Moment::key_read) {
    ++keys_;
    next_ = operations + interval_;  // the pictures' steps start afresh after the read
  } else if (moment != Moment::end) {
    while (next_ <= operations) next_ += interval_;
  }
}

}  // namespace frontend
