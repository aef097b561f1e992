#pragma once
// What is settled before anything is touched: the command line, and whether
// the terminal can show the screen.
#include "platform/options.hpp"
#include "platform/profile.hpp"

namespace platform {

// The options asked for. Answers --help and --version, and refuses anything
// it does not know or a value out of place, by ending the process.
Options readCommandLine(int argc, char** argv, const Profile& p);

// The rows the display gets. Refuses a terminal too small for the screen,
// or one that cannot place the cursor, by ending the process.
int startupRows(const Profile& p);

}  // namespace platform
