#pragma once
// What every program's main does on a terminal: start the machine and run
// the program on it.
#include "platform/runtime.hpp"
#include "programs/program.hpp"

namespace programs {

template <Program P>
[[noreturn]] void host(int argc, char** argv) {
    platform::Runtime runtime(argc, argv, P::profile);
    runOn<P>(runtime, runtime.narration());
}

}  // namespace programs
