#include "window/window_module.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "output/message.hpp"

namespace frontend {
namespace {

namespace fs = std::filesystem;

// The places to look, in order.
std::vector<fs::path> candidates() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    const fs::path build_tree = fs::weakly_canonical(VGA_WINDOW_BUILD_TREE, error);
    if (!error && !build_tree.empty()) {
      if (std::mismatch(build_tree.begin(), build_tree.end(), executable.begin(), executable.end())
              .first == build_tree.end()) {
        return {VGA_WINDOW_BUILT_MODULE};
      }
    }
  }
  std::vector<fs::path> places;
  if (!executable.empty()) {
    places.push_back(
        (executable.parent_path() / VGA_WINDOW_INSTALL_RELATIVE_DIR / VGA_WINDOW_MODULE_NAME)
            .lexically_normal());
  }
  places.push_back(fs::path(VGA_WINDOW_INSTALL_DIR) / VGA_WINDOW_MODULE_NAME);
  return places;
}

const ScreenModule* load(std::string& why) {
  const std::vector<fs::path> places = candidates();
  for (const fs::path& place : places) {
    std::error_code error;
    if (!fs::exists(place, error)) continue;
    // Every symbol resolved now, so that a broken module fails here and not in the middle of
    // the run. Never closed: the screen's code runs until the process ends.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* reason = ::dlerror();
      why = message("cannot load the window module {} ({})",
                    {place.string(), reason ? reason : "unknown reason"}, REASON_MAX);
      return nullptr;
    }
    const auto entry = reinterpret_cast<WindowModuleEntry>(::dlsym(handle, WINDOW_MODULE_ENTRY));
    const ScreenModule* module = entry ? entry() : nullptr;
    if (!module || !module->matches()) {
      why = message("the window module {} belongs to another build of this program",
                    {place.string()}, REASON_MAX);
      return nullptr;
    }
    return module;
  }
  std::string pattern =
      "the window module " + std::string(VGA_WINDOW_MODULE_NAME) + " is not installed (looked for";
  std::vector<std::string> names;
  names.reserve(places.size());
  for (const fs::path& place : places) names.push_back(place.string());
  std::vector<std::string_view> texts(names.begin(), names.end());
  for (std::size_t i = 0; i < texts.size(); ++i) pattern += i == 0 ? " {}" : ", {}";
  why = message(pattern + ")", texts, REASON_MAX);
  return nullptr;
}

}  // namespace

const ScreenModule* load_window_module(std::string& why) {
  static std::string failure;
  static const ScreenModule* const loaded = load(failure);
  why = failure;
  return loaded;
}

}  // namespace frontend
