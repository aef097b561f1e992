#pragma once
// Where the program's own code lies, so that a stop can say where in it the
// program was.
#include <cstdint>

extern "C" char __executable_start;  // the first byte of the program's image
extern "C" char etext;               // just past its code

namespace posix {

inline std::uintptr_t imageOffset(std::uintptr_t address) {
    return address - reinterpret_cast<std::uintptr_t>(&__executable_start);
}

}  // namespace posix
