#pragma once
// The programs' heap: one fixed arena, first fit in address order among the
// free blocks, each block cut from the front of the free block found.
// Sizes are rounded up to whole units. Running out does not return: it calls
// the program's stop.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct HeapShape {
    std::size_t arenaBytes;  // at most 65,535 units
    std::size_t unitBytes;   // a power of two, at least 4
};

// 640 KiB, the conventional memory of treebuild and treeedit, in 16-byte units.
inline constexpr HeapShape kConventionalHeap{640 * 1024, 16};
// baltree's near heap: what its data segment leaves above the stack.
inline constexpr HeapShape kNearHeap{48156, 4};

// The heap is charged the bytes a record took on the PC; behind each of
// them it keeps two of this machine's, so that an object whose pointers are
// 8 bytes here fits the block of one whose pointers were 4 there. A block's
// room is aligned to twice the unit.
inline constexpr std::size_t kRoomPerByte = 2;
// The room of a block of `bytes` in any heap: whole 4-byte units at least.
constexpr std::size_t roomOf(std::size_t bytes) { return kRoomPerByte * ((bytes + 3) / 4 * 4); }
inline constexpr std::size_t kRoomAlignment = kRoomPerByte * 4;

class Heap {
public:
    // Told which code asked for the block; must not return.
    using ExhaustedHandler = void (*)(void* context, const void* caller);

    Heap(HeapShape shape, ExhaustedHandler onExhausted, void* context = nullptr);
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // Whole units a request of `bytes` takes, one at least.
    std::size_t unitsFor(std::size_t bytes) const { return std::max(bytes + unitBytes_ - 1, unitBytes_) >> unitShift_; }
    std::size_t bytesInUse() const { return inUseUnits_ * unitBytes_; }
    std::size_t peakBytesInUse() const { return peakUnits_ * unitBytes_; }
    std::size_t capacityBytes() const { return totalUnits_ * unitBytes_; }
    // A block of at least `bytes`, aligned as asked; `caller` is the place in
    // the program that asked, for the stop when nothing fits.
    void* allocate(std::size_t bytes, std::size_t alignment, const void* caller = nullptr);
    // Gives back a block of `bytes`, as it was asked for.
    void deallocate(void* p, std::size_t bytes);
    // Counted when asked: only tests ask.
    std::size_t freeBlockCount() const;
    // Offset of a block from the start of the arena (for tests).
    std::size_t offsetOf(const void* block) const {
        return static_cast<std::size_t>(static_cast<const std::byte*>(block) - arena_.get()) / kRoomPerByte;
    }

private:
    // Beside the arena, each unit has two lengths: that of the free block
    // starting there, 0 if none does, and that of the free block ending
    // there, which a release right after it reads (and which is stale once
    // the unit is in use). A bit per unit marks where blocks start, and a
    // bound on the longest block starting in each group of 64 units, and in
    // each span of 32 groups, lets first fit pass a long session's thousand
    // one-unit holes a group or a span at a time. The arena is all the
    // memory the programs have and its end is where they stop, so none of
    // this is taken from it. The lengths reach a unit beyond the arena at
    // either end, which reads as 0: before the first unit, no free block
    // ends; at `totalUnits_`, where "none" points, nothing fits.
    //
    // A bound is raised when a block is made and lowered only when a search
    // finds it too high, so a call mostly touches one word of bits and one
    // bound. Exact maxima (a binary tree over the units or the groups) cost
    // more on every call than walking the short lists the programs mostly have.
    static constexpr std::size_t kGroupUnits = 64;
    static constexpr std::size_t kSpanGroups = 32;
    static constexpr std::size_t kGroups = 1024;  // 65,536 units, more than any shape has
    static constexpr std::size_t kSpans = kGroups / kSpanGroups;
    static constexpr std::size_t kHints = 4;

    // The ways a request goes; `caller` is for the handler when nothing fits.
    // A block is taken from the lowest free block, or from the lowest that
    // fits, which raises the hints.
    void* takeLowest(std::size_t unit, std::size_t length, std::size_t need);
    void* takeLowestFit(std::size_t unit, std::size_t length, std::size_t need);
    void* allocateUnhinted(std::size_t need, const void* caller);
    void* allocateSearched(std::size_t need, std::size_t unit, const void* caller);
    void* allocateAligned(std::size_t need, std::size_t alignUnits, const void* caller);
    [[noreturn]] void exhausted(const void* caller);
    // Sets the lowest block start after a search from `from`; hands back
    // `taken`, so that the caller can end in a jump here.
    void* searchFirstFree(std::size_t from, void* taken);

