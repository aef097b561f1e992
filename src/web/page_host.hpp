#pragma once
// What every program's main does in a page: start the machine and the
// window services, run the loop until it says stop, and end with the
// picture left standing. The same contract the POSIX host drives.
#include "screen/window_services.hpp"
#include "web/page_machine.hpp"

namespace web {

template <class P>
[[noreturn]] void hostInPage(const PageRun& run) {
    PageMachine machine(P::profile, run);
    screen::WindowServices services(machine.display(), machine, machine.heap(), P::profile.windowRecordBytes);
    machine.beforeLastPicture([&services] { services.screen(); });
    P program;
    program.narration = &machine;
    program.start(services);
    while (program.cycle(services)) {
    }
    machine.end();
}

}  // namespace web
