// A program cycle's full redraw against the bare cost of its cells and the
// least work that yields its screen, a whole cycle with the terminal back
// end, and the bytes that back end sends. The programs run their own cycles
// on lines typed into a console.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "platform/terminal_output.hpp"
#include "programs/program.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "support/bare_picture.hpp"
#include "support/fake_console.hpp"
#include "support/installed_heap.hpp"
#include "support/trees.hpp"
#include "tree/plain_tree.hpp"

namespace {

using programs::TreeBuild;
using programs::TreeEdit;

// How a program is told to insert a key, and where it can, to delete one.
template <class P>
struct Commands;

template <>
struct Commands<TreeBuild> {
    static constexpr bool deletes = false;
    static std::string insert(const std::string& key) { return key; }
};

template <>
struct Commands<TreeEdit> {
    static constexpr bool deletes = true;
    static std::string insert(const std::string& key) { return "+" + key; }
    static std::string remove(const std::string& key) { return "-" + key; }
};

// The least work that yields the composed screen: one walk of the tree that
// writes each visible box's cells once; of the boxes refused their move into
// the top-left corner, only the last one drawn, which is all that shows
// there. The input box lies under the tree, as the cycle leaves it.
namespace limit {

using platform::Cell;
constexpr int kRows = platform::kStandardRows;

template <std::size_t L>
struct NodePainter {
    static constexpr const screen::WindowDef& def = screen::nodeWindowDef;
    static constexpr platform::Attribute frame = platform::makeAttribute(def.frameInkColour, def.framePaperColour);
    static constexpr platform::Attribute ink = platform::makeAttribute(def.inkColour, def.paperColour);
    static constexpr std::size_t width = L + 2;
    // A whole box's top and bottom rows, copied as they are.
    static constexpr std::array<std::array<Cell, width>, 2> edges = [] {
        const auto& g = def.frameGlyphs;
        std::array<std::array<Cell, width>, 2> rows{};
        for (std::size_t x = 0; x < width; ++x) rows[0][x] = rows[1][x] = Cell{g[1], frame};
        rows[0][0].code = g[0];
        rows[0][width - 1].code = g[2];
        rows[1][0].code = g[5];
        rows[1][width - 1].code = g[7];
        return rows;
    }();

    static void paint(bare::Canvas& canvas, int c1, int r1, const std::uint8_t* key) {
        if (c1 + static_cast<int>(width) <= platform::kColumns) {
            Cell* middle = &canvas.at(c1, r1 + 1);
            std::memcpy(&canvas.at(c1, r1), edges[0].data(), sizeof edges[0]);
            std::memcpy(&canvas.at(c1, r1 + 2), edges[1].data(), sizeof edges[1]);
            middle[0] = Cell{def.frameGlyphs[3], frame};
            for (std::size_t i = 0; i < L; ++i) middle[1 + i] = Cell{key[i], ink};
            middle[width - 1] = Cell{def.frameGlyphs[4], frame};
            return;
        }
        // Cut by the screen's right edge; rare enough to go the long way.
        bare::paintBox(canvas, c1, r1, platform::kColumns - 1, r1 + 2, def, key, L);
    }
};

template <class NodeT>
struct Walk {
    static constexpr std::size_t L = NodeT::keyLength;
    bare::Canvas& canvas;
    const NodeT* corner = nullptr;

    void visit(const NodeT* p, int centre, int span, int depth) {
        for (; p != nullptr; p = p->right) {
            const int row = 4 * depth;
            if (row + 2 > kRows - 1) corner = p;
            else NodePainter<L>::paint(canvas, std::max(centre - 3, 0), row, p->key.data());
            const int half = span / 2;
            visit(p->left, centre - half, half, depth + 1);
            centre += half;
            span = half;
            ++depth;
        }
    }
};

template <programs::Program P, class NodeT>
void draw(bare::Canvas& canvas, const NodeT* root) {
    bare::placeInputBox<P>(canvas);
    Walk<NodeT> walk{canvas};
    walk.visit(root, 40, 40, 0);
    if (walk.corner == nullptr) return;
    const screen::WindowDef& def = screen::nodeWindowDef;
    bare::paintBox(canvas, def.col1, def.row1, def.col2, def.row2, def, walk.corner->key.data(), NodeT::keyLength);
}

}  // namespace limit

// While it redraws, treebuild holds two pictures; of 4,000 nodes they take
// about 1,000 KiB, more than its 640 KiB. That one size runs on the largest
// heap of the same 16-byte units: 65,535 of them, 1 MiB less 16 bytes.
inline constexpr platform::HeapShape kLargeHeap{65535 * 16, 16};

template <programs::Program P>
platform::HeapShape heapFor(std::size_t nodes) {
    return P::drawsOnBackdrop || nodes <= 2000 ? P::profile.heap : kLargeHeap;
}

// The program after its prompt and `nodes` lines of random keys.
template <programs::Program P>
struct Scene {
    static constexpr std::size_t L = P::KeyLength;