    // Marks a free block of `units` at `unit`.
    void setFree(std::size_t unit, std::size_t units);
    // Cuts `need` units from the front of the free block at `unit`.
    void* take(std::size_t unit, std::size_t length, std::size_t need);
    // Lowers the lowest block start and the hints to where the releases
    // since the last request made blocks.
    void settleReleases();
    // Lowest block start at or after `from` with at least `units` units;
    // `totalUnits_` when there is none.
    std::size_t firstFit(std::size_t from, std::size_t units);
    // Lowest of the starts in `group` selected by `mask` with at least `units`.
    std::size_t fitInGroup(std::size_t group, std::uint64_t mask, std::size_t units);

    void clearStart(std::size_t unit) {
        lengths_[unit + 1].starting = 0;
        starts_[unit / kGroupUnits] &= ~(std::uint64_t{1} << (unit % kGroupUnits));
    }
    std::byte* unitAddress(std::size_t unit) const { return arena_.get() + unit * unitBytes_ * kRoomPerByte; }
    // The length of the free block starting at `unit`, 0 if none does.
    std::uint16_t lengthAt(std::size_t unit) const { return lengths_[unit + 1].starting; }
    // The length of the free block ending just before `unit`, if one does;
    // anything, if the unit before is in use.
    std::uint16_t lengthBefore(std::size_t unit) const { return lengths_[unit].ending; }

    std::size_t unitBytes_;
    unsigned unitShift_;  // log2 of unitBytes_: every call shifts, none divides
    std::size_t totalUnits_;
    std::unique_ptr<std::byte[]> arena_;
    struct UnitLengths {
        std::uint16_t starting, ending;
    };
    std::unique_ptr<UnitLengths[]> lengths_;  // a unit's at unit + 1
    // The lowest block start, `totalUnits_` when there is none, once the
    // releases since the last request are settled.
    std::size_t firstFree_;
    std::size_t inUseUnits_ = 0;
    std::size_t peakUnits_ = 0;
    // For the few sizes asked for most: no free block that long starts
    // below `hintBelow_`, nor below `firstFree_`, so a hint below that is
    // as good as one on it. A release lowers it, once settled; a search from
    // it finds the lowest fit and raises it there. Without them every
    // request walks up from the lowest free block, which in a long session
    // is a one-unit hole, past the bounds that each released picture raised
    // again. Side by side in plain ints, every hint is updated at once.
    std::array<std::int32_t, kHints> hintUnits_{};
    std::array<std::int32_t, kHints> hintBelow_{};
    std::size_t nextHint_ = 0;
    // The lowest start of the blocks released since the last request.
    static constexpr std::size_t kNoRelease = SIZE_MAX;
    std::size_t releasedFrom_ = kNoRelease;
    ExhaustedHandler onExhausted_;
    void* context_;
    std::array<std::uint64_t, kGroups> starts_{};  // a bit per unit: a free block starts there
    std::array<std::uint16_t, kGroups> groupBound_{};
    std::array<std::uint16_t, kSpans> spanBound_{};
};

// Makes `heap` the program heap, the one `allocate` and `release` draw on,
// for as long as it lives; the one installed before comes back after. Scopes
// nest and end in the reverse order they began.
class ProgramHeapScope {
public:
    explicit ProgramHeapScope(Heap& heap);
    ~ProgramHeapScope();
    ProgramHeapScope(const ProgramHeapScope&) = delete;
    ProgramHeapScope& operator=(const ProgramHeapScope&) = delete;

private:
    Heap* previous_;
};

// Points p at a new block of `size` bytes from the program heap, with room
// for an object of up to roomOf(size) bytes aligned to kRoomAlignment, not
// cleared. Returns only with a block: running out stops the program.
void allocate(void*& p, std::uint16_t size);

// Hands a block from `allocate` back; `size` is the size it was asked with.
void release(void* p, std::uint16_t size);

}  // namespace platform
