#pragma once
// The plainest first fit there is, in units: a list of free blocks in
// address order, walked from the front, the block found cut from its front,
// a released block merged with its neighbours. The heap's tests hold every
// placement the heap makes against it.
#include <cstddef>
#include <optional>
#include <vector>

namespace testing_support {

class FreeListWalk {
public:
    explicit FreeListWalk(std::size_t units) : units_(units), free_{{0, units}} {}

    // A start on a multiple of `align` units; the units skipped to reach it
    // stay free in front of the block.
    std::optional<std::size_t> allocate(std::size_t units, std::size_t align = 1) {
        for (std::size_t i = 0; i < free_.size(); ++i) {
            Block& b = free_[i];
            const std::size_t start = (b.start + align - 1) / align * align;
            const std::size_t skip = start - b.start;
            if (skip + units > b.length) continue;
            const Block tail{start + units, b.length - skip - units};
            if (skip > 0) {
                b.length = skip;
                if (tail.length > 0) free_.insert(free_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            } else if (tail.length > 0) {
                b = tail;
            } else {
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return start;
        }
        return std::nullopt;
    }

    void release(std::size_t start, std::size_t units) {
        std::size_t i = 0;
        while (i < free_.size() && free_[i].start < start) ++i;
        const bool joinsBefore = i > 0 && free_[i - 1].start + free_[i - 1].length == start;
        const bool joinsAfter = i < free_.size() && start + units == free_[i].start;
        if (joinsBefore && joinsAfter) {
            free_[i - 1].length += units + free_[i].length;
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (joinsBefore) {
            free_[i - 1].length += units;
        } else if (joinsAfter) {
            free_[i].start = start;
            free_[i].length += units;
        } else {
            free_.insert(free_.begin() + static_cast<std::ptrdiff_t>(i), Block{start, units});
        }
    }

    // Released neighbours merge, so these are the runs of free units.
    std::size_t blocks() const { return free_.size(); }
    std::size_t usedUnits() const {
        std::size_t free = 0;
        for (const Block& b : free_) free += b.length;
        return units_ - free;
    }

private:
    std::size_t units_;
    struct Block {
        std::size_t start, length;
    };
    std::vector<Block> free_;
};

}  // namespace testing_support
