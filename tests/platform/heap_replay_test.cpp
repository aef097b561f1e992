// Long sessions on the programs' own heap shapes, replayed against the
// free list walk (support/free_list.hpp). Every address must be the one the
// walk gives, and the heap must run out exactly where the walk finds nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <iterator>
#include <optional>
#include <utility>
#include <random>
#include <vector>

#include "platform/heap.hpp"
#include "support/free_list.hpp"

namespace {

using platform::Heap;
using platform::HeapShape;
using testing_support::FreeListWalk;

struct Exhausted {};
[[noreturn]] void throwExhausted(void*, const void*) { throw Exhausted{}; }

struct Live {
    void* p;
    std::size_t bytes, alignment, unit;
};

// The heap and the walk side by side; every difference fails the test.
class Replay {
public:
    explicit Replay(HeapShape shape) : shape_(shape), heap_(shape, &throwExhausted), walk_(shape.arenaBytes / shape.unitBytes) {}

    // False when the walk finds no block, and then the heap must run out too.
    bool allocate(std::size_t bytes, std::size_t alignment, std::vector<Live>& into) {
        const std::size_t units = heap_.unitsFor(bytes);
        const std::size_t alignUnits = alignment > shape_.unitBytes ? alignment / shape_.unitBytes : 1;
        const std::optional<std::size_t> at = walk_.allocate(units, alignUnits);
        ++calls_;
        if (!at) {
            bool threw = false;
            try {
                (void)heap_.allocate(bytes, alignment);
            } catch (const Exhausted&) {
                threw = true;
            }
            ok_ = ok_ && threw;
            EXPECT_TRUE(threw) << "call " << calls_ << ", " << bytes << " bytes: the walk finds no block";
            ++exhausted_;
            return false;
        }
        void* p = heap_.allocate(bytes, alignment);
        ok_ = ok_ && heap_.offsetOf(p) == *at * shape_.unitBytes;
        EXPECT_EQ(heap_.offsetOf(p), *at * shape_.unitBytes) << "call " << calls_ << ", " << bytes << " bytes";
        inUse_ += units;
        into.push_back(Live{p, bytes, alignment, *at});
        return true;
    }

    void release(const Live& block) {
        heap_.deallocate(block.p, block.bytes);
        const std::size_t units = heap_.unitsFor(block.bytes);
        walk_.release(block.unit, units);
        inUse_ -= units;
    }

    // Until the first difference: what comes after it says nothing more.
    // Hands back live[i]; the last one takes its place.
    void releaseAt(std::vector<Live>& live, std::size_t i) {
        release(live[i]);
        live[i] = live.back();
        live.pop_back();
    }
    bool ok() const { return ok_; }

    void agree() {
        ok_ = ok_ && heap_.freeBlockCount() == walk_.blocks() && heap_.bytesInUse() == inUse_ * shape_.unitBytes;
        EXPECT_EQ(heap_.freeBlockCount(), walk_.blocks()) << "after call " << calls_;
        EXPECT_EQ(heap_.bytesInUse(), inUse_ * shape_.unitBytes) << "after call " << calls_;
    }

