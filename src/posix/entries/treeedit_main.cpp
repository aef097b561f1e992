/*
 * Instantiates the terminal host for TreeEdit and passes it the command line.
 */
#include "posix/terminal_host.hpp"
#include "programs/treeedit.hpp"

int main(int argc, char** argv) { posix::hostOnTerminal<programs::TreeEdit>(argc, argv); }
