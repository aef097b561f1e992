#pragma once
// What every program's main does: start the machine and the window services,
// run the loop until it says stop, and end with the picture left standing.
#include "platform/runtime.hpp"
#include "screen/window_services.hpp"

namespace programs {

template <class Program>
[[noreturn]] void host(int argc, char** argv) {
    platform::Runtime runtime(argc, argv, Program::profile);
    screen::WindowServices services(runtime.display(), runtime, runtime.heap(), Program::profile.windowRecordBytes);
    runtime.beforeLastPicture([&services] { services.screen(); });
    Program program;
    program.start(services);
    while (program.cycle(services)) {
    }
    runtime.end();
}

}  // namespace programs
