// A fresh directory for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

class TemporaryDirectory {
 public:
  // A new directory `prefix`-XXXXXX in the system's temporary directory; path() is empty when
  // none could be made.
  explicit TemporaryDirectory(const std::string& prefix = "e2e_test");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace e2e