    explicit Scene(std::size_t nodes, unsigned seed = 1)
        : heap(heapFor<P>(nodes)),
          services(display, console, heap.heap(), P::profile.windowRecordBytes),
          keys(bench::typedTexts<L>(nodes + 1, seed)) {
        program.start(services);
        afterPrompt = services.compose().cells();
        extra = keys.back();
        keys.pop_back();
        // Grown as a session grows it, a key and a redraw a cycle, so that
        // the heap's free blocks lie as they do after so many lines.
        for (const auto& key : keys) cycle(Commands<P>::insert(key));
    }

    // A line whose key is already in the tree: the root's, found at once.
    std::string unchanging() const { return Commands<P>::insert(keys.front()); }

    // The program's cycle on `line`, and the screen composed, as the run-time
    // composes it before it waits for the next key.
    void cycle(const std::string& line) {
        console.keys.clear();
        console.next = 0;
        console.typeLine(line);
        if (!program.cycle(services)) {
            std::fprintf(stderr, "tree_bench: the line '%s' ended the run\n", line.c_str());
            std::abort();
        }
        services.compose();
    }

    // The same cells written straight into a plain screen.
    void drawBare(bare::Canvas& canvas) const {
        bare::placeInputBox<P>(canvas);
        bare::drawTree(canvas, program.root);
    }

    // The least work that yields the same screen.
    void drawLimit(bare::Canvas& canvas) const { limit::draw<P>(canvas, program.root); }

    testing_support::InstalledHeap heap;
    platform::Display display;
    testing_support::FakeConsole console;
    screen::WindowServices services;
    P program;
    std::vector<std::string> keys;
    std::string extra;  // a key not in the tree
    std::vector<platform::Cell> afterPrompt;
};

template <programs::Program P>
void redraw(benchmark::State& state, std::size_t nodes) {
    Scene<P> scene(nodes);
    const std::string line = scene.unchanging();
    for (auto _ : state) scene.cycle(line);
    state.counters["windows"] = static_cast<double>(scene.services.openWindowCount());
    state.counters["heap_KiB"] = static_cast<double>(scene.heap.heap().bytesInUse()) / 1024;
    state.counters["peak_KiB"] = static_cast<double>(scene.heap.heap().peakBytesInUse()) / 1024;
}

template <programs::Program P>
void bareCells(benchmark::State& state, std::size_t nodes) {
    Scene<P> scene(nodes);
    bare::Canvas canvas;
    canvas.cells = scene.afterPrompt;
    scene.drawBare(canvas);
    // Only a baseline that yields the very screen the redraw yields is one.
    if (canvas.cells != scene.display.cells()) {
        state.SkipWithError("the bare picture differs from the composed screen");
        return;
    }
    for (auto _ : state) {
        scene.drawBare(canvas);
        benchmark::DoNotOptimize(canvas.cells.data());
        benchmark::ClobberMemory();
    }
}

template <programs::Program P>
void limitCells(benchmark::State& state, std::size_t nodes) {
    Scene<P> scene(nodes);
    bare::Canvas canvas;
    canvas.cells = scene.afterPrompt;
    scene.drawLimit(canvas);
    // A limit below what yields the program's screen would be no limit.
    if (canvas.cells != scene.display.cells()) {
        state.SkipWithError("the least-work picture differs from the composed screen");
        return;
    }
    for (auto _ : state) {
        scene.drawLimit(canvas);
        benchmark::DoNotOptimize(canvas.cells.data());
        benchmark::ClobberMemory();
    }
}

// A cycle that inserts a key, or every other one deletes it again, and the
// terminal brought up to date. treebuild has no command that deletes: its key
// is taken out of the tree before each cycle, a search's worth of the time.
template <programs::Program P>
void fullCycle(benchmark::State& state, std::size_t nodes) {
    Scene<P> scene(nodes);
    platform::TerminalRenderer renderer;
    renderer.setPlainControls(true);  // LF and CR go as they are: the terminal is in raw mode
    std::string out;
    renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
    const std::string insert = Commands<P>::insert(scene.extra);
    const std::string remove = [&] {
        if constexpr (Commands<P>::deletes) return Commands<P>::remove(scene.extra);
        else return std::string();
    }();
    const tree::Key<P::KeyLength> extraKey = testing_support::keyOf<P::KeyLength>(scene.extra);
    bool present = false;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if constexpr (Commands<P>::deletes) {
            scene.cycle(present ? remove : insert);
            present = !present;
        } else {
            tree::deleteKey(scene.program.root, extraKey);
            scene.cycle(insert);
        }
        out.clear();
        renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
        bytes += out.size();
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// A session's typical cycles: keys 21 to 40 going into a growing tree, each
// rendered, over eight sessions of their own keys; bytes sent per cell that
// changed.
template <programs::Program P>
void terminalBytes(benchmark::State& state) {
    std::size_t bytes = 0;
    std::size_t changed = 0;
    std::size_t cycles = 0;
    for (auto _ : state) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            Scene<P> scene(0);
            const auto keys = bench::typedTexts<P::KeyLength>(40, seed);
            platform::TerminalRenderer renderer;
            renderer.setPlainControls(true);
            std::string out;
            renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::vector<platform::Cell> before = scene.display.cells();
                scene.cycle(Commands<P>::insert(keys[i]));
                out.clear();
                renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
                if (i < 20) continue;
                ++cycles;
                bytes += out.size();
                for (std::size_t c = 0; c < before.size(); ++c) changed += before[c] != scene.display.cells()[c];
            }
        }
    }
    state.counters["bytes_per_cell"] = static_cast<double>(bytes) / static_cast<double>(changed);
    state.counters["bytes_per_cycle"] = static_cast<double>(bytes) / static_cast<double>(cycles);
    state.counters["cells_per_cycle"] = static_cast<double>(changed) / static_cast<double>(cycles);
}

