// The page's settings, read from its address: ?keys=...&adapter=...&scale=1.
//
// The machine's settings take the names of the environment settings without their VGA_ prefix,
// in lower case (keys, adapter, transfer_buffer, start_mode, pace, mouse), and the same values;
// read through an Environment, they go through the same checks and give the same messages, which
// name them as the page does (pace=, not VGA_PACE). program and scale are the page's own: which of
// the page's programs runs, and how the picture fills the page: fit (the default), a whole number
// of CSS pixels per picture pixel, or nothing for the largest whole number that fits. Values are
// percent-decoded and nothing else, so "Ctrl+M" stays "Ctrl+M" ('+' is not a space here). Each
// parameter is given once: the address is read one way, by the page and by its links.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/settings.hpp"
#include "vga_graphics/run.hpp"

namespace frontend {

struct PageSettings {
  std::map<std::string, std::string> environment;  // VGA_KEYS -> "Ctrl+M Enter", ...
  std::string program;                             // as given; empty: the page's first
  Scaling scaling = Scaling::fit;
  int scale = 0;  // whole: CSS pixels across a picture pixel; 0, the largest that fits the page
  // Every parameter, decoded, in the address's order: what the page's links are made from.
  std::vector<std::pair<std::string, std::string>> parameters;
};

// Reads the query part of an address, with or without its leading '?'; `own` are the page's
// programs' own settings, whose parameters go into the environment under their variables. Throws
// SettingsError (settings.hpp) with a one-line message for a parameter the page does not know or
// gives twice (also once escaped: k%65ys is keys), a bad percent escape or a bad scale.
PageSettings read_query(std::string_view query, std::span<const ProgramSetting> own = {});

// The index in `names` of the program that `program` names, 0 (the first) when it is empty.
// Throws SettingsError for any other value, naming the programs `names` holds; a page of one
// program has the empty name and takes no other.
std::size_t chosen_program(std::string_view program, std::span<const std::string_view> names);

// Looks the settings up as the process environment would give them; nullptr for the others.
Environment environment_of(const PageSettings& settings);

// The page's name for the setting of environment variable `variable` (pace for VGA_PACE), for
// its messages; the variable itself for one the page does not take.
std::string parameter_of(std::string_view variable);

}  // namespace frontend
