/*
 * Runs treebuild through the shared host, which never returns here.
 */
#include "programs/program_host.hpp"
#include "programs/treebuild.hpp"

int main(int argc, char** argv) { programs::host<programs::TreeBuild>(argc, argv); }