// The terminal back end alone: a 1,000-node screen painted afresh, and the
// twenty screens of keys 21 to 40 (as for the bytes above) each after the
// one before.
// UTF-8, or a charset whose frames come from the line drawing set.
const platform::Charset& charsetFor(bool lineDrawing) {
    static const platform::Charset ascii("ANSI_X3.4-1968");
    return lineDrawing ? ascii : platform::Charset::utf8();
}

template <programs::Program P>
void renderFull(benchmark::State& state, bool lineDrawing) {
    Scene<P> scene(1000);
    platform::TerminalRenderer renderer(charsetFor(lineDrawing));
    renderer.setPlainControls(true);
    std::string out;
    for (auto _ : state) {
        renderer.invalidate();
        out.clear();
        renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

template <programs::Program P>
void renderChange(benchmark::State& state, bool lineDrawing) {
    // The screens after keys 21 to 40 of a session, shown in turn.
    Scene<P> scene(0);
    const auto keys = bench::typedTexts<P::KeyLength>(40, 1);
    std::vector<platform::Display> screens;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        scene.cycle(Commands<P>::insert(keys[i]));
        if (i >= 20) screens.push_back(scene.display);
    }
    platform::TerminalRenderer renderer(charsetFor(lineDrawing));
    renderer.setPlainControls(true);
    std::string out;
    renderer.render(screens.back(), platform::kColumns, platform::kStandardRows, out);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const platform::Display& d : screens) {
            out.clear();
            renderer.render(d, platform::kColumns, platform::kStandardRows, out);
            bytes += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

template <programs::Program P>
void registerStyle(const std::string& style) {
    for (std::size_t nodes : {10, 100, 1000, 4000}) {
        benchmark::RegisterBenchmark(bench::benchmarkName("redraw", style, nodes).c_str(), redraw<P>, nodes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::benchmarkName("bare", style, nodes).c_str(), bareCells<P>, nodes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::benchmarkName("limit", style, nodes).c_str(), limitCells<P>, nodes)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(bench::benchmarkName("cycle", style, 1000).c_str(), fullCycle<P>, std::size_t{1000})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(bench::benchmarkName("terminal_bytes", style).c_str(), terminalBytes<P>)
        ->Unit(benchmark::kMicrosecond);
    for (bool lineDrawing : {false, true}) {
        const std::string charset = lineDrawing ? "_ascii" : "";
        benchmark::RegisterBenchmark(bench::benchmarkName(("render_full" + charset).c_str(), style).c_str(),
                                     renderFull<P>, lineDrawing)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::benchmarkName(("render_change" + charset).c_str(), style).c_str(),
                                     renderChange<P>, lineDrawing)
            ->Unit(benchmark::kMicrosecond);
    }
}

const bool registered = [] {
    registerStyle<TreeBuild>("treebuild");
    registerStyle<TreeEdit>("treeedit");
    return true;
}();

}  // namespace
