/*
 * Instantiates the terminal host for TreeBuild and passes it the command line.
 */
#include "posix/terminal_host.hpp"
#include "programs/treebuild.hpp"

int main(int argc, char** argv) { posix::hostOnTerminal<programs::TreeBuild>(argc, argv); }
