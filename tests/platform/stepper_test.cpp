/*
 * Drives Stepper with made-up screens and a clock that the tests move by hand, so no test waits.
 * Session plays the host: it passes on a command or the time, then records steps for as long as
 * the stepper wants more. A screen carries its step number in its first cell, from which
 * shownScreen works out the step on show before comparing the recorded cells. The last test covers
 * writeAtCursor, which puts a stop's message into a display.
 */
#include "platform/stepper.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = Stepper::Clock;

// A screen told apart by its first cell and its cursor's column.
Display screen(int n) {
    Display d(25);
    d.at(0, 0) = Cell{static_cast<std::uint8_t>('A' + n), makeAttribute(n % 16, 1)};
    d.at(79, 24) = Cell{'z', makeAttribute(14, 4)};
    d.cursor = HardwareCursor{n, 3, n % 2 == 0};
    return d;
}

std::string words(int n) { return "line " + std::to_string(n); }

// The screen on show: which step it is, checked whole against the one recorded.
int shownScreen(const Stepper& s) {
    // One row more than was recorded: rows 0 to 24 must match the recorded screen, and row 25 is
    // the status row, checked below for ink 15 on paper 0.
    Display into(26);
    s.show(into);
    const int n = into.at(0, 0).code - 'A';
    const Display recorded = screen(n);
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < kColumns; ++column)
            EXPECT_EQ(into.at(column, row), recorded.at(column, row)) << column << "," << row;
    EXPECT_EQ(into.cursor, recorded.cursor);
    for (int column = 0; column < kColumns; ++column) EXPECT_EQ(into.at(column, 25).attr, makeAttribute(15, 0));
    return n;
}

// What a host does: record while the step asked for is beyond those there.
struct Session {
    Stepper stepper{25, 1000};
    int lines;  // lines in the keys; step `lines` is the end
    int read = 0;
    Clock::time_point now{};

    explicit Session(int lines) : lines(lines) { readOn(); }
    void readOn() {
        // Step 0 is recorded unasked, since read is 0. Later steps wait for wantsMore, and read <=
        // lines ends the loop after the end step even if more is wanted: with 8 lines, steps 0 to
        // 8.
        while (read == 0 || (stepper.wantsMore() && read <= lines)) {
            stepper.record(screen(read), read == 0 ? "" : words(read), read == lines, now);
            ++read;
        }
    }
    void key(StepCommand command, int step = 0) {
        stepper.command({command, step}, now);
        readOn();
    }
    void wait(std::chrono::milliseconds d) {
        now += d;
        stepper.timePassed(now);
        readOn();
    }
};

TEST(Stepper, EachKeyGoesWhereItSaysAndReadsOnlyWhatItNeeds) {
    struct Move {
        StepCommand command;
        int step;
        int shown;
        int read;  // steps recorded afterwards
    };
    // GoTo 5 with steps 0 to 2 recorded reads 3, 4 and 5, which makes six; GoTo 2 then reads
    // nothing. Last reads on to the end step 8, and GoTo 40 stays there.
    const Move moves[] = {
        {StepCommand::Next, 0, 1, 2},  {StepCommand::Next, 0, 2, 3},  {StepCommand::Back, 0, 1, 3},
        {StepCommand::Back, 0, 0, 3},  {StepCommand::Back, 0, 0, 3},  {StepCommand::GoTo, 5, 5, 6},
        {StepCommand::GoTo, 2, 2, 6},  {StepCommand::First, 0, 0, 6}, {StepCommand::Last, 0, 8, 9},
        {StepCommand::Next, 0, 8, 9},  {StepCommand::GoTo, 40, 8, 9}, {StepCommand::GoTo, 0, 0, 9},
        {StepCommand::Last, 0, 8, 9},  {StepCommand::Back, 0, 7, 9},
    };
    Session s(8);
    EXPECT_EQ(shownScreen(s.stepper), 0);
    EXPECT_EQ(s.stepper.statusRow(), "step 0");
    for (const Move& m : moves) {
        SCOPED_TRACE(testing::Message() << "command " << static_cast<int>(m.command) << " " << m.step);
        s.key(m.command, m.step);
        EXPECT_EQ(s.stepper.shown(), m.shown);
        EXPECT_EQ(shownScreen(s.stepper), m.shown);
        EXPECT_EQ(s.stepper.recorded(), m.read);
        EXPECT_FALSE(s.stepper.wantsMore());
    }
    EXPECT_FALSE(s.stepper.quitting());
    s.key(StepCommand::Quit);
    EXPECT_TRUE(s.stepper.quitting());
}