    std::size_t exhausted() const { return exhausted_; }
    std::size_t freeBlocks() const { return walk_.blocks(); }

private:
    HeapShape shape_;
    Heap heap_;
    FreeListWalk walk_;
    std::size_t inUse_ = 0;
    std::size_t calls_ = 0;
    std::size_t exhausted_ = 0;
    bool ok_ = true;
};

unsigned testSeed() {
    const char* given = std::getenv("TREE_TEST_SEED");
    const unsigned seed = given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::cout << "seed " << seed << " (TREE_TEST_SEED=" << seed << " repeats it)\n";
    return seed;
}

// The requests the programs make for a window: its record, with pointer
// alignment, and its cells (node boxes whole, cut at the right edge or in
// the corner, input boxes, the full screen).
std::vector<std::pair<std::size_t, std::size_t>> windowRequests(std::mt19937& random, bool nearHeap) {
    static constexpr std::size_t cellBytes[] = {48, 48, 48, 48, 48, 48, 24, 24, 30, 36, 42, 4000};
    return {{nearHeap ? 70u : 80u, 8}, {cellBytes[random() % std::size(cellBytes)], 1}};
}

// Sessions shaped as the programs' are: a picture of windows drawn, then the
// one before it closed, all but a window kept now and then; between them a
// node that lives on, so the holes add up as they do in a long session; now
// and then a node deleted, and runs until the heap is full, after which the
// oldest pictures go.
TEST(HeapReplay, PictureSessionsAgainstTheFreeListWalk) {
    const unsigned seed = testSeed();
    for (const HeapShape shape : {platform::kConventionalHeap, platform::kNearHeap}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << shape.unitBytes << "-byte units");
        std::mt19937 random(seed);
        const bool nearHeap = shape.unitBytes == 4;
        Replay replay(shape);
        std::deque<std::vector<Live>> pictures;
        std::vector<Live> nodes;
        std::size_t mostFreeBlocks = 0;
        const auto draw = [&](std::vector<Live>& picture) {
            for (const auto& [bytes, alignment] : windowRequests(random, nearHeap))
                if (!replay.allocate(bytes, alignment, picture)) return false;
            return true;
        };
        for (int round = 0; round < 3000 && replay.ok(); ++round) {
            std::vector<Live> picture;
            bool full = !draw(picture) || !replay.allocate(24, 8, nodes);
            if (!nodes.empty() && random() % 10 == 0) {
                const std::size_t i = random() % nodes.size();
                replay.release(nodes[i]);
                nodes[i] = nodes.back();
                nodes.pop_back();
            }
            const std::size_t boxes = random() % (nearHeap ? 8 : 150);
            for (std::size_t i = 0; i < boxes && !full; ++i) full = !draw(picture);
            pictures.push_back(std::move(picture));
            if (full || random() % 64 == 0) {
                while (draw(pictures.back())) {
                }
                while (pictures.size() > 1 && random() % 4 != 0) {
                    for (const Live& b : pictures.front()) replay.release(b);
                    pictures.pop_front();
                }
            } else {
                while (pictures.size() > 1) {
                    std::vector<Live> kept;
                    for (const Live& b : pictures.front()) {
                        if (random() % 200 == 0) kept.push_back(b);
                        else replay.release(b);
                    }
                    pictures.pop_front();
                    if (!kept.empty()) pictures.push_front(std::move(kept));
                    if (pictures.size() > 1 && pictures.front().size() < 4) break;
                }
            }
            replay.agree();
            mostFreeBlocks = std::max(mostFreeBlocks, replay.freeBlocks());
        }
        std::cout << shape.unitBytes << "-byte units: heap full " << replay.exhausted() << " times, at most "
                  << mostFreeBlocks << " free blocks\n";
        EXPECT_GT(replay.exhausted(), 10u) << "the sessions should run the heap out often";
        EXPECT_GT(mostFreeBlocks, nearHeap ? 50u : 250u) << "the sessions should leave many holes";
    }
}

// Any size up to a large block, any order of release, with and without
// alignment: the walk's edge cases (exact fits, skips that leave a unit
// free, merges on both sides) met at random until the heap runs out.
TEST(HeapReplay, RandomSessionsToExhaustionAgainstTheFreeListWalk) {
    const unsigned seed = testSeed();
    for (const HeapShape shape : {platform::kConventionalHeap, platform::kNearHeap}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << shape.unitBytes << "-byte units");
        std::mt19937 random(seed);
        Replay replay(shape);
        std::vector<Live> live;
        for (int phase = 0; phase < 30 && replay.ok(); ++phase) {
            // Fill: sizes mostly small, some large, until nothing fits.
            for (int misses = 0; misses < 20;) {
                const std::size_t bytes = random() % 10 == 0 ? random() % (shape.unitBytes * 600) : random() % (shape.unitBytes * 6);
                const std::size_t alignment = random() % 2 == 0 ? 8 : 1;
                if (!replay.allocate(bytes, alignment, live)) ++misses;
            }
            replay.agree();
            // Empty out a share of it in random order, leaving holes.
            const std::size_t keep = live.size() * (random() % 60) / 100;
            while (live.size() > keep) {
                replay.releaseAt(live, random() % live.size());
            }
            replay.agree();
        }
        while (!live.empty()) {
            replay.release(live.back());
            live.pop_back();
        }
        replay.agree();
        EXPECT_EQ(replay.freeBlocks(), 1u);
    }
}

// A few sizes, each searched for from a place of its own, taken and released
// one at a time in random order: a release that joins the block before it
// makes a block that a larger size fits below where that size last fitted.
TEST(HeapReplay, FewSizesOneAtATimeAgainstTheFreeListWalk) {
    const unsigned seed = testSeed();
    for (const HeapShape shape : {platform::kConventionalHeap, platform::kNearHeap}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << shape.unitBytes << "-byte units");
        std::mt19937 random(seed);
        Replay replay(shape);
        std::vector<Live> live;
        static constexpr std::size_t units[] = {1, 2, 3, 5};
        for (int step = 0; step < 60000 && replay.ok(); ++step) {
            if (live.empty() || random() % 100 < 55) {
                const std::size_t bytes = units[random() % std::size(units)] * shape.unitBytes;
                if (replay.allocate(bytes, random() % 4 == 0 ? 8 : 1, live)) continue;
            }
            replay.releaseAt(live, random() % live.size());
        }
        replay.agree();
    }
}

}  // namespace
