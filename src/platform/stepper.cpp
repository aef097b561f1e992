/*
 * Keeps a copy of every recorded screen and decides which one is shown. Commands and the playing
 * clock both go through want, which shows a step at once if it is recorded and otherwise leaves it
 * in wanted_ for record to show when it arrives. cells_, cursors_ and words_ grow together, one
 * entry a step, so a step number indexes all three.
 */
#include "platform/stepper.hpp"

#include <algorithm>
#include <climits>

namespace platform {

void writeAtCursor(Display& display, std::string_view text) {
    int column = display.cursor.column;
    int row = display.cursor.row;
    for (const char c : text) {
        // Wrapping waits for the next character, so a line end right after a full row moves down
        // one row, not two.
        if (c == '\n' || column >= kColumns) {
            ++row;
            column = 0;
            if (c == '\n') continue;
        }
        if (row >= display.rows()) break;
        display.at(column++, row) = Cell{static_cast<std::uint8_t>(c), makeAttribute(7, 0)};
    }
    display.cursor = {std::min(column, kColumns - 1), std::min(row, display.rows() - 1), true};
}

Stepper::Stepper(int rows, int paceMillis)
    : rows_(rows), paceMillis_(std::clamp(paceMillis, kFastestPaceMillis, kSlowestPaceMillis)) {}

void Stepper::record(const Display& display, std::string_view words, bool last, Clock::time_point now) {
    if (ended_) return;
    // Starts as zeros, which remain in the rows a shorter display does not have.
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(rows_) * kColumns * 2);
    for (int row = 0; row < rows_ && row < display.rows(); ++row)
        for (int column = 0; column < kColumns; ++column) {
            const Cell& cell = display.at(column, row);
            const std::size_t at = (static_cast<std::size_t>(row) * kColumns + column) * 2;
            cells[at] = cell.code;
            cells[at + 1] = cell.attr;
        }
    cells_.push_back(std::move(cells));
    cursors_.push_back(display.cursor);
    // The cursor is already pushed, so a count of 1 means this is step 0, the start screen, whose
    // words are dropped.
    words_.emplace_back(recorded() == 1 ? std::string_view() : words);
    ended_ = last;
    const int step = this->last();
    // The second case settles a request past the end: with step 50 wanted and the run ending at
    // step 9, step 9 shows.
    if (wanted_ == step || (ended_ && wanted_ > step)) showStep(step, now);
}

void Stepper::typed(std::string_view bytes, Clock::time_point now) {
    for (const char byte : bytes)
        if (const std::optional<StepKey> key = keys_.feed(static_cast<std::uint8_t>(byte))) command(*key, now);
}

void Stepper::command(const StepKey& key, Clock::time_point now) {
    switch (key.command) {
    case StepCommand::Next:
        // Keys typed faster than the steps come add up.
        if (!wantsMore()) want(shown_ + 1, now);
        else if (wanted_ < INT_MAX) want(wanted_ + 1, now);
        break;
    case StepCommand::Back:
        // Counted from the step shown, so it also drops a request still waiting for the program.
        want(std::max(shown_ - 1, 0), now);
        break;
    case StepCommand::First:
        want(0, now);
        break;
    case StepCommand::Last:
        want(INT_MAX, now);
        break;
    case StepCommand::GoTo:
        want(key.step, now);
        break;
    case StepCommand::PlayPause:
        if (playing_) {
            playing_ = false;
        } else if (!(ended_ && shown_ == last())) {
            playing_ = true;
            shownAt_ = now;  // this step stays for a pace, then the next
        }
        break;
    case StepCommand::Faster:
        // Halving stops at the bound: 1000, 500, 250, 125, 62, 50.
        paceMillis_ = std::max(paceMillis_ / 2, kFastestPaceMillis);
        break;
    case StepCommand::Slower:
        paceMillis_ = std::min(paceMillis_ * 2, kSlowestPaceMillis);
        break;
    case StepCommand::Quit:
        quitting_ = true;
        break;
    }
}

// Beyond the last step once it is known is the last step.
void Stepper::want(int step, Clock::time_point now) {
    // Until the end is known the number is kept as asked, which is how Last can wait as INT_MAX.
    wanted_ = ended_ ? std::min(step, last()) : step;
    if (wanted_ < recorded()) showStep(wanted_, now);
}

void Stepper::showStep(int step, Clock::time_point now) {
    // Making both equal ends any waiting, and the new shownAt_ gives this step a full pace.
    shown_ = wanted_ = step;
    shownAt_ = now;
    if (ended_ && step == last()) playing_ = false;
}

void Stepper::timePassed(Clock::time_point now) {
    // Moves at most one step a call, however late it comes. If the next step is not recorded yet,
    // playing waits, and the pace starts again when record shows it.
    if (playing_ && !wantsMore() && now >= shownAt_ + std::chrono::milliseconds(paceMillis_)) want(shown_ + 1, now);
}

std::optional<int> Stepper::millisToNextPlay(Clock::time_point now) const {
    if (!playing_ || wantsMore()) return std::nullopt;
    const auto left = shownAt_ + std::chrono::milliseconds(paceMillis_) - now;
    // Rounded up so that a host sleeping this long does not wake early: 0.4 ms left gives 1, and
    // an overdue step gives 0.
    return static_cast<int>(std::max<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 0));
}

std::string Stepper::statusRow() const {
    std::string row = "step ";
    row += std::to_string(shown_);
    if (ended_) {
        row += '/';
        row += std::to_string(last());
    }
    if (shown_ < recorded() && !words_[static_cast<std::size_t>(shown_)].empty())
        row += "  " + words_[static_cast<std::size_t>(shown_)];
    if (row.size() > static_cast<std::size_t>(kColumns)) row.resize(kColumns);
    return row;
}

void Stepper::show(Display& into) const {
    if (shown_ < recorded()) {
        const std::vector<std::uint8_t>& cells = cells_[static_cast<std::size_t>(shown_)];
        for (int row = 0; row < rows_ && row < into.rows(); ++row)
            for (int column = 0; column < kColumns; ++column) {
                const std::size_t at = (static_cast<std::size_t>(row) * kColumns + column) * 2;
                into.at(column, row) = Cell{cells[at], cells[at + 1]};
            }
        into.cursor = cursors_[static_cast<std::size_t>(shown_)];
    }
    // A display no taller than the recorded screens has no row left for the status.
    if (rows_ >= into.rows()) return;
    const std::string status = statusRow();
    for (int column = 0; column < kColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(column);
        // Blanks fill the rest of the row, so a shorter status leaves nothing of a longer one
        // behind.
        const auto code = static_cast<std::uint8_t>(at < status.size() ? status[at] : ' ');
        into.at(column, rows_) = Cell{code, makeAttribute(15, 0)};
    }
}

}  // namespace platform
