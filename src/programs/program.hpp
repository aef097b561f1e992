#pragma once
// What a program is to whatever runs it, what it needs of the machine it
// runs on, and the run every host makes of it, on a terminal or in a page:
// the window services on the machine, the loop until it says stop, and the
// end with the picture left standing.
#include <concepts>
#include <functional>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "platform/narration.hpp"
#include "platform/options.hpp"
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

// The machine beneath a program: the console the window services stand on
// (keys, a tick while working, the stop for a bad window handle), the heap
// and the display, where --explain's words go (none without them), how
// --annotate marks the pictures (Off without it), and the
// other stops, each delivered as the stop policy decides, the last picture
// composed first: the heap's when nothing fits, and the normal end.
template <class M>
concept Machine = std::derived_from<M, platform::Console> &&
                  requires(M& machine, std::function<void()> compose, const void* caller) {
                      { machine.heap() } -> std::same_as<platform::Heap&>;
                      { machine.display() } -> std::same_as<platform::Display&>;
                      { machine.narration() } -> std::same_as<platform::Narration*>;
                      { machine.annotation() } -> std::same_as<platform::Annotation>;
                      machine.beforeLastPicture(std::move(compose));
                      machine.heapExhausted(caller);
                      machine.end();
                  };

template <Program P, Machine M>
[[noreturn]] void runOn(M& machine) {
    screen::WindowServices services(machine.display(), machine, machine.heap(), P::profile.windowRecordBytes);
    machine.beforeLastPicture([&services] { services.compose(); });
    P program;
    program.narration = machine.narration();
    program.annotation = machine.annotation();
    program.start(services);
    // A machine that shows the tree beside the picture reads it where it is
    // kept, when it shows it.
    if constexpr (requires { machine.watchTree(&program.root); }) machine.watchTree(&program.root);
    while (program.cycle(services)) {
    }
    machine.end();
}

}  // namespace programs
