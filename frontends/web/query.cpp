/*
 * Turns the query part of a page's address into a PageSettings, and that into an Environment, so
 * the machine's settings can be read as if they came from the process environment. read_query
 * splits the text at '&' and '=', decodes each name and value, and files the value under an
 * environment variable or in the page's own program and scale fields. chosen_program then turns
 * the program value into an index, while parameter_of maps variables back to address names for
 * messages. Bad input ends in a SettingsError thrown through bad().
 */
#include "web/query.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "output/message.hpp"
#include "run/settings.hpp"

namespace frontend {
namespace {

struct Parameter {
  std::string_view name;  // in the address
  const char* variable;   // in the environment
};

constexpr auto MACHINE_PARAMETERS = std::to_array<Parameter>({
    {"keys", "VGA_KEYS"},
    {"adapter", "VGA_ADAPTER"},
    {"transfer_buffer", "VGA_TRANSFER_BUFFER"},
    {"start_mode", "VGA_START_MODE"},
    {"pace", "VGA_PACE"},
    {"mouse", "VGA_MOUSE"},
});

// Text for the unknown-parameter message only; it has to be kept in step with MACHINE_PARAMETERS
// by hand. scale is absent because the message adds it last, after the programs' own parameters.
constexpr std::string_view KNOWN =
    "program, keys, adapter, transfer_buffer, start_mode, pace, mouse";
constexpr int MAX_SCALE = 64;

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// `text` with every %XX replaced by the byte XX; nullopt for a '%' not followed by two hex
// digits, and for %00, which no setting can hold.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41"
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_digit(text[i + 1]);
    const auto low = hex_digit(text[i + 2]);
    if (!high || !low || (*high == 0 && *low == 0)) return std::nullopt;
    result += static_cast<char>(*high << 4 | *low);
    // Skips the two digits; the loop's own increment passes the '%'.
    i += 2;
  }
  return result;
}

[[noreturn]] void bad(std::string message) { throw SettingsError{std::move(message)}; }

}  // namespace

PageSettings read_query(std::string_view query, std::span<const ProgramSetting> own) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageSettings settings;
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view part = query.substr(0, end);
    // The last part has no '&' after it, so end + 1 would be one past the size, which
    // remove_prefix must not be given.
    query.remove_prefix(std::min(end + 1, query.size()));
    if (part.empty()) continue;

    // Only the first '=' separates, so a value may contain more of them. A part without one is a
    // name with an empty value.
    const std::size_t equals = std::min(part.find('='), part.size());
    const std::string_view raw_name = part.substr(0, equals);
    const auto name = percent_decoded(raw_name);
    const std::string_view raw_value = equals < part.size() ? part.substr(equals + 1) : "";
    const auto value = percent_decoded(raw_value);
    // Address text in a message is escaped and cut like every quoted value.
    if (!name) bad(message("the address has a bad percent escape in '{}'", {part}));
    if (!value) {
      bad(
          message("{}='{}' has a bad percent escape; '%' takes two hex digits, and %00 is not "
                  "allowed",
                  {raw_name, raw_value}));
    }

    const char* variable = nullptr;
    for (const Parameter& candidate : MACHINE_PARAMETERS) {
      if (candidate.name == *name) variable = candidate.variable;
    }
    // Searched after the machine's table, so a program's own parameter wins over a machine one of
    // the same name.
    for (const ProgramSetting& setting : own) {
      if (setting.parameter == *name) variable = setting.variable;
    }
    if (!variable && *name != "scale" && *name != "program") {
      std::string known(KNOWN);
      for (const ProgramSetting& setting : own) known += std::string(", ") + setting.parameter;
      bad(message(
          "'{}' is not a setting of the page; it takes " + known + " and scale (see docs/page.md)",
          {raw_name}));
    }
    const auto given = [&name](const auto& earlier) { return earlier.first == *name; };
    // Compares decoded names, and the name is already known to be valid here, so it can be part of
    // the message's format text.
    if (std::any_of(settings.parameters.begin(), settings.parameters.end(), given)) {
      bad(message(*name +
                      "= is given twice in the address (the second time as '{}'); each parameter "
                      "of the page takes one value",
                  {part}));
    }
    settings.parameters.emplace_back(*name, *value);

    if (variable) {
      settings.environment[variable] = *value;
    } else if (*name == "program") {
      settings.program = *value;
    } else {
      settings.scaling = Scaling::whole;
      const auto [at, error] =
          std::from_chars(value->data(), value->data() + value->size(), settings.scale);
      // The whole value must be used up: "2x" parses as 2 but stops before the end, and "65" is
      // over the limit, so both are refused. An empty value parses nothing and leaves scale at 0.
      const bool whole = error == std::errc() && at == value->data() + value->size() &&
                         settings.scale >= 1 && settings.scale <= MAX_SCALE;
      if (*value == "fit") {
        settings.scaling = Scaling::fit;
      } else if (!whole && !value->empty()) {
        bad(message(
            "scale='{}' is not valid; it takes fit (the default), a whole number of CSS "
            "pixels per picture pixel from 1 to " +
                std::to_string(MAX_SCALE) + ", or nothing for the largest whole number that fits",
            {raw_value}));
      }
      if (!whole) settings.scale = 0;
    }
  }
  return settings;
}

std::size_t chosen_program(std::string_view program, std::span<const std::string_view> names) {
  if (program.empty()) return 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == program) return i;
  }
  // Three names a, b and c give "a (the default), b or c".
  std::string takes;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) takes += i + 1 == names.size() ? " or " : ", ";
    takes += std::string(names[i]) + (i == 0 ? " (the default)" : "");
  }
  if (names.size() == 1 && names[0].empty()) takes = "nothing on this page, which has one program";
  bad(message("program='{}' is not valid; it takes " + takes, {program}));
}

std::string parameter_of(std::string_view variable) {
  for (const Parameter& parameter : MACHINE_PARAMETERS) {
    if (parameter.variable == variable) return std::string(parameter.name);
  }
  return std::string(variable);
}

// The result refers to `settings` and returns pointers into its strings, so `settings` must
// outlive it and stay unchanged while they are used. A parameter given with no value yields an
// empty string, not nullptr.
Environment environment_of(const PageSettings& settings) {
  return [&settings](const char* name) -> const char* {
    const auto found = settings.environment.find(name);
    return found == settings.environment.end() ? nullptr : found->second.c_str();
  };
}

}  // namespace frontend
