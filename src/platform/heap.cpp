#include "platform/heap.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace platform {

Heap::Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context)
    : unitBytes_(shape.unitBytes),
      unitShift_(static_cast<unsigned>(std::countr_zero(shape.unitBytes))),
      totalUnits_(shape.arenaBytes / shape.unitBytes),
      // Cleared once: a released block reads the unit before it, which
      // may be one nobody has written.
      arena_(new std::byte[totalUnits_ * unitBytes_]()),
      firstFree_(totalUnits_ > 0 ? 0 : kNone),
      onExhausted_(onExhausted),
      context_(context) {
    if (totalUnits_ > 0) {
        setFree(0, totalUnits_);
        freeBlocks_ = 1;
    }
}

// Inlined: it is most of every call, and its callers know `units`.
[[gnu::always_inline]] inline void Heap::setFree(std::size_t unit, std::size_t units) {
    const std::size_t group = unit / kGroupUnits;
    const std::uint64_t bit = std::uint64_t{1} << (unit % kGroupUnits);
    if (units == 0) {
        starts_[group] &= ~bit;
        return;
    }
    const auto length = static_cast<std::uint16_t>(units);
    setLength(unit, length);
    setLength(unit + units - 1, length);
    starts_[group] |= bit;
    if (length <= groupBound_[group]) return;  // and so the span's is high enough too
    groupBound_[group] = length;
    spanBound_[group / kSpanGroups] = std::max(spanBound_[group / kSpanGroups], length);
}

std::size_t Heap::fitInGroup(std::size_t group, std::uint64_t mask, std::size_t units) {
    std::uint16_t longest = 0;
    for (std::uint64_t starts = starts_[group] & mask; starts != 0; starts &= starts - 1) {
        const std::size_t unit = group * kGroupUnits + static_cast<std::size_t>(std::countr_zero(starts));
        const std::uint16_t length = lengthAt(unit);
        if (length >= units) return unit;
        longest = std::max(longest, length);
    }
    if (mask == ~std::uint64_t{0}) groupBound_[group] = longest;  // all seen: exact now
    return kNone;
}

std::size_t Heap::firstFit(std::size_t from, std::size_t units) {
    if (from >= totalUnits_) return kNone;
    const std::size_t fromGroup = from / kGroupUnits;
    const std::size_t unit = fitInGroup(fromGroup, ~std::uint64_t{0} << (from % kGroupUnits), units);
    if (unit != kNone) return unit;
    // Then the groups after it, span by span. A span passed over gets the
    // highest of its groups' bounds, which passing it may have lowered.
    for (std::size_t span = fromGroup / kSpanGroups; span < kSpans; ++span) {
        if (spanBound_[span] < units) continue;
        std::uint16_t bound = 0;
        for (std::size_t group = span * kSpanGroups; group < (span + 1) * kSpanGroups; ++group) {
            if (group > fromGroup && groupBound_[group] >= units) {
                const std::size_t found = fitInGroup(group, ~std::uint64_t{0}, units);
                if (found != kNone) return found;
            }
            bound = std::max(bound, groupBound_[group]);
        }
        spanBound_[span] = bound;
    }
    return kNone;
}

std::size_t Heap::lowestFit(std::size_t units) {
    Hint* hint = nullptr;
    for (Hint& h : hints_)
        if (h.units == units) hint = &h;
    if (hint == nullptr) {
        hint = &hints_[nextHint_++ % hints_.size()];
        *hint = Hint{units, 0};
    }
    std::size_t found = hint->below;
    if (found >= totalUnits_ || !startsBlock(found) || lengthAt(found) < units) found = firstFit(found, units);
    hint->below = found == kNone ? totalUnits_ : found;
    return found;
}

std::size_t Heap::unitsFor(std::size_t bytes) const {
    const std::size_t units = (bytes + unitBytes_ - 1) >> unitShift_;
    return units == 0 ? 1 : units;
}

std::size_t Heap::offsetOf(const void* block) const {
    return static_cast<std::size_t>(static_cast<const std::byte*>(block) - arena_.get());
}

