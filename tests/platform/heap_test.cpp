/*
 * Tests the heap purely through what its callers can observe: block offsets, free block counts,
 * bytes in use and the exhaustion handler. The earlier tests use layouts small enough to work out
 * by hand, so each expected offset follows from the requests before it. The last two send the same
 * random requests to a Heap and a FreeListWalk. There the walk answers first, and its answer
 * decides whether the heap must place the block at a given offset or throw. Blocks go back with
 * the byte count they were requested with, from which the walk's units are computed again.
 */
#include "platform/heap.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "support/free_list.hpp"
#include "support/random_keys.hpp"

namespace {

using platform::Heap;
using platform::HeapShape;
using testing_support::FreeListWalk;

// Carries both handler arguments out to the catching test, which can then compare them with what
// it passed in.
struct Exhausted {
    void* context;
    const void* caller;
};

// Leaving by exception lets a test go on using the same heap after a failed request and check that
// its counts did not move.
[[noreturn]] void throwExhausted(void* context, const void* caller) { throw Exhausted{context, caller}; }

// Alignment 1: what a block is placed by, and nothing else.
std::size_t allocateAt(Heap& heap, std::size_t bytes) { return heap.offsetOf(heap.allocate(bytes, 1)); }

// Even a request for 0 bytes takes one unit. For the others the size rounds up: 17 bytes need two
// 16-byte units, so 32 are taken, and 5 bytes need two 4-byte units, so 8 are taken.
TEST(Heap, SizesRoundUpToWholeUnits) {
    const struct {
        HeapShape shape;
        std::size_t bytes, taken;
    } cases[] = {
        {platform::kConventionalHeap, 0, 16}, {platform::kConventionalHeap, 1, 16},
        {platform::kConventionalHeap, 16, 16}, {platform::kConventionalHeap, 17, 32},
        {platform::kNearHeap, 0, 4},           {platform::kNearHeap, 1, 4},
        {platform::kNearHeap, 3, 4},           {platform::kNearHeap, 4, 4},
        {platform::kNearHeap, 5, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytes << " bytes in " << c.shape.unitBytes << "-byte units");
        // A new heap for each case, so the first block must land at offset 0.
        Heap heap(c.shape, &throwExhausted);
        EXPECT_EQ(heap.unitsFor(c.bytes) * c.shape.unitBytes, c.taken);
        EXPECT_EQ(allocateAt(heap, c.bytes), 0u);
        EXPECT_EQ(heap.bytesInUse(), c.taken);
        // The next block follows right after.
        EXPECT_EQ(allocateAt(heap, 1), c.taken);
    }
}

TEST(Heap, Capacities) {
    for (const HeapShape shape : {platform::kConventionalHeap, platform::kNearHeap}) {
        Heap heap(shape, &throwExhausted);
        EXPECT_EQ(heap.capacityBytes(), shape.arenaBytes);
        EXPECT_EQ(heap.freeBlockCount(), 1u);
        // One request for the whole arena is an exact fit, so no free block remains.
        void* all = heap.allocate(shape.arenaBytes, 1);
        EXPECT_EQ(heap.offsetOf(all), 0u);
        EXPECT_EQ(heap.freeBlockCount(), 0u);
        // Fails although it asks for 0 bytes, because it still needs a unit.
        EXPECT_THROW(allocateAt(heap, 0), Exhausted);
        heap.deallocate(all, shape.arenaBytes);
        // The heap is empty again, but one byte over the arena rounds up to one unit more than
        // there is. The failed request must not count as bytes in use.
        EXPECT_THROW(allocateAt(heap, shape.arenaBytes + 1), Exhausted);
        EXPECT_EQ(heap.bytesInUse(), 0u);
    }
    EXPECT_EQ(platform::kConventionalHeap.arenaBytes, 640u * 1024);
    EXPECT_EQ(platform::kConventionalHeap.unitBytes, 16u);
    EXPECT_EQ(platform::kNearHeap.arenaBytes, 48156u);
    EXPECT_EQ(platform::kNearHeap.unitBytes, 4u);
}

TEST(Heap, FirstFitInAddressOrderCutFromTheFront) {
    // Units by number: a takes 0, b 1 to 3, c 4, d 5 and 6, e 7, and the free tail starts at 8.
    Heap heap(HeapShape{64 * 16, 16}, &throwExhausted);
    // a b(3 units) c d(2 units) e, then holes where b and d were.
    void* a = heap.allocate(16, 1);
    void* b = heap.allocate(48, 1);
    void* c = heap.allocate(16, 1);
    void* d = heap.allocate(32, 1);
    void* e = heap.allocate(16, 1);
    heap.deallocate(b, 48);
    heap.deallocate(d, 32);
    EXPECT_EQ(heap.freeBlockCount(), 3u);

    // Two units fit d's hole exactly, but b's comes first.
    EXPECT_EQ(allocateAt(heap, 32), 16u);
    // The cut leaves unit 3 as a hole of its own, so the count stays at three: unit 3, d's hole
    // and the tail.
    EXPECT_EQ(heap.freeBlockCount(), 3u);
    // The unit left of b's hole is an exact fit: it leaves the list.
    EXPECT_EQ(allocateAt(heap, 16), 48u);
    EXPECT_EQ(heap.freeBlockCount(), 2u);
    // 17 bytes round up to two units, which fill d's hole at unit 5 exactly, at byte 80.
    EXPECT_EQ(allocateAt(heap, 17), 80u);
    EXPECT_EQ(heap.freeBlockCount(), 1u);
    // Nothing before the tail is free now.
    EXPECT_EQ(allocateAt(heap, 1), 8u * 16);
    EXPECT_EQ(heap.offsetOf(a), 0u);
    EXPECT_EQ(heap.offsetOf(c), 4u * 16);
    EXPECT_EQ(heap.offsetOf(e), 7u * 16);
}

TEST(Heap, ReleasedBlocksMergeWithBothNeighbours) {
    Heap heap(HeapShape{6 * 16, 16}, &throwExhausted);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(heap.allocate(16, 1));
    heap.deallocate(blocks[1], 16);
    heap.deallocate(blocks[3], 16);
    EXPECT_EQ(heap.freeBlockCount(), 3u);  // 1, 3 and the tail
    heap.deallocate(blocks[2], 16);  // joins 1 and 3
    EXPECT_EQ(heap.freeBlockCount(), 2u);
    heap.deallocate(blocks[4], 16);  // joins 1..3 and the tail
    EXPECT_EQ(heap.freeBlockCount(), 1u);
    // Five units fit at unit 1 only if the merges made a single block of units 1 to 5.
    EXPECT_EQ(allocateAt(heap, 5 * 16), 16u);
    heap.deallocate(blocks[0], 16);  // in front of nothing free
    EXPECT_EQ(heap.freeBlockCount(), 1u);
    EXPECT_EQ(heap.bytesInUse(), 5u * 16);
}

TEST(Heap, RunningOutCallsTheHandlerWithItsContext) {
    int context = 0;
    Heap heap(HeapShape{4 * 16, 16}, &throwExhausted, &context);
    void* a = heap.allocate(16, 1);
    allocateAt(heap, 16);
    allocateAt(heap, 16);
    // Units 0 and 3 are now free, with 1 and 2 still taken between them.
    heap.deallocate(a, 16);
    // Two units free, but not side by side.
    try {
        allocateAt(heap, 32);
        FAIL() << "no exhaustion";
    } catch (const Exhausted& e) {
        EXPECT_EQ(e.context, &context);
    }
    // The failed request left the heap as it was: units 1 and 2 in use, 0 and 3 free. The next
    // request can still take the lowest hole.
    EXPECT_EQ(heap.bytesInUse(), 2u * 16);
    EXPECT_EQ(heap.freeBlockCount(), 2u);
    EXPECT_EQ(allocateAt(heap, 16), 0u);
}

// The place a stop reports is the program's call, given with the request,
// whichever way the heap went looking before it found no room.
TEST(Heap, RunningOutReportsThePlaceOfTheRequest) {
    struct Request {
        std::size_t bytes, alignment;
    };
    const struct {
        const char* what;
        HeapShape shape;
        // Fills the heap and hands back the one request that must fail, which the loop below makes
        // itself so that it can pass the token.
        Request (*prepare)(Heap& heap);  // the request that finds no room
    } cases[] = {
        {"a size asked for the first time", HeapShape{4 * 16, 16},
         [](Heap& heap) {
             void* a = heap.allocate(16, 1);
             heap.allocate(16, 1);
             void* c = heap.allocate(16, 1);
             heap.allocate(16, 1);
             // Units 0 and 2 become holes of one unit each, so two units side by side are nowhere
             // to be found.
             heap.deallocate(a, 16);
             heap.deallocate(c, 16);
             return Request{32, 1};
         }},
        {"a size asked for before", HeapShape{4 * 16, 16},
         [](Heap& heap) {
             void* a = heap.allocate(16, 1);
             heap.allocate(16, 1);
             heap.deallocate(a, 16);
             heap.allocate(32, 1);  // past the lowest block, which is too short
             return Request{32, 1};
         }},
        {"more than the whole heap", HeapShape{4 * 16, 16}, [](Heap&) { return Request{5 * 16, 1}; }},
        {"aligned more strictly than the unit", platform::kNearHeap,
         [](Heap& heap) {
             heap.allocate(4, 1);
             void* odd = heap.allocate(4, 1);
             // Takes everything from offset 8 on, so the only room left after the release is the
             // unit at offset 4, which is not a multiple of 8.
             heap.allocate(platform::kNearHeap.arenaBytes - 8, 1);
             heap.deallocate(odd, 4);  // room for 4 bytes, but not at 8
             return Request{4, 8};
         }},
    };
    // Only the address matters: it stands for the place of the call and must reach the handler
    // unchanged.
    const int token = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Heap heap(c.shape, &throwExhausted);
        const Request request = c.prepare(heap);
        try {
            heap.allocate(request.bytes, request.alignment, &token);
            // Unlike FAIL, this does not return from the test, so the remaining cases still run.
            ADD_FAILURE() << "no exhaustion";
        } catch (const Exhausted& e) {
            EXPECT_EQ(e.caller, &token);
        }
    }
}

