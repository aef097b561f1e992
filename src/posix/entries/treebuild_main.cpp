#include "platform/terminal_host.hpp"
#include "programs/treebuild.hpp"

int main(int argc, char** argv) { platform::hostOnTerminal<programs::TreeBuild>(argc, argv); }
