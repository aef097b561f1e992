#pragma once
// A program heap of its own for each test, benchmark or fuzz run, installed
// for as long as it lives. Running out throws, so a test can catch it; the
// handler must not return and a throw never does.
#include <stdexcept>

#include "platform/heap.hpp"

namespace testing_support {

struct HeapExhausted : std::runtime_error {
    HeapExhausted() : std::runtime_error("heap exhausted") {}
};

[[noreturn]] inline void throwHeapExhausted(void*, const void*) { throw HeapExhausted{}; }

class InstalledHeap {
public:
    explicit InstalledHeap(platform::HeapShape shape = platform::kConventionalHeap)
        : heap_(shape, &throwHeapExhausted) {}
    InstalledHeap(const InstalledHeap&) = delete;
    InstalledHeap& operator=(const InstalledHeap&) = delete;

    platform::Heap& heap() { return heap_; }
    std::size_t bytesInUse() const { return heap_.bytesInUse(); }

private:
    platform::Heap heap_;
    platform::ProgramHeapScope scope_{heap_};
};

}  // namespace testing_support
