// A program cycle's full redraw against the bare cost of its cells, a whole
// cycle with the terminal back end, and the bytes that back end sends.
#include <benchmark/benchmark.h>

#include <string>

#include "bare_picture.hpp"
#include "bench_support.hpp"
#include "platform/terminal_output.hpp"
#include "programs/backdrop.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"
#include "screen/tree_picture.hpp"
#include "tree/plain_tree.hpp"

namespace {

// treebuild draws its new picture over the old one; treeedit (and baltree)
// draw on a fresh backdrop.
template <class Program>
constexpr bool kOnBackdrop = !std::is_same_v<Program, programs::TreeBuild>;

// While it redraws, treebuild holds two pictures; of 4,000 nodes they take
// about 1,000 KiB, more than its 640 KiB. That one size runs on the largest
// heap of the same 16-byte units: 65,535 of them, 1 MiB less 16 bytes.
inline constexpr platform::HeapShape kLargeHeap{65535 * 16, 16};

template <class Program>
platform::HeapShape heapFor(std::size_t nodes) {
    return kOnBackdrop<Program> || nodes <= 2000 ? Program::profile.heap : kLargeHeap;
}

// The program's screen after its prompt, with a tree of `nodes` random keys
// drawn once.
template <class Program>
struct Scene {
    static constexpr std::size_t L = Program::KeyLength;

    explicit Scene(std::size_t nodes, unsigned seed = 1)
        : heap(heapFor<Program>(nodes)),
          services(display, console, heap.heap(), Program::profile.windowRecordBytes),
          keys(bench::typedKeys<L>(nodes + 1, seed)) {
        Program{}.start(services);
        afterPrompt = services.screen().cells();
        extra = keys.back();
        keys.pop_back();
        for (const auto& key : keys) tree::insertKey(root, key);
        redraw();
    }

    // What a cycle does but wait for keys: its input window opened and a
    // line typed into it, as readString echoes it, and once the line is
    // applied to the tree, the redraw.
    void redraw() {
        const screen::Window input = services.openWindow(Program::inputWindowDef);
        static constexpr std::uint8_t typed[] = {'+', 'a', 'b', '\r', '\n'};
        services.writeString(typed, sizeof typed);
        if constexpr (kOnBackdrop<Program>) {
            programs::showOnBackdrop(services, input, root);
        } else {
            screen::drawTree(services, root);
            services.closeWindowsUnder(input);
        }
        services.screen();
    }

    // The same cells written straight into a plain screen.
    void drawBare(bare::Canvas& canvas) const {
        const screen::WindowDef& def = Program::inputWindowDef;
        if constexpr (kOnBackdrop<Program>) bare::placeBox(canvas, def, 0, 0, 80, 24, nullptr, 0);
        else bare::placeBox(canvas, def, def.col1, def.row1, def.col2, def.row2, nullptr, 0);
        bare::drawTree(canvas, root);
    }

    bench::InstalledHeap heap;
    platform::Display display;
    bench::QuietConsole console;
    screen::WindowServices services;
    std::vector<tree::Key<L>> keys;
    tree::Key<L> extra{};  // a key not in the tree
    tree::Node<L>* root = nullptr;
    std::vector<platform::Cell> afterPrompt;
};

template <class Program>
void redraw(benchmark::State& state, std::size_t nodes) {
    Scene<Program> scene(nodes);
    for (auto _ : state) scene.redraw();
    state.counters["windows"] = static_cast<double>(scene.services.openWindowCount());
    state.counters["heap_KiB"] = static_cast<double>(scene.heap.heap().bytesInUse()) / 1024;
    state.counters["peak_KiB"] = static_cast<double>(scene.heap.heap().peakBytesInUse()) / 1024;
}

template <class Program>
void bareCells(benchmark::State& state, std::size_t nodes) {
    Scene<Program> scene(nodes);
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

// One key inserted (and, every other cycle, deleted again), the redraw, and
// the terminal brought up to date.
template <class Program>
void fullCycle(benchmark::State& state, std::size_t nodes) {
    Scene<Program> scene(nodes);
    platform::TerminalRenderer renderer;
    std::string out;
    renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
    bool present = false;
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (present) tree::deleteKey(scene.root, scene.extra);
        else tree::insertKey(scene.root, scene.extra);
        present = !present;
        scene.redraw();
        out.clear();
        renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
        bytes += out.size();
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// A session's typical cycles: keys 21 to 40 going into a growing tree, each
// redrawn and rendered, over eight sessions of their own keys; bytes sent per
// cell that changed.
template <class Program>
void terminalBytes(benchmark::State& state) {
    std::size_t bytes = 0;
    std::size_t changed = 0;
    std::size_t cycles = 0;
    for (auto _ : state) {
        for (unsigned seed = 1; seed <= 8; ++seed) {
            Scene<Program> scene(0);
            const auto keys = bench::typedKeys<Program::KeyLength>(40, seed);
            platform::TerminalRenderer renderer;
            std::string out;
            renderer.render(scene.display, platform::kColumns, platform::kStandardRows, out);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::vector<platform::Cell> before = scene.display.cells();
                tree::insertKey(scene.root, keys[i]);
                scene.redraw();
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

template <class Program>
void renderFull(benchmark::State& state, bool lineDrawing) {
    Scene<Program> scene(1000);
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

template <class Program>
void renderChange(benchmark::State& state, bool lineDrawing) {
    // The screens after keys 21 to 40 of a session, shown in turn.
    Scene<Program> scene(0);
    const auto keys = bench::typedKeys<Program::KeyLength>(40, 1);
    std::vector<platform::Display> screens;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        tree::insertKey(scene.root, keys[i]);
        scene.redraw();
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

template <class Program>
void registerStyle(const std::string& style) {
    for (std::size_t nodes : {10, 100, 1000, 4000}) {
        benchmark::RegisterBenchmark(bench::benchmarkName("redraw", style, nodes).c_str(), redraw<Program>, nodes)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::benchmarkName("bare", style, nodes).c_str(), bareCells<Program>, nodes)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark(bench::benchmarkName("cycle", style, 1000).c_str(), fullCycle<Program>, std::size_t{1000})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(bench::benchmarkName("terminal_bytes", style).c_str(), terminalBytes<Program>)
        ->Unit(benchmark::kMicrosecond);
    for (bool lineDrawing : {false, true}) {
        const std::string charset = lineDrawing ? "_ascii" : "";
        benchmark::RegisterBenchmark(bench::benchmarkName(("render_full" + charset).c_str(), style).c_str(),
                                     renderFull<Program>, lineDrawing)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(bench::benchmarkName(("render_change" + charset).c_str(), style).c_str(),
                                     renderChange<Program>, lineDrawing)
            ->Unit(benchmark::kMicrosecond);
    }
}

const bool registered = [] {
    registerStyle<programs::TreeBuild>("treebuild");
    registerStyle<programs::TreeEdit>("treeedit");
    return true;
}();

}  // namespace
