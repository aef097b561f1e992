#include "platform/terminal_host.hpp"
#include "programs/treeedit.hpp"

int main(int argc, char** argv) { platform::hostOnTerminal<programs::TreeEdit>(argc, argv); }
