// A program cycle's full redraw against the bare cost of its cells, a whole
// cycle with the terminal back end, and the bytes that back end sends. The
// programs run their own cycles on lines typed into a console.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "platform/terminal_output.hpp"
#include "programs/program_host.hpp"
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
        afterPrompt = services.screen().cells();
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
        services.screen();
    }

    // The same cells written straight into a plain screen.
    void drawBare(bare::Canvas& canvas) const {
        bare::placeInputBox<P>(canvas);
        bare::drawTree(canvas, program.root);
    }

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

// A cycle that inserts a key, or every other one deletes it again, and the
// terminal brought up to date. treebuild has no command that deletes: its key
// is taken out of the tree before each cycle, a search's worth of the time.
template <programs::Program P>
void fullCycle(benchmark::State& state, std::size_t nodes) {
    Scene<P> scene(nodes);
    platform::TerminalRenderer renderer;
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