// A stricter alignment than the unit skips units, which stay free for later.
TEST(Heap, AlignmentSkipsUnitsThatStayFree) {
    Heap heap(platform::kNearHeap, &throwExhausted);
    EXPECT_EQ(allocateAt(heap, 4), 0u);
    // The lowest free offset is 4, so the block moves up to 8 and the unit at 4 becomes a free
    // block beside the tail. The skipped unit does not count as in use: 4 + 8 = 12 bytes.
    EXPECT_EQ(heap.offsetOf(heap.allocate(8, 8)), 8u);
    EXPECT_EQ(heap.freeBlockCount(), 2u);
    EXPECT_EQ(heap.bytesInUse(), 12u);
    EXPECT_EQ(allocateAt(heap, 4), 4u);
    EXPECT_EQ(heap.freeBlockCount(), 1u);
}

TEST(Heap, RandomAllocationsAgainstTheModel) {
    const unsigned seed = testing_support::randomSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    for (const std::size_t unitBytes : {16u, 4u}) {
        SCOPED_TRACE(::testing::Message() << unitBytes << "-byte units");
        const std::size_t units = 300;
        Heap heap(HeapShape{units * unitBytes, unitBytes}, &throwExhausted);
        FreeListWalk model(units);
        struct Block {
            void* p;
            // `at` counts units, as the walk does, while the heap's offsets are in bytes.
            std::size_t bytes, at;
        };
        std::vector<Block> live;
        std::size_t peak = 0;
        for (int step = 0; step < 20000; ++step) {
            if (!live.empty() && random() % 2 == 0) {
                const std::size_t i = random() % live.size();
                heap.deallocate(live[i].p, live[i].bytes);
                model.release(live[i].at, heap.unitsFor(live[i].bytes));
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                // From 0 to one byte short of 24 units, which comes to 1 to 24 units after
                // rounding.
                const std::size_t bytes = random() % (unitBytes * 24);
                const std::optional<std::size_t> at = model.allocate(heap.unitsFor(bytes));
                if (at) {
                    void* p = heap.allocate(bytes, 1);
                    // An assertion that ends the test, since after one difference the two layouts
                    // no longer match and later steps would tell nothing.
                    ASSERT_EQ(heap.offsetOf(p), *at * unitBytes) << "step " << step << ", " << bytes << " bytes";
                    live.push_back(Block{p, bytes, *at});
                } else {
                    ASSERT_THROW(allocateAt(heap, bytes), Exhausted) << "step " << step << ", " << bytes << " bytes";
                }
            }
            // A step makes at most one allocation, so looking once per step misses no peak.
            peak = std::max(peak, model.usedUnits() * unitBytes);
            ASSERT_EQ(heap.bytesInUse(), model.usedUnits() * unitBytes) << "step " << step;
            ASSERT_EQ(heap.freeBlockCount(), model.blocks()) << "step " << step;
        }
        EXPECT_EQ(heap.peakBytesInUse(), peak);
    }
}

