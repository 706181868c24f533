// A program run through frontend::run inside the test, as its main would run it: the settings it
// sees, and what it writes on standard output and standard error. Tests that include this link
// vga_machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

#include "vga_graphics/run.hpp"

namespace test {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs `program` with exactly `settings` in its environment, standard output and standard error
// going to one file.
inline Outcome run_program(void (*program)(), const std::map<std::string, std::string>& settings) {
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  char path[] = "/tmp/run_test.XXXXXX";
  const int file = mkstemp(path);
  EXPECT_GE(file, 0) << "cannot make a file";
  const int saved_out = dup(1), saved_err = dup(2);
  dup2(file, 1);
  dup2(file, 2);

  Outcome outcome;
  outcome.status = frontend::run(program, [&settings](const char* name) -> const char* {
    const auto found = settings.find(name);
    return found == settings.end() ? nullptr : found->second.c_str();
  });

  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  close(file);
  std::ifstream in(path, std::ios::binary);
  outcome.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  unlink(path);
  return outcome;
}

}  // namespace test
