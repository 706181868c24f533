// Child processes for the whole-program tests: a program started with an environment of the
// test's choosing, its standard output and error in files, waited for with a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// How long a step may take before the test gives up on it. Generous: it only bounds a failing
// run, and a passing one may run on two loaded cores, in the sanitizer build several times slower
// than the optimised one. WINDOW_TEST_PATIENCE sets it in seconds.
std::chrono::steady_clock::duration patience();

// The program `name` on PATH, if there is one.
std::optional<std::filesystem::path> find_program(const std::string& name);

// The environment for a child: ours without the machine's settings and the display, plus `extra`.
std::vector<std::string> child_environment(const std::vector<std::string>& extra);

class Process {
 public:
  // Starts `argv` in `dir` with exactly `env`; standard input is /dev/null, standard output and
  // error go to files in `dir` named after the program. `keep_fd` stays open in the child. The
  // child is killed when the test ends, also when the test itself is killed.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::filesystem::path& dir, int keep_fd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // True until the process has ended (and been reaped).
  bool running();

  // The exit status (128 + signal for a signal), or nullopt if it has not ended in time.
  std::optional<int> wait(std::chrono::steady_clock::duration limit = patience());

  std::string out() const;
  std::string err() const;

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Polls `condition` until it holds, the program ends or patience runs out.
bool eventually(Process& program, const std::function<bool()>& condition);

}  // namespace e2e
