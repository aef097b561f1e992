#include "platform/heap.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <utility>

namespace platform {

Heap::Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context)
    : unitBytes_(shape.unitBytes),
      unitShift_(static_cast<unsigned>(std::countr_zero(shape.unitBytes))),
      totalUnits_(shape.arenaBytes / shape.unitBytes),
      arena_(new std::byte[totalUnits_ * unitBytes_ * kRoomPerByte]),
      lengths_(new UnitLengths[totalUnits_ + 2]()),
      firstFree_(0),
      onExhausted_(onExhausted),
      context_(context) {
    if (totalUnits_ > 0) setFree(0, totalUnits_);
}

std::size_t Heap::freeBlockCount() const {
    std::size_t blocks = 0;
    for (std::size_t group = 0; group <= totalUnits_ / kGroupUnits; ++group)
        blocks += static_cast<std::size_t>(std::popcount(starts_[group]));
    return blocks;
}

// Inlined: it is most of every call, and its callers know `units`.
[[gnu::always_inline]] inline void Heap::setFree(std::size_t unit, std::size_t units) {
    const std::size_t group = unit / kGroupUnits;
    const auto length = static_cast<std::uint16_t>(units);
    lengths_[unit + 1].starting = length;
    lengths_[unit + units].ending = length;
    starts_[group] |= std::uint64_t{1} << (unit % kGroupUnits);
    if (length <= groupBound_[group]) return;  // and so the span's is high enough too
    groupBound_[group] = length;
    spanBound_[group / kSpanGroups] = std::max(spanBound_[group / kSpanGroups], length);
}

[[gnu::always_inline]] inline void* Heap::take(std::size_t unit, std::size_t length, std::size_t need) {
    clearStart(unit);
    if (length > need) setFree(unit + need, length - need);
    inUseUnits_ += need;
    if (inUseUnits_ > peakUnits_) peakUnits_ = inUseUnits_;
    return unitAddress(unit);
}

// A picture's windows go one after another and mostly merge into one block
// at the lowest start, so the hints are lowered for all of them at once,
// and all to that start: a hint too low costs a longer search, no more.
[[gnu::always_inline]] inline void Heap::settleReleases() {
    firstFree_ = std::min(firstFree_, releasedFrom_);
    const auto at = static_cast<std::int32_t>(releasedFrom_);
    for (std::size_t i = 0; i < kHints; ++i)
        hintBelow_[i] = std::min(hintBelow_[i], at);
    releasedFrom_ = kNoRelease;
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
    return totalUnits_;
}

std::size_t Heap::firstFit(std::size_t from, std::size_t units) {
    if (from >= totalUnits_) return totalUnits_;
    const std::size_t fromGroup = from / kGroupUnits;
    const std::size_t unit = fitInGroup(fromGroup, ~std::uint64_t{0} << (from % kGroupUnits), units);
    if (unit != totalUnits_) return unit;
    // Then the groups after it, span by span. A span passed over whole gets
    // the highest of its groups' bounds, which passing it may have lowered.
    std::size_t group = fromGroup + 1;
    for (std::size_t span = fromGroup / kSpanGroups; span < kSpans; ++span) {
        const std::size_t end = (span + 1) * kSpanGroups;
        if (spanBound_[span] < units) {
            group = end;
            continue;
        }
        const bool whole = group == span * kSpanGroups;
        std::uint16_t bound = 0;
        for (; group < end; ++group) {
            if (groupBound_[group] >= units) {
                const std::size_t found = fitInGroup(group, ~std::uint64_t{0}, units);
                if (found != totalUnits_) return found;
            }
            bound = std::max(bound, groupBound_[group]);
        }
        if (whole) spanBound_[span] = bound;
    }
    return totalUnits_;
}

void Heap::exhausted(const void* caller) {
    onExhausted_(context_, caller);
    throw std::bad_alloc();  // only when a handler returns, which it must not
}

// Each way a request can go ends in a jump to a function of its own, so
// that the request the lowest block or a hint holds pays for no more.
void* Heap::allocate(std::size_t bytes, std::size_t alignment, const void* caller) {
    const std::size_t need = unitsFor(bytes);
    if (releasedFrom_ != kNoRelease) settleReleases();
    // A unit is aligned to its size; a stricter alignment is met by skipping
    // units at the front of a free block, which then stay free. Only the
    // 4-byte heap ever skips, and only for blocks that hold pointers.
    if (alignment > unitBytes_) return allocateAligned(need, alignment >> unitShift_, caller);
    // The lowest free block is most often the one, and then costs no search.
    const std::size_t lowest = firstFree_;
    if (lengthAt(lowest) >= need) return takeLowest(lowest, lengthAt(lowest), need);
    // Sizes are matched as ints: a request longer than the arena may match
    // any hint, but no block holds it and the search turns it down.
    const auto n = static_cast<std::int32_t>(need);
    std::size_t hint = 0;
    while (hint < kHints && hintUnits_[hint] != n) ++hint;
    if (hint == kHints) return allocateUnhinted(need, caller);
    const std::size_t unit = std::max(static_cast<std::size_t>(hintBelow_[hint]), lowest);
    if (lengthAt(unit) < need) return allocateSearched(need, unit, caller);
    return takeLowestFit(unit, lengthAt(unit), need);
}

