// The entry point of a web page that runs one of several programs, chosen by its address:
//
//   #include <vga_graphics/page.hpp>
//   constexpr frontend::PageKey VIEWER_KEYS[] = {{"Enter", "Enter", "end"}};
//   constexpr frontend::PageKey TOUR_KEYS[] = {{"space", "Space", "next screen"},
//                                              {"Escape", "Esc", "end the tour"}};
//   constexpr frontend::PageProgram PROGRAMS[] = {
//       {"viewer", "a picture, drawn", VIEWER_KEYS, VIEWER},  // the default
//       {"tour", "a tour of the library", TOUR_KEYS, TOUR},
//   };
//   int main() { return frontend::run_page(PROGRAMS); }
//
// ?program=tour runs TOUR, no program= (or an empty one) the first; any other value is a bad
// setting. The page offers the programs in a selector; choosing one, or running the program
// again once it has ended, starts it afresh without loading the page again.
#pragma once

#include <span>

#include "vga_graphics/run.hpp"

namespace frontend {

// A key the page offers on the screen, for touch screens, with what it does written beside it.
struct PageKey {
  const char* name;     // as VGA_KEYS names it ("Enter", "Left", "KP_Add"): what it types
  const char* label;    // on the key ("Enter", "←", "+")
  const char* meaning;  // beside it ("zoom in")
};

struct PageProgram {
  const char* name;   // in the address and the selector; in upper case, the page's title
  const char* about;  // what it is, in the line that says what the page is
  std::span<const PageKey> keys;  // the keys it reads, on the page in this order
  void (*procedure)();            // its main procedure
  // Its own settings, taken from the address under their parameters' names (and kept in the
  // page's links, as every parameter is).
  std::span<const ProgramSetting> settings = {};
};

// Runs the program the page's address chooses of `programs` (the first when it names none) as
// run() (run.hpp) runs its one, and returns its exit status.
int run_page(std::span<const PageProgram> programs);

}  // namespace frontend
