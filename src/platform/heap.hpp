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
    // Beside the arena (whose end is where the programs stop, so none of this
    // is taken from it): for each unit the length of the free block starting
    // there and of the one ending there (a unit beyond either end reads 0), and
    // a bit for each unit where a free block starts. First fit walks the bits
    // up from where no block of the size can start below: a line gives back its
    // last picture, then asks for a few sizes in turn, so that place only rises
    // as the line goes on; the next request lowers it to the lowest release.
    static constexpr std::size_t kSizes = 4;

    // Lowest block start at or after `from` with at least `units` units;
    // `totalUnits_` when there is none.
    std::size_t firstFit(std::size_t from, std::size_t units) const;
    // The first block from `unit` on that holds `need` units at a multiple
    // of `align`, split there.
    std::size_t alignedFit(std::size_t unit, std::size_t need, std::size_t align);
    // Where a search for `units` starts: a size new among the last few, at 0.
    std::uint16_t& searchFrom(std::size_t units);
    void setFree(std::size_t unit, std::size_t units) {
        lengths_[unit + 1].starting = lengths_[unit + units].ending = static_cast<std::uint16_t>(units);
        starts_[unit / 64] |= std::uint64_t{1} << (unit % 64);
    }
    void clearStart(std::size_t unit) {
        lengths_[unit + 1].starting = 0;
        starts_[unit / 64] &= ~(std::uint64_t{1} << (unit % 64));
    }
    [[noreturn]] void exhausted(const void* caller);
    std::uint16_t lengthAt(std::size_t unit) const { return lengths_[unit + 1].starting; }
    // Anything, if the unit before is in use.
    std::uint16_t lengthBefore(std::size_t unit) const { return lengths_[unit].ending; }

    std::size_t unitBytes_, totalUnits_;
    unsigned unitShift_;
    std::unique_ptr<std::byte[]> arena_;
    struct UnitLengths { std::uint16_t starting, ending; };
    std::unique_ptr<UnitLengths[]> lengths_;  // a unit's at unit + 1
    std::unique_ptr<std::uint64_t[]> starts_;
    std::size_t inUseUnits_ = 0, peakUnits_ = 0;
    ExhaustedHandler onExhausted_;
    void* context_;
    std::array<std::uint16_t, kSizes> sizes_{};  // 0: none
    std::array<std::uint16_t, kSizes> searchFrom_{};
    std::size_t nextSize_ = 0;
    std::size_t releasedFrom_ = SIZE_MAX;  // the lowest start released since the last request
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
