// How the model's reasons for stopping a run end it: the exit status and the message.
#pragma once

#include <string>

#include "pc/pc.hpp"

namespace frontend {

int stop_status(pc::StopReason reason);
std::string stop_message(pc::StopReason reason);

}  // namespace frontend
