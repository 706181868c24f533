// The entry point of a web page that runs one of several programs, chosen by its address:
//
//   #include <vga_graphics/page.hpp>
//   constexpr frontend::PageProgram PROGRAMS[] = {
//       {"viewer", "Enter", VIEWER},            // the default
//       {"tour", "space Escape", TOUR},
//   };
//   int main() { return frontend::run_page(PROGRAMS); }
//
// ?program=tour runs TOUR, no program= (or an empty one) the first; any other value is a bad
// setting. The page offers the programs in a selector, which reloads it with another.
#pragma once

#include <span>

#include "vga_graphics/run.hpp"

namespace frontend {

struct PageProgram {
  const char* name;  // in the address and the selector; in upper case, the page's title
  // The keys the program reads, by their names in VGA_KEYS ("Enter", "Left", "KP_Add"),
  // separated by spaces: the page shows those of its on-page keys.
  const char* keys;
  void (*procedure)();  // its main procedure
  // Its own settings, taken from the address under their parameters' names (and kept in the
  // page's Copy link, as every parameter is).
  std::span<const ProgramSetting> settings = {};
};

// Runs the program the page's address chooses of `programs` (the first when it names none) as
// run() (run.hpp) runs its one, and returns its exit status.
int run_page(std::span<const PageProgram> programs);

}  // namespace frontend