// No hint needs raising: cutting from the lowest block only removes fits,
// and a search starts at the higher of its hint and the lowest block, which
// moves up with the cut.
[[gnu::noinline]] void* Heap::takeLowest(std::size_t unit, std::size_t length, std::size_t need) {
    void* const taken = take(unit, length, need);
    const std::size_t next = unit + need;
    if (length > need) {
        firstFree_ = next;
        return taken;
    }
    // Taken whole: the next block is mostly close by.
    const std::uint64_t above = starts_[next / kGroupUnits] & (~std::uint64_t{0} << (next % kGroupUnits));
    if (above == 0) return searchFirstFree(next, taken);
    firstFree_ = next / kGroupUnits * kGroupUnits + static_cast<std::size_t>(std::countr_zero(above));
    return taken;
}

[[gnu::noinline]] void* Heap::searchFirstFree(std::size_t from, void* taken) {
    firstFree_ = firstFit(from, 1);
    return taken;
}

// `unit` is the lowest block of at least `need`, so nothing below it fits a
// larger size either, nor a size whose search ended here (this one's among
// them); with the front gone, the tail is that size's lowest fit if it
// holds it. Kept exact, the next request of the other size (a box's record
// and cells alternate) starts on it. A size longer than the block keeps its
// hint.
[[gnu::noinline]] void* Heap::takeLowestFit(std::size_t unit, std::size_t length, std::size_t need) {
    const auto at = static_cast<std::int32_t>(unit), l = static_cast<std::int32_t>(length);
    const auto n = static_cast<std::int32_t>(need);
    for (std::size_t i = 0; i < kHints; ++i)
        hintBelow_[i] = hintUnits_[i] <= l && (hintBelow_[i] == at || hintUnits_[i] >= n) ? at + n : hintBelow_[i];
    return take(unit, length, need);
}

[[gnu::noinline]] void* Heap::allocateUnhinted(std::size_t need, const void* caller) {
    const std::size_t hint = nextHint_++ % kHints;
    hintUnits_[hint] = static_cast<std::int32_t>(need);
    hintBelow_[hint] = 0;
    return allocateSearched(need, firstFree_, caller);
}

// Searches above `unit`, which is too short or no block start.
[[gnu::noinline]] void* Heap::allocateSearched(std::size_t need, std::size_t unit, const void* caller) {
    if (need > totalUnits_) exhausted(caller);
    // The search mostly ends in the same word of starts.
    const std::size_t group = unit / kGroupUnits;
    std::size_t found = fitInGroup(group, ~std::uint64_t{0} << (unit % kGroupUnits) << 1, need);
    if (found == totalUnits_) found = firstFit((group + 1) * kGroupUnits, need);
    if (lengthAt(found) < need) exhausted(caller);
    return takeLowestFit(found, lengthAt(found), need);
}

// A block long enough but for its skip is passed over for the next one.
void* Heap::allocateAligned(std::size_t need, std::size_t alignUnits, const void* caller) {
    for (std::size_t unit = firstFree_; unit < totalUnits_; unit = firstFit(unit + 1, need)) {
        const std::size_t length = lengthAt(unit);
        const std::size_t start = (unit + alignUnits - 1) & ~(alignUnits - 1);
        const std::size_t skip = start - unit;
        if (skip + need > length) continue;
        if (skip == 0) {
            if (unit == firstFree_) firstFree_ = length > need ? unit + need : firstFit(unit + need, 1);
            // Passing over blocks only lets a hint on this one be raised.
            const auto at = static_cast<std::int32_t>(unit), l = static_cast<std::int32_t>(length);
            for (std::size_t i = 0; i < kHints; ++i)
                if (hintUnits_[i] <= l && hintBelow_[i] == at) hintBelow_[i] = static_cast<std::int32_t>(unit + need);
            return take(unit, length, need);
        }
        // The skipped front stays free where it was.
        setFree(unit, skip);
        return take(start, length - skip, need);
    }
    exhausted(caller);
}

void Heap::deallocate(void* p, std::size_t bytes) {
    if (p == nullptr) return;
    std::size_t start = offsetOf(p) >> unitShift_;
    std::size_t units = unitsFor(bytes);
    inUseUnits_ -= units;

    // A free block after this one can only start where it ends.
    const std::size_t after = start + units;
    if (const std::size_t next = lengthAt(after); next != 0) {
        units += next;
        clearStart(after);
    }
    // If the unit before is in use, what it holds cannot point back to a
    // free block of just that length ending there, so the check turns it
    // down (and a length of 0 merges nothing).
    const std::size_t below = lengthBefore(start);
    if (below <= start && lengthAt(start - below) == below) {
        start -= below;
        units += below;
    }
    setFree(start, units);
    // Only a release makes a block that may lie below the lowest block or a
    // hint: what a cut leaves was part of a block at least as long, which no
    // hint is above. The next request settles it.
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
