/*
 * Runs treeedit through the shared host, which never returns here.
 */
#include "programs/program_host.hpp"
#include "programs/treeedit.hpp"

int main(int argc, char** argv) { programs::host<programs::TreeEdit>(argc, argv); }
