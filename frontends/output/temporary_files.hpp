// The named temporary files of unfinished outputs, for OutputFile (output_file.hpp): their hidden
// names, and the table a signal handler removes them by.
//
// While a named temporary file exists, SIGINT, SIGTERM and SIGHUP (where the program left them at
// their default) remove it and then end the process by the same signal. The table is fixed, so
// that the handler needs no allocation and no lock; a name in it is relative to the directory
// descriptor its output holds open until the entry is released.
#pragma once

#include <signal.h>

#include <string>

namespace frontend::temporaries {

// A hidden name for the temporary file of `name`, in the same directory: at most 20 more bytes
// than a prefix of the name.
std::string temporary_name(const std::string& name);

// The entry now holding `name` in `directory`, or -1 when the table is full or the name too long
// (the file is then still removed on every other way out, only not by a signal).
int register_temporary(int directory, const std::string& name);
// Frees `slot` (and sets it to -1) once its file is renamed or removed.
void release(int& slot) noexcept;

// The ending signals blocked while a named temporary file and its entry in the table change.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace frontend::temporaries
