#pragma once
// What a program is to whatever runs it, and the run every host makes of
// it, on a terminal or in a page: the window services on the machine, the
// loop until it says stop, and the end with the picture left standing.
#include <concepts>

#include "platform/narration.hpp"
#include "platform/profile.hpp"
#include "screen/window_services.hpp"

namespace programs {

// The contract the hosts, the tests, the fuzzers and the benchmarks drive a
// program by. `start` writes the prompt; each `cycle` opens an input window
// of `inputWindowDef`, reads a line in it and acts on it, and is false when
// the line ends the run. `drawsOnBackdrop`: the cycle's input window becomes
// the backdrop of its picture (backdrop.hpp), rather than the picture being
// drawn over the last.
template <class P>
concept Program = std::default_initializable<P> && requires(P program, screen::WindowServices& services) {
    { P::profile } -> std::convertible_to<const platform::Profile&>;
    { P::inputWindowDef } -> std::convertible_to<const screen::WindowDef&>;
    { P::drawsOnBackdrop } -> std::convertible_to<bool>;
    program.start(services);
    { program.cycle(services) } -> std::same_as<bool>;
};

// `machine` is the console the program runs on, with its display and heap;
// `narration` where --explain's words go, none without them.
template <Program P, class Machine>
[[noreturn]] void runOn(Machine& machine, platform::Narration* narration) {
    screen::WindowServices services(machine.display(), machine, machine.heap(), P::profile.windowRecordBytes);
    machine.beforeLastPicture([&services] { services.compose(); });
    P program;
    program.narration = narration;
    program.start(services);
    while (program.cycle(services)) {
    }
    machine.end();
}

}  // namespace programs