// Arenas of many words of block starts, filled with small blocks and holes,
// with pointer alignment in the 4-byte heap: the searches that pass long runs
// of holes too short, and those that skip a unit, against the model.
TEST(Heap, RandomAlignedAllocationsInALargeArena) {
    const unsigned seed = testing_support::randomSeed();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);

    for (const std::size_t unitBytes : {16u, 4u}) {
        SCOPED_TRACE(::testing::Message() << unitBytes << "-byte units");
        const std::size_t units = 4500;  // 71 words of block starts
        Heap heap(HeapShape{units * unitBytes, unitBytes}, &throwExhausted);
        FreeListWalk model(units);
        struct Block {
            void* p;
            std::size_t bytes, alignment, at;
        };
        std::vector<Block> live;
        for (int step = 0; step < 20000; ++step) {
            // Mostly taking, until the arena is full of holes; then more releases.
            if (!live.empty() && random() % 100 < (step < 10000 ? 35u : 55u)) {
                const std::size_t i = random() % live.size();
                heap.deallocate(live[i].p, live[i].bytes);
                model.release(live[i].at, heap.unitsFor(live[i].bytes));
                // The order of the live blocks does not matter, so the last one fills the gap and
                // nothing has to be shifted.
                live[i] = live.back();
                live.pop_back();
            } else {
                // One request in eight ranges up to 60 units; the others take 1 to 4, which leaves
                // many holes too short for the larger ones.
                const std::size_t bytes = random() % 8 == 0 ? random() % (unitBytes * 60) : random() % (unitBytes * 4);
                const std::size_t alignment = random() % 2 == 0 ? 8 : 1;
                // The walk takes alignment in units: 8 bytes are two 4-byte units, but within a
                // 16-byte unit they ask for nothing extra, so only the 4-byte heap has units to
                // skip.
                const std::size_t alignUnits = alignment > unitBytes ? alignment / unitBytes : 1;
                const std::optional<std::size_t> at = model.allocate(heap.unitsFor(bytes), alignUnits);
                if (at) {
                    void* p = heap.allocate(bytes, alignment);
                    ASSERT_EQ(heap.offsetOf(p), *at * unitBytes) << "step " << step << ", " << bytes << " bytes";
                    live.push_back(Block{p, bytes, alignment, *at});
                } else {
                    ASSERT_THROW((void)heap.allocate(bytes, alignment), Exhausted) << "step " << step;
                }
            }
            ASSERT_EQ(heap.bytesInUse(), model.usedUnits() * unitBytes) << "step " << step;
            ASSERT_EQ(heap.freeBlockCount(), model.blocks()) << "step " << step;
        }
    }
}

}  // namespace
