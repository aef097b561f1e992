#pragma once
// What every program's main does in a page: start the page's machine and
// run the program on it, as on a terminal.
#include "programs/program.hpp"
#include "web/page_machine.hpp"

namespace web {

static_assert(programs::Machine<PageMachine>);

template <programs::Program P>
[[noreturn]] void hostInPage(const PageRun& run) {
    PageMachine machine(P::profile, run);
    programs::runOn<P>(machine);
}

}  // namespace web
