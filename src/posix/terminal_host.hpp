#pragma once
// What every program's main does on a terminal: start the terminal's
// machine and run the program on it.
#include "posix/terminal_machine.hpp"
#include "programs/program.hpp"

namespace posix {

static_assert(programs::Machine<TerminalMachine>);

template <programs::Program P>
[[noreturn]] void hostOnTerminal(int argc, char** argv) {
    TerminalMachine machine(argc, argv, P::profile);
    programs::runOn<P>(machine);
}

}  // namespace posix
