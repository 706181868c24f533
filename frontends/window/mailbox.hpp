// The mailbox between the program's thread, which alone touches the model, and the window's
// thread, which alone calls SDL.
//
// Once per display refresh the window's thread asks for a snapshot of the adapter, and the
// program's thread, at its next tick() (every few thousand platform operations), copies the
// adapter into the mailbox, which costs it a few tens of microseconds. At the next refresh the
// window's thread takes the snapshot, renders, uploads and presents it while the program draws
// on, so the picture grows row by row on the screen at the refresh rate and the drawing hardly
// waits for it. Key presses travel the other way: the window's thread turns them into keystroke
// words and the program's thread types them into the BIOS buffer at its next tick, or at once
// while it waits for a keystroke; the pointer's states likewise reach the mouse driver, and the
// program's thread leaves the cursor they make, for the window to draw over the snapshot.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "pc/mouse.hpp"
#include "pc/vga/vga.hpp"
#include "run/typed_keys.hpp"

namespace frontend {

using WindowClock = std::chrono::steady_clock;

// What the two threads hand each other, under `mutex`.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable program_wake;  // the program's thread waits on it for a keystroke
  // Set (after the fields below) when the program's thread has something to do: a snapshot to
  // take, keys typed, a closed window. Read without the lock in tick().
  std::atomic<bool> attention{false};

  bool snapshot_wanted = false;
  bool snapshot_ready = false;
  pc::Vga snapshot;        // the adapter as it was when the snapshot was taken
  pc::MouseCursor cursor;  // the mouse cursor as the input so far leaves it
  TypedKeys typed;         // key presses and the pointer's states, for the machine
  bool closed = false;
  bool program_waits = false;  // in a wait for a keystroke: the picture stays as it is
  std::optional<WindowClock::time_point> closed_at;
};

}  // namespace frontend
