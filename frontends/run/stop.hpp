// How the model's reasons for stopping a run end it: the exit status and the message.
#pragma once

#include <functional>
#include <string>

#include "pc/pc.hpp"

namespace frontend {

int stop_status(pc::StopReason reason);
std::string stop_message(pc::StopReason reason);

// How a program's main procedure ended.
struct Ending {
  int status = 0;
  bool raised = false;  // an error left it
};

// Writes `message` and a line feed on standard error, after what the program wrote on standard
// output so far, so that the two keep their order when they go to the same place.
void report_on_stderr(const std::string& message);

// Runs `program` and tells how it ended: status 0 when it returned; a front end's Halt or the
// model's Stop ends it with their status, the message given to `report`; an error that leaves it
// is written on standard output as a line feed, "raised ", its what() and a line feed (status 1,
// raised). What the front end does next (end at once, show the screen) is its own.
Ending run_main_procedure(void (*program)(), const std::function<void(const std::string&)>& report);

}  // namespace frontend
