// One module holds the three programs; the page starts one per run, each in
// a fresh instance, so every run begins with its globals zero.
// Arguments: the program's name, the terminal's rows, "typed" or
// "scripted", the delay in milliseconds, with scripted keys the step to open
// paused at (-1: none), and "annotate" or "plain".
#include <cstdlib>
#include <cstring>

#include "programs/baltree.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "web/page_host.hpp"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    web::PageRun run;
    run.terminalRows = std::atoi(argv[2]);
    run.scripted = std::strcmp(argv[3], "scripted") == 0;
    run.delayMillis = std::atoi(argv[4]);
    run.openAtStep = argc > 5 ? std::atoi(argv[5]) : -1;
    run.programPath = argv[0];
    run.annotate = argc > 6 && std::strcmp(argv[6], "annotate") == 0;
    if (std::strcmp(argv[1], "treebuild") == 0) web::hostInPage<programs::TreeBuild>(run);
    if (std::strcmp(argv[1], "treeedit") == 0) web::hostInPage<programs::TreeEdit>(run);
    if (std::strcmp(argv[1], "baltree") == 0) web::hostInPage<programs::BalTree>(run);
    return 2;
}