void* Heap::do_allocate(std::size_t bytes, std::size_t alignment) {
    const std::size_t need = unitsFor(bytes);
    // A unit is aligned to its size; a stricter alignment is met by skipping
    // units at the front of a free block, which then stay free. Only the
    // 4-byte heap ever skips, and only for blocks that hold pointers. A block
    // long enough but for its skip is passed over for the next one.
    const std::size_t alignUnits = alignment > unitBytes_ ? alignment >> unitShift_ : 1;
    // The lowest free block is most often the one, and then costs no search.
    // Without a skip, the lowest block long enough is the one.
    const bool hinted = alignUnits == 1 && (firstFree_ == kNone || lengthAt(firstFree_) < need);
    const std::size_t first = hinted ? lowestFit(need) : firstFree_;
    for (std::size_t unit = first; unit != kNone; unit = firstFit(unit + 1, need)) {
        const std::size_t length = lengthAt(unit);
        const std::size_t start = (unit + alignUnits - 1) & ~(alignUnits - 1);
        const std::size_t skip = start - unit;
        if (skip + need > length) continue;

        // What stays free: the skipped front, and the tail after the block taken.
        const std::size_t tail = length - skip - need;
        setFree(unit, skip);
        if (tail > 0) setFree(start + need, tail);
        freeBlocks_ = freeBlocks_ - 1 + (skip > 0) + (tail > 0);
        if (unit == firstFree_ && skip == 0) firstFree_ = tail > 0 ? start + need : firstFit(start + need, 1);
        // Unless a skip passed over blocks, this is the lowest block of at
        // least `need`, so nothing below it fits a larger size either, nor a
        // size whose search ended here; with the front gone, the tail is that
        // size's lowest fit if it holds it. Kept exact, the next request of
        // the other size (a box's record and cells alternate) starts on it.
        if (skip == 0)
            for (Hint& h : hints_)
                if (h.units <= length && (h.below == unit || (alignUnits == 1 && h.units >= need)))
                    h.below = start + need;
        inUseUnits_ += need;
        if (inUseUnits_ > peakUnits_) peakUnits_ = inUseUnits_;
        return unitAddress(start);
    }
    onExhausted_(context_, __builtin_return_address(0));
    throw std::bad_alloc();  // only when a handler returns, which it must not
}

void Heap::do_deallocate(void* p, std::size_t bytes, std::size_t) {
    if (p == nullptr) return;
    std::size_t start = offsetOf(p) >> unitShift_;
    std::size_t units = unitsFor(bytes);
    inUseUnits_ -= units;
    ++freeBlocks_;

    // A free block after this one can only start where it ends.
    const std::size_t after = start + units;
    if (after < totalUnits_ && startsBlock(after)) {
        units += lengthAt(after);
        setFree(after, 0);
        --freeBlocks_;
    }
    // The unit before holds the length of the free block ending there, if
    // one does. If it is in use, what it holds cannot point back to a free
    // block of just that length ending there, so the check turns it down.
    const std::size_t below = start > 0 ? lengthAt(start - 1) : 0;
    if (below > 0 && below <= start && startsBlock(start - below) && lengthAt(start - below) == below) {
        start -= below;
        units += below;
        --freeBlocks_;
    }
    setFree(start, units);
    firstFree_ = std::min(firstFree_, start);
    // Only a release makes a block that may lie below a hint: what a cut
    // leaves was part of a block at least as long, which no hint is above.
    for (Hint& h : hints_)
            if (h.units <= units && h.below > start) h.below = start;
}

namespace {
Heap* installedHeap = nullptr;
}

ProgramHeapScope::ProgramHeapScope(Heap& heap) : previous_(std::exchange(installedHeap, &heap)) {}
ProgramHeapScope::~ProgramHeapScope() { installedHeap = previous_; }

// Nodes hold pointers, so they need pointer alignment. In the 4-byte heap
// that can skip one unit at the front of a free block, after a block of an
// odd number of units (the cells of a box cut at the screen's right edge).
void allocate(void*& p, std::uint16_t size) { p = installedHeap->allocate(size, alignof(void*)); }
void release(void* p, std::uint16_t size) { installedHeap->deallocate(p, size, alignof(void*)); }

}  // namespace platform
