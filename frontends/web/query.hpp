// The page's settings, read from its address: ?keys=...&adapter=...&scale=1.
//
// The machine's settings take the names of the environment settings without their VGA_ prefix,
// in lower case (keys, adapter, transfer_buffer, start_mode, pace, mouse), and the same values;
// read through an Environment, they go through the same checks and give the same messages. program
// and scale are the page's own: which of the page's programs runs, and a whole number of CSS
// pixels per picture pixel (the largest that fits when it is not given). Values are percent-decoded
// and nothing else, so "Ctrl+M" stays "Ctrl+M" ('+' is not a space here).
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "vga_graphics/run.hpp"

namespace frontend {

struct PageSettings {
  std::map<std::string, std::string> environment;  // VGA_KEYS -> "Ctrl+M Enter", ...
  std::string program;                             // as given; empty: the page's first
  int scale = 0;                                   // 0: the largest that fits the page
};

// Reads the query part of an address, with or without its leading '?'; `own` are the page's
// programs' own settings, whose parameters go into the environment under their variables. Throws
// SettingsError (settings.hpp) with a one-line message for a parameter the page does not know, a
// bad percent escape or a bad scale.
PageSettings read_query(std::string_view query, std::span<const ProgramSetting> own = {});

// The index in `names` of the program that `program` names, 0 (the first) when it is empty.
// Throws SettingsError for any other value, naming the programs `names` holds; a page of one
// program has the empty name and takes no other.
std::size_t chosen_program(std::string_view program, std::span<const std::string_view> names);

// Looks the settings up as the process environment would give them; nullptr for the others.
Environment environment_of(const PageSettings& settings);

}  // namespace frontend
