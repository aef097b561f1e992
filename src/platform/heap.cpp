#include "platform/heap.hpp"

#include <bit>
#include <new>
#include <utility>

namespace platform {

Heap::Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context)
    : unitBytes_(shape.unitBytes),
      totalUnits_(shape.arenaBytes / shape.unitBytes),
      unitShift_(static_cast<unsigned>(std::countr_zero(shape.unitBytes))),
      arena_(new std::byte[totalUnits_ * unitBytes_ * kRoomPerByte]),
      lengths_(new UnitLengths[totalUnits_ + 2]()),
      starts_(new std::uint64_t[totalUnits_ / 64 + 1]()),
      onExhausted_(onExhausted),
      context_(context) {
    if (totalUnits_ > 0) setFree(0, totalUnits_);
}

std::size_t Heap::freeBlockCount() const {
    std::size_t blocks = 0;
    for (std::size_t word = 0; word <= totalUnits_ / 64; ++word)
        blocks += static_cast<std::size_t>(std::popcount(starts_[word]));
    return blocks;
}

// No start lies at or beyond `totalUnits_`, whose word is in the bits.
std::size_t Heap::firstFit(std::size_t from, std::size_t units) const {
    std::uint64_t starts = starts_[from / 64] & (~std::uint64_t{0} << (from % 64));
    for (std::size_t word = from / 64;;) {
        for (; starts != 0; starts &= starts - 1) {
            const std::size_t unit = word * 64 + static_cast<std::size_t>(std::countr_zero(starts));
            if (lengthAt(unit) >= units) return unit;
        }
        if (++word > totalUnits_ / 64) return totalUnits_;
        starts = starts_[word];
    }
}

std::uint16_t& Heap::searchFrom(std::size_t units) {
    for (std::size_t i = 0; i < kSizes; ++i)
        if (sizes_[i] == units) return searchFrom_[i];
    const std::size_t i = nextSize_++ % kSizes;
    sizes_[i] = static_cast<std::uint16_t>(units);
    return searchFrom_[i] = 0;
}

void Heap::exhausted(const void* caller) {
    onExhausted_(context_, caller);
    throw std::bad_alloc();  // only when a handler returns, which it must not
}

void* Heap::allocate(std::size_t bytes, std::size_t alignment, const void* caller) {
    const std::size_t need = unitsFor(bytes);
    if (need > totalUnits_) exhausted(caller);
    if (releasedFrom_ < totalUnits_) {
        for (std::uint16_t& from : searchFrom_) from = std::min(from, static_cast<std::uint16_t>(releasedFrom_));
        releasedFrom_ = SIZE_MAX;
    }
    std::uint16_t& from = searchFrom(need);
    std::size_t unit = firstFit(from, need);
    from = static_cast<std::uint16_t>(unit);
    if (alignment > unitBytes_) unit = alignedFit(unit, need, alignment >> unitShift_);
    if (unit >= totalUnits_) exhausted(caller);
    const std::size_t length = lengthAt(unit);
    clearStart(unit);
    if (length > need) setFree(unit + need, length - need);
    peakUnits_ = std::max(peakUnits_, inUseUnits_ += need);
    return arena_.get() + unit * unitBytes_ * kRoomPerByte;
}

// A stricter alignment than a unit's skips units at the front of a free block,
// which stay free; a block long enough but for its skip is passed over.
std::size_t Heap::alignedFit(std::size_t unit, std::size_t need, std::size_t align) {
    for (; unit < totalUnits_; unit = firstFit(unit + 1, need)) {
        const std::size_t start = (unit + align - 1) & ~(align - 1), length = lengthAt(unit);
        if (start - unit + need > length) continue;
        if (start > unit) {
            setFree(unit, start - unit);
            setFree(start, length - (start - unit));
        }
        return start;
    }
    return totalUnits_;
}

void Heap::deallocate(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    std::size_t start = offsetOf(p) >> unitShift_;
    std::size_t units = unitsFor(bytes);
    inUseUnits_ -= units;
    // A free block after this one can only start where it ends. If the unit
    // before is in use, what it holds cannot point back to a free block of just
    // that length ending there, so the check turns it down (0 merges nothing).
    if (const std::size_t next = lengthAt(start + units); next != 0) {
        clearStart(start + units);
        units += next;
    }
    if (const std::size_t below = lengthBefore(start); below <= start && lengthAt(start - below) == below) {
        start -= below;
        units += below;
    }
    setFree(start, units);
    releasedFrom_ = std::min(releasedFrom_, start);
}

namespace {
Heap* installedHeap = nullptr;
}

ProgramHeapScope::ProgramHeapScope(Heap& heap) : previous_(std::exchange(installedHeap, &heap)) {}
ProgramHeapScope::~ProgramHeapScope() { installedHeap = previous_; }

// A record of the PC asks for no alignment: its room has that of this
// machine's object. Out of line, so that the place it returns to is the
// program's own call.
[[gnu::noinline]] void allocate(void*& p, std::uint16_t size) {
    p = installedHeap->allocate(size, 1, __builtin_return_address(0));
}
void release(void* p, std::uint16_t size) { installedHeap->deallocate(p, size); }

}  // namespace platform
