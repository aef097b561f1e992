// The tree procedures and the single window services, each on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "bench_support.hpp"
#include "platform/display.hpp"
#include "screen/tree_picture.hpp"
#include "screen/window_services.hpp"
#include "support/fake_console.hpp"
#include "support/installed_heap.hpp"
#include "support/trees.hpp"
#include "tree/balanced_tree.hpp"
#include "tree/plain_tree.hpp"

namespace {

void compareKeys(benchmark::State& state) {
    // Equal (the whole key read), different at the first character, and a
    // prefix (the NUL decides).
    static const tree::Key<6> a = tree::typedKey<6>("kettle");
    static const tree::Key<6> cases[] = {tree::typedKey<6>("kettle"), tree::typedKey<6>("apple"),
                                         tree::typedKey<6>("kett")};
    const tree::Key<6>& b = cases[state.range(0)];
    for (auto _ : state) {
        const std::uint8_t* x = a.data();
        const std::uint8_t* y = b.data();
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(tree::compareKeys(x, 6, y, 6));
    }
}
BENCHMARK(compareKeys)->ArgName("equal|first|prefix")->DenseRange(0, 2);

// A tree of n random keys built up one insert at a time.
void insertKey(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    testing_support::InstalledHeap heap(platform::kConventionalHeap);
    const auto keys = bench::typedKeys<6>(n, 1);
    tree::Node<6>* root = nullptr;
    for (auto _ : state) {
        for (const auto& key : keys) tree::insertKey(root, key);
        state.PauseTiming();
        testing_support::releaseTree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(insertKey)->Arg(100)->Arg(1000)->Arg(10000);

// Every key of a random tree of n deleted, in another random order.
void deleteKey(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    testing_support::InstalledHeap heap(platform::kConventionalHeap);
    const auto keys = bench::typedKeys<6>(n, 1);
    auto order = keys;
    std::shuffle(order.begin(), order.end(), std::mt19937(2));
    tree::Node<6>* root = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& key : keys) tree::insertKey(root, key);
        state.ResumeTiming();
        for (const auto& key : order) tree::deleteKey(root, key);
    }
    if (root != nullptr) state.SkipWithError("keys left after deleting them all");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(deleteKey)->Arg(100)->Arg(1000)->Arg(10000);

// baltree's own heap; ascending keys rotate at almost every insert.
void insertBalanced(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool ascending = state.range(1) != 0;
    testing_support::InstalledHeap heap(platform::kNearHeap);
    auto keys = bench::typedKeys<6>(n, 1);
    if (ascending)
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return tree::compareKeys(a, b) < 0; });
    tree::BalancedNode<6>* root = nullptr;
    for (auto _ : state) {
        bool grown = false;
        for (const auto& key : keys) tree::insertBalanced(root, grown, key);
        state.PauseTiming();
        testing_support::releaseTree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(insertBalanced)->ArgNames({"n", "ascending"})->ArgsProduct({{100, 1000}, {0, 1}});

// The window services on a screen that holds the start window and a prompt,
// with treebuild's heap and record size.
struct Desk {
    testing_support::InstalledHeap heap{platform::kConventionalHeap};
    platform::Display display;
    testing_support::FakeConsole console;  // asked for no key
    screen::WindowServices services{display, console, heap.heap(), 80};
};

constexpr int kBatch = 64;
constexpr std::uint8_t kKey[6] = {'k', 'e', 't', 't', 'l', 'e'};

// A node box opened; the batch is closed untimed.
void openWindow(benchmark::State& state) {
    Desk desk;
    screen::Window boxes[kBatch];
    for (auto _ : state) {
        for (auto& box : boxes) box = desk.services.openWindow(screen::nodeWindowDef);
        state.PauseTiming();
        for (int i = kBatch - 1; i >= 0; --i) desk.services.closeWindow(boxes[i]);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(openWindow);

// A node box moved between two places of a tree picture, as drawTree moves
// each box from where it opened.
void changeWindow(benchmark::State& state) {
    Desk desk;
    const screen::Window box = desk.services.openWindow(screen::nodeWindowDef);
    desk.services.writeAt(1, 1, kKey, 6);
    for (auto _ : state) {
        desk.services.changeWindow(box, 37, 0, 44, 2);
        desk.services.changeWindow(box, 17, 4, 24, 6);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(changeWindow);

// The top window closed, a batch at a time; the batch is opened untimed.
void closeWindow(benchmark::State& state) {
    Desk desk;
    screen::Window boxes[kBatch];
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& box : boxes) box = desk.services.openWindow(screen::nodeWindowDef);
        state.ResumeTiming();
        for (int i = kBatch - 1; i >= 0; --i) desk.services.closeWindow(boxes[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(closeWindow);

}  // namespace
