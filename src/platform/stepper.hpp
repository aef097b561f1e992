#pragma once
// A session taken at a class's pace: every screen a line was read on, kept
// compactly with the words of the line that made it, one of them shown,
// moved to by keys or played at a pace. A host records a step each time the
// program is about to read a line, and the last one at the end; it lets the
// program read on only while the step asked for is not recorded yet, so a
// step forward reads no more of the keys than it needs and a step back reads
// none. Time is the host's, passed in.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/options.hpp"
#include "platform/step_keys.hpp"

namespace platform {

inline constexpr int kFastestPaceMillis = 50;
inline constexpr int kSlowestPaceMillis = 60000;

// Writes `text` into `display` at its cursor as a terminal shows what a
// program writes there, in its own colours (light grey on black): wrapped at
// the right edge, a line end to the next row's start, nothing below the last
// row; the cursor left after it. A stop's messages on the last step.
void writeAtCursor(Display& display, std::string_view text);

class Stepper {
public:
    using Clock = std::chrono::steady_clock;

    // Screens of `rows` rows; played at `paceMillis`, held to its bounds.
    Stepper(int rows, int paceMillis);

    // The screen a line is read on, or with `last` the run's last one, is
    // the next step; `words` say what the line before it did (none for the
    // start screen). The step shows if it is the one asked for.
    void record(const Display& display, std::string_view words, bool last, Clock::time_point now);
    void command(const StepKey& key, Clock::time_point now);
    // Bytes typed for the steps, as a terminal sends its keys: each command
    // they make, once it is whole (a sequence may end in the next call).
    void typed(std::string_view bytes, Clock::time_point now);
    // Playing: the step due now, if one is.
    void timePassed(Clock::time_point now);

    // The step asked for is beyond those recorded, and more may come.
    bool wantsMore() const { return !ended_ && wanted_ >= recorded(); }
    // How long from `now` the next step plays; none when paused or waiting
    // for the program.
    std::optional<int> millisToNextPlay(Clock::time_point now) const;
    bool quitting() const { return quitting_; }
    bool playing() const { return playing_; }
    int paceMillis() const { return paceMillis_; }
    int shown() const { return shown_; }
    int recorded() const { return static_cast<int>(cursors_.size()); }
    bool ended() const { return ended_; }
    // The words of the line that made the step shown; none for the start screen.
    std::string_view wordsShown() const {
        return shown_ < recorded() ? std::string_view(words_[static_cast<std::size_t>(shown_)]) : std::string_view();
    }

    // The shown step's screen on `into`'s first rows and, on the row below
    // them, where the session is and its words, in the start window's white
    // on black: `step 3/10  f: new, ...` (`step 3` while the total is not
    // known), cut at the screen's width.
    void show(Display& into) const;
    std::string statusRow() const;

private:
    void want(int step, Clock::time_point now);
    void showStep(int step, Clock::time_point now);
    int last() const { return recorded() - 1; }

    int rows_;
    int paceMillis_;
    // Two bytes a cell, the code and its attribute, every step after the last.
    std::vector<std::vector<std::uint8_t>> cells_;
    std::vector<HardwareCursor> cursors_;
    std::vector<std::string> words_;
    bool ended_ = false;
    int shown_ = 0;
    int wanted_ = 0;
    bool playing_ = false;
    bool quitting_ = false;
    Clock::time_point shownAt_{};
    StepKeys keys_;
};

}  // namespace platform
