/*
 * Runs baltree through the shared host, which never returns here.
 */
#include "programs/baltree.hpp"
#include "programs/program_host.hpp"

int main(int argc, char** argv) { programs::host<programs::BalTree>(argc, argv); }
