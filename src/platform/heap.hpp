#pragma once
// The programs' heap: one fixed arena, first fit from a free list kept in
// address order, each block cut from the front of the free block found.
// Sizes are rounded up to whole units. Running out does not return: it calls
// the program's stop.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

namespace platform {

struct HeapShape {
    std::size_t arenaBytes;  // at most 65,535 units
    std::size_t unitBytes;   // a power of two, at least 4
};

// 640 KiB, the conventional memory of treebuild and treeedit, in 16-byte units.
inline constexpr HeapShape kConventionalHeap{640 * 1024, 16};
// baltree's near heap: what its data segment leaves above the stack.
inline constexpr HeapShape kNearHeap{48156, 4};

class Heap final : public std::pmr::memory_resource {
public:
    // Told which code asked for the block; must not return.
    using ExhaustedHandler = void (*)(void* context, const void* caller);

    Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context = nullptr);
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Whole units a request of `bytes` takes.
    std::size_t unitsFor(std::size_t bytes) const;
    std::size_t bytesInUse() const { return inUseUnits_ * unitBytes_; }
    std::size_t peakBytesInUse() const { return peakUnits_ * unitBytes_; }
    std::size_t capacityBytes() const { return totalUnits_ * unitBytes_; }
    std::size_t freeBlockCount() const;
    // Offset of a block from the start of the arena (for tests).
    std::size_t offsetOf(const void* block) const;

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    // A free block starts with its link and length, both counted in units,
    // so the list costs nothing outside the arena.
    struct FreeHeader {
        std::uint16_t next;   // unit index of the next free block; kNone at the end
        std::uint16_t units;  // length of this block
    };
    static constexpr std::uint16_t kNone = 0xFFFF;

    FreeHeader header(std::uint16_t unit) const;
    void setHeader(std::uint16_t unit, FreeHeader h);
    std::byte* unitAddress(std::uint16_t unit) { return arena_.get() + (std::size_t{unit} << unitShift_); }

    std::size_t unitBytes_;
    unsigned unitShift_;  // log2 of unitBytes_: the heap divides on every call
    std::size_t totalUnits_;
    std::unique_ptr<std::byte[]> arena_;
    std::uint16_t firstFree_;
    std::size_t inUseUnits_ = 0;
    std::size_t peakUnits_ = 0;
    ExhaustedHandler onExhausted_;
    void* context_;
};

// The heap that `allocate` draws on: the running program's.
Heap& programHeap();
void setProgramHeap(Heap* heap);

// Points p at a new block of at least `size` bytes, not cleared. Returns only
// with a block: running out stops the program.
void allocate(void*& p, std::uint16_t size);

// Hands a block from `allocate` back; `size` is the size it was asked with.
void release(void* p, std::uint16_t size);

template <class T>
void allocate(T*& p, std::uint16_t size) {
    void* raw = nullptr;
    allocate(raw, size);
    p = static_cast<T*>(raw);
}

}  // namespace platform
