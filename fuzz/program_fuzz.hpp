#pragma once
// Runs one program's loop in-process on the fuzz bytes as its keyboard, and
// after every cycle holds the tree, the window stack, the heap and the
// composed screen against what they must be.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <type_traits>
#include <vector>

#include "platform/console.hpp"
#include "platform/display.hpp"
#include "platform/heap.hpp"
#include "platform/key_decoder.hpp"
#include "platform/narration.hpp"
#include "programs/program.hpp"
#include "screen/tree_picture.hpp"
#include "screen/window_services.hpp"
#include "support/bare_picture.hpp"
#include "support/installed_heap.hpp"
#include "support/trees.hpp"
#include "tree/key.hpp"

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// The keys ran out: one of the two legal stops; the other is the heap's.
struct InputEnd {};

// Keys as the run-time decodes them from a pipe: a break or suspend byte is
// no stop there, and the end of the bytes ends the run.
class FuzzConsole final : public platform::Console {
public:
    FuzzConsole(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    platform::KeyPress readKey() override {
        while (position_ < size_) {
            const auto key = decoder_.feed(data_[position_++]);
            if (!key || key->kind == platform::KeyKind::Break || key->kind == platform::KeyKind::Suspend) continue;
            return *key;
        }
        decoder_.timeout();
        throw InputEnd{};
    }
    [[noreturn]] void invalidWindow() override { fail("a window service was handed a closed window"); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    platform::KeyDecoder decoder_;
};

template <std::size_t L>
struct KeyLess {
    bool operator()(const tree::Key<L>& a, const tree::Key<L>& b) const { return tree::compareKeys(a, b) < 0; }
};

// What the tree must hold: the first key of each order class inserted, with
// all its bytes.
template <std::size_t L>
using Model = std::set<tree::Key<L>, KeyLess<L>>;

template <class NodeT>
void checkTree(const NodeT* root, const Model<NodeT::keyLength>& model) {
    std::vector<const NodeT*> nodes;
    testing_support::collectInOrder(root, nodes);
    require(nodes.size() == model.size(), "the tree holds another number of keys than were put in");
    auto expected = model.begin();
    for (const NodeT* node : nodes) {
        require(node->key == *expected++, "the tree's keys in order differ from the keys put in");
    }
}

// The heap must hold exactly the nodes and the open windows, each record
// and each cell array rounded up to whole units: every window of a picture
// has been written to, so each has its cells. A record's size is read off the
// heap once the prompt is in the start window.
class HeapAccount {
public:
    HeapAccount(const platform::Heap& heap, std::size_t unitBytes, int rows)
        : heap_(heap),
          unitBytes_(unitBytes),
          startUnits_(heap.bytesInUse() / unitBytes),
          recordUnits_(startUnits_ - cellUnits(0, 0, platform::kColumns - 1, rows - 1)) {}

    void reset() { units_ = startUnits_; }
    void window(const bare::Box& b) { units_ += recordUnits_ + cellUnits(b.c1, b.r1, b.c2, b.r2); }
    void nodes(std::size_t count, std::size_t nodeBytes) { units_ += count * heap_.unitsFor(nodeBytes); }
    void check() const {
        if (heap_.bytesInUse() == units_ * unitBytes_) return;
        std::fprintf(stderr, "heap: %zu bytes in use, %zu expected\n", heap_.bytesInUse(), units_ * unitBytes_);
        fail("the heap holds more or less than the tree and the open windows");
    }

private:
    std::size_t cellUnits(int c1, int r1, int c2, int r2) const {
        const auto cells = static_cast<std::size_t>(c2 - c1 + 1) * static_cast<std::size_t>(r2 - r1 + 1);
        return heap_.unitsFor(cells * sizeof(platform::Cell));
    }

    const platform::Heap& heap_;
    std::size_t unitBytes_;
    std::size_t startUnits_;
    std::size_t recordUnits_;
    std::size_t units_ = 0;
};

inline void checkCursor(const platform::Display& display) {
    require(display.cursor.column >= 0 && display.cursor.column < display.columns() && display.cursor.row >= 0 &&
                display.cursor.row < display.rows(),
            "the hardware cursor is off the screen");
}

inline void checkScreen(const platform::Display& display, const bare::Canvas& expected) {
    for (int row = 0; row < display.rows(); ++row)
        for (int column = 0; column < display.columns(); ++column) {
            const platform::Cell& got = display.at(column, row);
            const platform::Cell& want = expected.cells[static_cast<std::size_t>(row) * platform::kColumns + column];
            if (got == want) continue;
            std::fprintf(stderr, "cell %d,%d: code %d attr %02X, expected code %d attr %02X\n", column, row, got.code,
                         got.attr, want.code, want.attr);
            fail("the composed screen differs from the picture of the tree");
        }
}

// --explain's words: one line for every line read, never an empty one.
struct WordCount final : platform::Narration {
    std::size_t lines = 0;
    void say(std::string_view line) override {
        require(!line.empty(), "a line read had no words");
        ++lines;
    }
};

// One run of `P` on the bytes. `apply` brings the model up to date with the
// line a cycle read; `extra` checks what only this program's tree must
// satisfy.
template <programs::Program P, class Apply, class Extra>
void run(const std::uint8_t* data, std::size_t size, int rows, Apply apply, Extra extra) {
    using NodeT = std::remove_pointer_t<decltype(P::root)>;
    constexpr std::size_t L = NodeT::keyLength;
    testing_support::InstalledHeap heap(P::profile.heap);
    bool heapFull = false;
    {
        platform::Display display(rows);
        FuzzConsole console(data, size);
        screen::WindowServices services(display, console, heap.heap(), P::profile.windowRecordBytes);
        P program;
        WordCount words;
        program.narration = &words;
        std::size_t cycles = 0;
        Model<L> model;
        try {
            program.start(services);
            HeapAccount account(heap.heap(), P::profile.heap.unitBytes, rows);
            const std::vector<platform::Cell> afterPrompt = services.compose().cells();
            while (program.cycle(services)) {
                require(words.lines == ++cycles, "a line read had not one line of words");
                apply(program, model);
                checkTree(program.root, model);
                extra(program.root);

                const platform::Display& shown = services.compose();
                checkCursor(shown);
                bare::Canvas expected(rows);
                expected.cells = afterPrompt;
                account.reset();
                account.window(bare::placeInputBox<P>(expected));
                bare::drawTree(expected, program.root, [&account](const bare::Box& b) { account.window(b); });
                account.nodes(model.size(), NodeT::recordBytes);
                account.check();
                checkScreen(shown, expected);
            }
            require(words.lines == cycles + 1, "the end line had not one line of words");
        } catch (const InputEnd&) {
        } catch (const testing_support::HeapExhausted&) {
            heapFull = true;
        }
        // Every stop shows the last picture.
        checkCursor(services.compose());
        testing_support::releaseTree(program.root);
    }
    // A run that ends with its blocks handed back leaves the heap as it began;
    // only a request that failed may leave a block it took first.
    if (!heapFull) {
        require(heap.bytesInUse() == 0, "blocks are left on the heap after everything was handed back");
        require(heap.heap().freeBlockCount() == 1, "the free blocks did not merge back into one");
    }
}

}  // namespace fuzz
