#pragma once
// The rules every machine keeps for the keys a program reads, whatever
// brings them: where a line starts, and what Ctrl-C and Ctrl-Z do, which
// depends on where the keys come from.
#include <utility>

#include "platform/key_decoder.hpp"

namespace platform {

enum class KeyAction {
    Take,      // the program's: a character, Erase or Enter
    Break,     // the user break
    Suspend,   // the job stops until the shell continues it
    PassOver,  // a Ctrl-C or Ctrl-Z that is only a byte where it came from
};

class KeyRules {
public:
    KeyRules() = default;
    // `typed`: from a keyboard, where Ctrl-C breaks and Ctrl-Z suspends,
    // the latter where a shell can continue the job (`suspendable`); keys
    // piped or scripted are never delayed, `delayMillis` is for the others.
    KeyRules(bool typed, bool suspendable, int delayMillis)
        : typed_(typed), suspendable_(suspendable), delayMillis_(typed ? 0 : delayMillis) {}

    // True once before the first key of each line is read: the picture the
    // line is read on goes out then, and stays for delayMillis().
    bool lineBegins() { return std::exchange(lineStarts_, false); }
    int delayMillis() const { return delayMillis_; }

    KeyAction actionFor(const KeyPress& key) {
        switch (key.kind) {
        case KeyKind::Break:
            return typed_ ? KeyAction::Break : KeyAction::PassOver;
        case KeyKind::Suspend:
            return typed_ && suspendable_ ? KeyAction::Suspend : KeyAction::PassOver;
        case KeyKind::Enter:
            lineStarts_ = true;  // the next key asked for is the first of the next line
            return KeyAction::Take;
        default:
            return KeyAction::Take;
        }
    }

private:
    bool typed_ = false;
    bool suspendable_ = false;
    int delayMillis_ = 0;
    bool lineStarts_ = true;
};

}  // namespace platform
