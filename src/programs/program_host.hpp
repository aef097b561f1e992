#pragma once
// What a program is to whatever runs it, and what every program's main does:
// start the machine and the window services, run the loop until it says
// stop, and end with the picture left standing.
#include <concepts>

#include "platform/runtime.hpp"
#include "screen/window_services.hpp"

namespace programs {

// The contract host, the tests, the fuzzers and the benchmarks drive a
// program by. `start` writes the prompt; each `cycle` opens an input window
// of `inputWindowDef`, reads a line in it and acts on it, and is false when
// the line ends the run.
template <class P>
concept Program = std::default_initializable<P> && requires(P program, screen::WindowServices& services) {
    { P::profile } -> std::convertible_to<const platform::Profile&>;
    { P::inputWindowDef } -> std::convertible_to<const screen::WindowDef&>;
    program.start(services);
    { program.cycle(services) } -> std::same_as<bool>;
};

template <Program P>
[[noreturn]] void host(int argc, char** argv) {
    platform::Runtime runtime(argc, argv, P::profile);
    screen::WindowServices services(runtime.display(), runtime, runtime.heap(), P::profile.windowRecordBytes);
    runtime.beforeLastPicture([&services] { services.screen(); });
    P program;
    program.narration = runtime.narration();
    program.start(services);
    while (program.cycle(services)) {
    }
    runtime.end();
}

}  // namespace programs
