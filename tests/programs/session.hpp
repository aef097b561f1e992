#pragma once
// One program run in-process: its own heap shape and window record size, a
// 25-row display, and the lines it reads typed in advance.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "programs/program.hpp"
#include "screen/window_services.hpp"
#include "support/fake_console.hpp"
#include "support/installed_heap.hpp"

namespace testing_support {

// Filling the big heap takes thousands of full redraws, each walking a long
// free list: quick enough in an optimised build, far too slow unoptimised or
// instrumented.
inline constexpr bool kSlowBuild =
#if !defined(__OPTIMIZE__) || defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

template <programs::Program P>
struct Session {
    explicit Session(const std::vector<std::string>& lines = {})
        : heap(P::profile.heap),
          display(platform::kStandardRows),
          services(display, console, heap.heap(), P::profile.windowRecordBytes) {
        for (const auto& line : lines) console.typeLine(line);
        program.start(services);
    }

    bool cycle() { return program.cycle(services); }
    // Cycles until the program ends; how many ran, the last one included.
    std::size_t run() {
        std::size_t cycles = 1;
        while (cycle()) ++cycles;
        return cycles;
    }
    const platform::Display& screen() { return services.compose(); }

    InstalledHeap heap;
    FakeConsole console;
    platform::Display display;
    screen::WindowServices services;
    P program;
};

// A screen painted by hand, to hold the programs' pictures against.
struct Picture {
    platform::Display display{platform::kStandardRows};

    Picture() {
        for (int y = 0; y < display.rows(); ++y)
            for (int x = 0; x < display.columns(); ++x) display.at(x, y) = platform::Cell{' ', platform::makeAttribute(15, 0)};
    }
    void text(int column, int row, std::string_view codes, platform::Attribute attr) {
        for (std::size_t i = 0; i < codes.size() && column + static_cast<int>(i) < display.columns(); ++i)
            display.at(column + static_cast<int>(i), row) = platform::Cell{static_cast<std::uint8_t>(codes[i]), attr};
    }
    void box(int c1, int r1, int c2, int r2, platform::Attribute frame, platform::Attribute inside) {
        for (int y = r1; y <= r2; ++y)
            for (int x = c1; x <= c2; ++x) {
                std::uint8_t code = ' ';
                if (y == r1 || y == r2) code = 196;
                else if (x == c1 || x == c2) code = 179;
                if (y == r1 && x == c1) code = 218;
                if (y == r1 && x == c2) code = 191;
                if (y == r2 && x == c1) code = 192;
                if (y == r2 && x == c2) code = 217;
                display.at(x, y) = platform::Cell{code, code == ' ' ? inside : frame};
            }
    }
    // A node box and its key array, all of it.
    void node(int c1, int row, int keyLength, std::string_view key) {
        box(c1, row, c1 + keyLength + 1, row + 2, kNodeFrame, kNodeKey);
        std::string codes(key);
        if (codes.size() < static_cast<std::size_t>(keyLength)) codes += '\0';
        codes.resize(static_cast<std::size_t>(keyLength), ' ');
        text(c1 + 1, row + 1, codes, kNodeKey);
    }

    static constexpr platform::Attribute kNodeFrame = platform::makeAttribute(4, 0);
    static constexpr platform::Attribute kNodeKey = platform::makeAttribute(15, 1);
    static constexpr platform::Attribute kInputFrame = platform::makeAttribute(14, 0);
    static constexpr platform::Attribute kInputInside = platform::makeAttribute(15, 2);
};

inline ::testing::AssertionResult sameCells(const platform::Display& actual, const platform::Display& expected) {
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < expected.rows(); ++y)
        for (int x = 0; x < expected.columns(); ++x) {
            const platform::Cell a = actual.at(x, y), e = expected.at(x, y);
            if (a == e) continue;
            if (++wrong <= 12)
                failure << "\n  (" << x << "," << y << ") code " << int{a.code} << " attr 0x" << std::hex << int{a.attr}
                        << ", expected code " << std::dec << int{e.code} << " attr 0x" << std::hex << int{e.attr}
                        << std::dec;
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return failure << "\n  " << wrong << " cells differ";
}

}  // namespace testing_support
