#pragma once
// What sets one program apart on the common machine: its name and help, its
// heap, its window record, its screen height, and how it stops.
#include <algorithm>
#include <cstddef>

#include "platform/display.hpp"
#include "platform/heap.hpp"

namespace platform {

// The two run-time libraries the programs were built with stop differently.
enum class StopStyle {
    Storage,   // fatal errors on standard output, break reported, exit code 1
    NearHeap,  // run-time error report with an error file, break silent
};

struct Profile {
    const char* name;
    const char* usage;  // what --help prints between the usage lines and the options
    HeapShape heap;
    std::size_t windowRecordBytes;
    bool rowsFromTerminal;
    StopStyle stops;
    const char* endLine;  // the line that ends a run, in words
};

// The rows the program draws on, of those a terminal offers: never more
// than the PC had, as the start window's cells come from the program's heap.
inline int displayRows(const Profile& p, int offered) {
    return p.rowsFromTerminal ? std::clamp(offered, kStandardRows, kTallestRows) : kStandardRows;
}

}  // namespace platform
