#include "output/output_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "output/message.hpp"
#include "output/path_walk.hpp"

namespace frontend {
namespace fs = std::filesystem;
namespace {

using paths::directory_of;
using paths::may;
using paths::reach;
using paths::Reached;
using paths::same_inode;
using paths::walk;
using paths::Walked;

// What an entry of check_outputs() may meet another at.
struct Place {
  const OutputSetting* entry = nullptr;
  bool exists = false;              // a file that exists: `file` is it
  bool descriptor = false;          // named as a descriptor of ours
  struct ::stat file {};            // the file; for one still to be made, its directory
  std::string name;                 // a file still to be made: its name in `file`
  std::optional<struct ::stat> in;  // the directory an existing file's name is in
};

bool matches_pattern(const std::string& name, const OutputSetting& directory) {
  const std::string& prefix = directory.prefix;
  const std::string& suffix = directory.suffix;
  if (name.size() < prefix.size() + 4 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// The name a place writes in `directory` (a directory output's), if it writes one there.
bool writes_in(const Place& place, const struct ::stat& directory, std::string& name) {
  if (place.exists) {
    if (!place.in || !same_inode(*place.in, directory)) return false;
  } else if (!same_inode(place.file, directory)) {
    return false;
  }
  name = place.name;
  return true;
}

bool meet(const Place& a, const Place& b) {
  const bool a_directory = a.entry->kind == OutputKind::directory;
  const bool b_directory = b.entry->kind == OutputKind::directory;
  if (a.entry->kind == OutputKind::input && b.entry->kind == OutputKind::input) return false;
  if (a_directory && b_directory) return same_inode(a.file, b.file);
  if (a_directory || b_directory) {
    const Place& directory = a_directory ? a : b;
    const Place& other = a_directory ? b : a;
    std::string name;
    return writes_in(other, directory.file, name) && matches_pattern(name, *directory.entry);
  }
  if (a.exists != b.exists) return false;
  if (a.exists) {
    return same_inode(a.file, b.file) && !S_ISCHR(a.file.st_mode);
  }
  return same_inode(a.file, b.file) && a.name == b.name;
}

// The place `entry` reaches, or the message why it cannot be used.
std::optional<std::string> place_of(const OutputSetting& entry, Place& place) {
  place.entry = &entry;
  const auto cannot = [&entry](const std::string& reason) {
    return message(entry.setting + ": cannot " +
                       (entry.kind == OutputKind::input ? "read '{}': " : "write '{}': ") + reason,
                   {entry.path.string()});
  };
  if (entry.path.empty()) return cannot(std::strerror(ENOENT));
  if (entry.kind == OutputKind::file) {
    const Reached reached = reach(entry.path);
    if (reached.error != 0) return cannot(reached.why ? reached.why : std::strerror(reached.error));
    place.descriptor = reached.way == Reached::Way::descriptor;
    place.exists = reached.walked.found.has_value();
    if (place.exists) {
      place.file = *reached.walked.found;
      place.name = reached.walked.path.filename().string();
      struct ::stat directory {};
      if (!place.descriptor && ::fstat(reached.walked.directory.get(), &directory) == 0) {
        place.in = directory;
      }
    } else {
      place.name = reached.walked.path.filename().string();
      if (::fstat(reached.walked.directory.get(), &place.file) != 0) {
        return cannot(std::strerror(errno));
      }
    }
    return std::nullopt;
  }
  const Walked walked = walk(entry.path);
  if (walked.error != 0) return cannot(walked.why ? walked.why : std::strerror(walked.error));
  if (entry.kind == OutputKind::input && walked.descriptor >= 0) {
    // A descriptor of ours (/dev/stdin, /dev/fd/N, a shell's <(...)): read as a stream from the
    // file it is open on.
    const int flags = ::fcntl(walked.descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY ||
        ::fstat(walked.descriptor, &place.file) != 0) {
      return cannot(std::strerror(EBADF));
    }
    place.exists = true;
    place.descriptor = true;
    return std::nullopt;
  }
  if (entry.kind == OutputKind::directory) {
    if (!walked.found || !S_ISDIR(walked.found->st_mode)) {
      return message(entry.setting +
                         ": '{}' is not a directory; it takes an existing directory for " +
                         entry.prefix + "0001" + entry.suffix + ", ...",
                     {entry.path.string()});
    }
    if (!may(walked, W_OK | X_OK)) return cannot(std::strerror(errno));
  } else {
    if (!walked.found) return cannot(std::strerror(ENOENT));
    if (!may(walked, R_OK)) return cannot(std::strerror(errno));
  }
  place.exists = entry.kind == OutputKind::input;
  place.file = *walked.found;
  place.name = walked.path.filename().string();
  struct ::stat directory {};
  if (walked.directory && ::fstat(walked.directory.get(), &directory) == 0) place.in = directory;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_outputs(const std::vector<OutputSetting>& entries) {
  std::vector<Place> places(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto problem = place_of(entries[i], places[i])) return problem;
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    for (std::size_t j = i + 1; j < places.size(); ++j) {
      if (!meet(places[i], places[j])) continue;
      return message(entries[i].setting + " and " + entries[j].setting +
                         " name the same file '{}'; each takes a file of its own",
                     {(entries[j].kind == OutputKind::directory ? entries[i].path : entries[j].path)
                          .string()});
    }
  }
  // Standard output sent to a file that an output would replace: the program's own lines would
  // end in a file nobody can see. Named as the descriptor, the output writes through it instead.
  const OutputSetting out_entry{"standard output", "/dev/stdout"};
  Place out;
  out.entry = &out_entry;
  if (::fstat(STDOUT_FILENO, &out.file) == 0 && !S_ISCHR(out.file.st_mode)) {
    out.exists = true;
    // Where its name is, for the names a directory output writes.
    std::array<char, 4096> link{};
    const ssize_t length = ::readlink("/proc/self/fd/1", link.data(), link.size() - 1);
    const fs::path name(
        std::string(link.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0))));
    struct ::stat named {
    }, directory{};
    if (name.is_absolute() && ::stat(name.c_str(), &named) == 0 && same_inode(named, out.file) &&
        ::stat(directory_of(name).c_str(), &directory) == 0) {
      out.in = directory;
      out.name = name.filename().string();
    }
    for (const Place& place : places) {
      if (place.entry->kind == OutputKind::input || place.descriptor || !meet(place, out)) continue;
      return message(place.entry->setting +
                         ": '{}' reaches the file standard output is open on; it takes a file of "
                         "its own (or /dev/stdout)",
                     {place.entry->path.string()});
    }
  }
  return std::nullopt;
}

bool same_output(const fs::path& a, const fs::path& b) {
  const std::vector<OutputSetting> entries = {{"a", a}, {"b", b}};
  Place first, second;
  if (place_of(entries[0], first) || place_of(entries[1], second)) {
    // A path that cannot be walked here (a directory still missing, or a file system without
    // O_PATH descriptors, as the browser build's): compared as the system resolves it now.
    std::error_code error_a, error_b;
    const fs::path resolved_a = fs::weakly_canonical(a, error_a);
    const fs::path resolved_b = fs::weakly_canonical(b, error_b);
    if (!error_a && !error_b) return resolved_a == resolved_b;
    return a.lexically_normal() == b.lexically_normal();
  }
  return meet(first, second);
}

}  // namespace frontend
