/*
 * Instantiates the terminal host for BalTree and passes it the command line.
 */
#include "posix/terminal_host.hpp"
#include "programs/baltree.hpp"

int main(int argc, char** argv) { posix::hostOnTerminal<programs::BalTree>(argc, argv); }
