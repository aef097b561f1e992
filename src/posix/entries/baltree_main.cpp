#include "platform/terminal_host.hpp"
#include "programs/baltree.hpp"

int main(int argc, char** argv) { platform::hostOnTerminal<programs::BalTree>(argc, argv); }