// Keys typed before the program has read on for the first: each counts.
TEST(Stepper, NextsTypedAheadAddUp) {
    Stepper s(25, 1000);
    s.record(screen(0), "", false, {});
    // Only step 0 exists here, so the three Nexts add up to a wish for step 3; the loop then
    // records 1, 2 and 3 before wantsMore turns false.
    for (int i = 0; i < 3; ++i) s.command({StepCommand::Next, 0}, {});
    for (int n = 1; s.wantsMore(); ++n) s.record(screen(n), words(n), false, {});
    EXPECT_EQ(s.recorded(), 4);
    EXPECT_EQ(s.shown(), 3);
}

TEST(Stepper, StatusRowSaysWhereAndWhatTheTotalOnceKnown) {
    Session s(3);
    s.key(StepCommand::Next);
    EXPECT_EQ(s.stepper.statusRow(), "step 1  line 1");
    s.key(StepCommand::Last);
    EXPECT_EQ(s.stepper.statusRow(), "step 3/3  line 3");
    s.key(StepCommand::First);
    EXPECT_EQ(s.stepper.statusRow(), "step 0/3");

    Stepper wide(25, 1000);
    wide.record(screen(0), "", false, {});
    wide.record(screen(1), std::string(100, 'w'), true, {});
    wide.command({StepCommand::Next, 0}, {});
    // "step 1/1  " takes 10 of the 80 columns, so 70 of the 100 letters fit.
    EXPECT_EQ(wide.statusRow(), "step 1/1  " + std::string(70, 'w'));
}

TEST(Stepper, PlaysAtThePaceAndStopsAtTheLast) {
    Session s(3);
    EXPECT_EQ(s.stepper.millisToNextPlay(s.now), std::nullopt);
    s.key(StepCommand::PlayPause);
    EXPECT_EQ(s.stepper.millisToNextPlay(s.now), 1000);
    s.wait(999ms);
    EXPECT_EQ(s.stepper.shown(), 0);
    s.wait(1ms);
    EXPECT_EQ(s.stepper.shown(), 1);
    EXPECT_EQ(s.stepper.recorded(), 2);
    s.key(StepCommand::Faster);  // 500 ms, from when step 1 showed
    EXPECT_EQ(s.stepper.millisToNextPlay(s.now), 500);
    s.wait(500ms);
    EXPECT_EQ(s.stepper.shown(), 2);
    // Paused, five seconds move nothing. Once playing again, 500 ms bring step 3, and reaching the
    // last step ends the play by itself.
    s.key(StepCommand::PlayPause);
    s.wait(5s);
    EXPECT_EQ(s.stepper.shown(), 2);
    s.key(StepCommand::PlayPause);
    s.wait(500ms);
    EXPECT_EQ(s.stepper.shown(), 3);
    EXPECT_FALSE(s.stepper.playing());
    s.key(StepCommand::PlayPause);  // nothing to play at the last step
    EXPECT_FALSE(s.stepper.playing());
}

TEST(Stepper, PaceHeldToItsBounds) {
    EXPECT_EQ(Stepper(25, 0).paceMillis(), kFastestPaceMillis);
    EXPECT_EQ(Stepper(25, 70000).paceMillis(), kSlowestPaceMillis);
    Stepper s(25, 1000);
    // Ten Fasters from 1000 stop at 50; one Slower doubles that to 100, and twenty more stop at
    // 60000.
    for (int i = 0; i < 10; ++i) s.command({StepCommand::Faster, 0}, {});
    EXPECT_EQ(s.paceMillis(), 50);
    s.command({StepCommand::Slower, 0}, {});
    EXPECT_EQ(s.paceMillis(), 100);
    for (int i = 0; i < 20; ++i) s.command({StepCommand::Slower, 0}, {});
    EXPECT_EQ(s.paceMillis(), 60000);
}

// A stop's message as a terminal shows it at the cursor: wrapped at the
// edge, a line end to the next row, nothing below the last row.
TEST(WriteAtCursor, AsATerminalShowsIt) {
    Display d(3);
    d.cursor = {77, 0, false};
    // Columns 77 to 79 take abc, d and e wrap to row 1, and the line end puts xy on row 2, which
    // leaves the cursor at column 2, now shown.
    writeAtCursor(d, "abcde\nxy");
    EXPECT_EQ(d.at(77, 0).code, 'a');
    EXPECT_EQ(d.at(79, 0).code, 'c');
    EXPECT_EQ(d.at(0, 1).code, 'd');
    EXPECT_EQ(d.at(1, 1).code, 'e');
    EXPECT_EQ(d.at(0, 2).code, 'x');
    EXPECT_EQ(d.at(1, 2).attr, makeAttribute(7, 0));
    EXPECT_EQ(d.cursor, (HardwareCursor{2, 2, true}));
    // Two line ends from row 2 pass the last row, so the rest is dropped and x stays.
    writeAtCursor(d, "\n\nlost");
    EXPECT_EQ(d.at(0, 2).code, 'x');
}

}  // namespace
}  // namespace platform
