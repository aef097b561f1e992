#include "platform/heap.hpp"

#include <bit>
#include <cstring>
#include <new>

namespace platform {

Heap::Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context)
    : unitBytes_(shape.unitBytes),
      unitShift_(static_cast<unsigned>(std::countr_zero(shape.unitBytes))),
      totalUnits_(shape.arenaBytes / shape.unitBytes),
      arena_(new std::byte[totalUnits_ * unitBytes_]),
      firstFree_(totalUnits_ > 0 ? 0 : kNone),
      onExhausted_(onExhausted),
      context_(context) {
    if (totalUnits_ > 0) setHeader(0, FreeHeader{kNone, static_cast<std::uint16_t>(totalUnits_)});
}

// The header lives in the arena's bytes, where other objects lived before,
// so it is copied in and out rather than referred to.
Heap::FreeHeader Heap::header(std::uint16_t unit) const {
    FreeHeader h;
    std::memcpy(&h, arena_.get() + (std::size_t{unit} << unitShift_), sizeof h);
    return h;
}

void Heap::setHeader(std::uint16_t unit, FreeHeader h) { std::memcpy(unitAddress(unit), &h, sizeof h); }

std::size_t Heap::unitsFor(std::size_t bytes) const {
    const std::size_t units = (bytes + unitBytes_ - 1) >> unitShift_;
    return units == 0 ? 1 : units;
}

std::size_t Heap::freeBlockCount() const {
    std::size_t count = 0;
    for (std::uint16_t unit = firstFree_; unit != kNone; unit = header(unit).next) ++count;
    return count;
}

std::size_t Heap::offsetOf(const void* block) const {
    return static_cast<std::size_t>(static_cast<const std::byte*>(block) - arena_.get());
}

void* Heap::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t need = unitsFor(bytes);
    // A unit is aligned to its size; a stricter alignment is met by skipping
    // units at the front of a free block, which then stay free. Only the
    // 4-byte heap ever skips, and only for blocks that hold pointers.
    const std::size_t alignUnits = alignment > unitBytes_ ? alignment >> unitShift_ : 1;
    std::uint16_t previous = kNone;
    for (std::uint16_t unit = firstFree_; unit != kNone; previous = unit, unit = header(unit).next) {
        const FreeHeader block = header(unit);
        const std::size_t start = (unit + alignUnits - 1) & ~(alignUnits - 1);
        const std::size_t skip = start - unit;
        if (skip + need > block.units) continue;

        // What stays free: the skipped front, and the tail after the block taken.
        std::uint16_t after = block.next;
        const std::size_t tail = block.units - skip - need;
        if (tail > 0) {
            const auto tailUnit = static_cast<std::uint16_t>(start + need);
            setHeader(tailUnit, FreeHeader{after, static_cast<std::uint16_t>(tail)});
            after = tailUnit;
        }
        if (skip > 0) {
            setHeader(unit, FreeHeader{after, static_cast<std::uint16_t>(skip)});
        } else if (previous == kNone) {
            firstFree_ = after;
        } else {
            setHeader(previous, FreeHeader{after, header(previous).units});
        }
        inUseUnits_ += need;
        if (inUseUnits_ > peakUnits_) peakUnits_ = inUseUnits_;
        return unitAddress(static_cast<std::uint16_t>(start));
    }
    onExhausted_(context_, __builtin_return_address(0));
    throw std::bad_alloc();  // only when a handler returns, which it must not
}

void Heap::do_deallocate(void* p, std::size_t bytes, std::size_t) {
    if (p == nullptr) return;
    const auto unit = static_cast<std::uint16_t>(offsetOf(p) >> unitShift_);
    auto units = static_cast<std::uint16_t>(unitsFor(bytes));
    inUseUnits_ -= units;

    std::uint16_t previous = kNone;
    std::uint16_t next = firstFree_;
    while (next != kNone && next < unit) {
        previous = next;
        next = header(next).next;
    }
    if (next != kNone && unit + units == next) {  // merge with the block after
        const FreeHeader following = header(next);
        units = static_cast<std::uint16_t>(units + following.units);
        next = following.next;
    }
    if (previous != kNone) {
        const FreeHeader before = header(previous);
        if (previous + before.units == unit) {  // and with the one before
            setHeader(previous, FreeHeader{next, static_cast<std::uint16_t>(before.units + units)});
            return;
        }
        setHeader(previous, FreeHeader{unit, before.units});
    } else {
        firstFree_ = unit;
    }
    setHeader(unit, FreeHeader{next, units});
}

namespace {
Heap* installedHeap = nullptr;
}

Heap& programHeap() { return *installedHeap; }
void setProgramHeap(Heap* heap) { installedHeap = heap; }

// Nodes hold pointers, so they need pointer alignment. In the 4-byte heap
// that can skip one unit at the front of a free block, after a block of an
// odd number of units (the cells of a box cut at the screen's right edge).
void allocate(void*& p, std::uint16_t size) { p = installedHeap->allocate(size, alignof(void*)); }
void release(void* p, std::uint16_t size) { installedHeap->deallocate(p, size, alignof(void*)); }

}  // namespace platform
