// Runs the benchmarks (five repetitions unless told otherwise) and closes
// with the figures that matter: redraw against bare cells and against the
// least work, a whole 1,000-node cycle, and the terminal's bytes per changed
// cell.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.hpp"

namespace {

// Google Benchmark hands each batch of results to Collector, which still prints them through its
// ConsoleReporter base and files one Figure under each benchmark's name. Once the runs are over,
// summary looks those figures up by the names bench::benchmarkName builds, so registration,
// collection and lookup have to spell a name alike. A benchmark that was filtered out or failed
// leaves no figure, and the rows that need it are left out.
struct Figure {
    double nanoseconds = 0;
    std::map<std::string, double> counters;
};

// Keeps the median of each benchmark, or its only run.
class Collector final : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Figure> figures;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // Repeated benchmarks also report a mean, a deviation and perhaps their single runs.
            // Those must not pass, since all of them share one name and the last one stored would
            // win.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!median && !single) continue;
            // The key is built from function name and arguments alone, so that no suffix such as
            // "_median" gets in and a lookup works for one run or for five.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            Figure& f = figures[name];
            // The adjusted time is in the run's own unit, and the multiplier is that unit's count
            // per second: 2.5 us gives 2.5 / 1e6 * 1e9 = 2500 ns.
            f.nanoseconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            for (const auto& [key, counter] : run.counters) f.counters[key] = counter.value;
        }
    }

    // Null when nothing was collected under the name. The pointer leads into the map, so it holds
    // only while the collector lives.
    const Figure* find(const std::string& name) const {
        const auto it = figures.find(name);
        return it == figures.end() ? nullptr : &it->second;
    }
};


void summary(const Collector& c) {
    std::printf("\nFull redraw (a cycle on a key already there: its box, the line, drawTree, closing what it\n"
                "covers, compose) on a tree grown a key a cycle, against the bare cells (every box painted,\n"
                "the corner's too) and against the limit (one walk, each visible box's cells written once,\n"
                "of the corner's boxes only the last drawn), all three the same screen, medians:\n");
    std::printf("%-10s %6s %12s %10s %10s %8s %8s\n", "style", "nodes", "redraw us", "bare us", "limit us",
                "/bare", "/limit");
    for (const char* style : {"treebuild", "treeedit"}) {
        for (int nodes : {10, 100, 1000, 4000}) {
            const Figure* redraw = c.find(bench::benchmarkName("redraw", style, nodes));
            const Figure* bare = c.find(bench::benchmarkName("bare", style, nodes));
            const Figure* limit = c.find(bench::benchmarkName("limit", style, nodes));
            if (redraw == nullptr || bare == nullptr || limit == nullptr) continue;
            std::printf("%-10s %6d %12.2f %10.2f %10.3f %8.2f %8.1f\n", style, nodes, redraw->nanoseconds / 1e3,
                        bare->nanoseconds / 1e3, limit->nanoseconds / 1e3, redraw->nanoseconds / bare->nanoseconds,
                        redraw->nanoseconds / limit->nanoseconds);
        }
    }
    // The rows as the table in docs/performance.md has them.
    for (const char* style : {"treebuild", "treeedit"}) {
        std::string row = std::string("full redraw / the limit, ") + style + " 10/100/1,000/4,000 nodes:";
        // One missing size drops the whole row, because a gap would move the later ratios under
        // the wrong node count.
        bool all = true;
        for (int nodes : {10, 100, 1000, 4000}) {
            const Figure* redraw = c.find(bench::benchmarkName("redraw", style, nodes));
            const Figure* limit = c.find(bench::benchmarkName("limit", style, nodes));
            if (redraw == nullptr || limit == nullptr) {
                all = false;
                break;
            }
            char figure[32];
            const double ratio = redraw->nanoseconds / limit->nanoseconds;
            // Ratios below 10 keep one decimal, larger ones none: 3.27 becomes "3.3" and 12.6
            // becomes "13". The choice precedes the rounding, so 9.96 prints as "10.0".
            std::snprintf(figure, sizeof figure, ratio < 10 ? "%s%.1f" : "%s%.0f", nodes == 10 ? " " : " / ", ratio);
            row += figure;
        }
        if (all) std::printf("%s\n", row.c_str());
    }
    std::printf("\nWhole cycle of a 1,000-node tree (insert or delete, redraw, terminal render):\n");
    for (const char* style : {"treebuild", "treeedit"}) {
        if (const Figure* f = c.find(bench::benchmarkName("cycle", style, 1000)))
            std::printf("%-10s %8.1f us  %s (goal < 100 us)\n", style, f->nanoseconds / 1e3,
                        f->nanoseconds < 1e5 ? "met" : "MISSED");
    }
    std::printf("\nTerminal bytes per changed cell (keys 21-40 into a growing tree, 8 sessions):\n");
    for (const char* style : {"treebuild", "treeedit"}) {
        // Registered without a node count, so the name ends at the style.
        const Figure* f = c.find(bench::benchmarkName("terminal_bytes", style));
        if (f == nullptr) continue;
        auto counter = [f](const char* name) { return f->counters.count(name) ? f->counters.at(name) : 0.0; };
        const double perCell = counter("bytes_per_cell");
        // The goal is set for treebuild; treeedit's narrower boxes are more
        // frame than key, and each frame glyph is three bytes of UTF-8.
        const bool goal = std::strcmp(style, "treebuild") == 0;
        std::printf("%-10s %5.2f bytes/cell (%.0f bytes, %.0f cells a cycle)  %s\n", style, perCell,
                    counter("bytes_per_cycle"), counter("cells_per_cycle"),
                    !goal ? "(for comparison)" : perCell <= 6 ? "met (goal <= 6)" : "MISSED (goal <= 6)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    bool repetitionsGiven = false;
    // 23 is the length of the flag's name, so the flag counts as given whatever value follows it.
    for (int i = 1; i < argc; ++i) repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    // Initialize takes pointers to writable characters, hence arrays, not literals.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) {
        args.push_back(repetitions);
        args.push_back(aggregatesOnly);
    }
    // Counted before the closing null is added, as argc leaves it out too.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    // Takes out the flags it knows and lowers count, so what remains after the program's name is
    // unrecognized.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    summary(collector);
    return 0;
}
