// VGA_KEYS_LOG and the page's link: the input a run took, as one VGA_KEYS value that replays it.
//
// Every keystroke taken out of the BIOS buffer and every pointer state that reached the mouse
// driver, in the order they entered the machine, under the names of keys.hpp. A pointer state is
// written with its point ("mouse:100,50+left@123456"). A key is written with its point only where
// a plain name would replay it too early: when the keyboard was polled (INT 16h AH=01h, 11h,
// 05h, or the buffer read in the data area) between the input before it and the key itself, a
// poll that saw no such key. So a log of a program that waits for its keys stays the names
// alone, as a script for it is written. Keys typed that the program never took are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pc/input.hpp"

namespace pc {
class Pc;
}  // namespace pc

namespace frontend {

class InputLog {
 public:
  // Logs what `pc` reports from now on (Pc::on_input). The log must outlive the reports.
  void attach(pc::Pc& pc);
  void record(const pc::InputReport& report);
  // The log so far: one VGA_KEYS value, the words separated by spaces.
  std::string text() const;

 private:
  struct Entry {
    std::string word;
    std::uint64_t point = 0;
    std::uint64_t last_key_poll = 0;
    bool key = false;
    bool taken = false;  // a key that was taken out of the buffer; every pointer state
  };
  std::vector<Entry> entries_;
  std::deque<std::size_t> untaken_;  // the keys in the buffer, oldest first
};

}  // namespace frontend
