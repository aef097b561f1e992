#pragma once
// What is settled before anything is touched: the command line, and whether
// the terminal can show the screen.
#include "platform/profile.hpp"

namespace platform {

// The rows the display gets. Answers --help and --version, and refuses other
// arguments or a terminal too small for the screen, by ending the process.
int startupRows(int argc, char** argv, const Profile& p);

}  // namespace platform
