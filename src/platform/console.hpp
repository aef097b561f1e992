#pragma once
// What the window services need from the machine below them: keys, a moment
// to honour a break while working, and the stop for a bad window handle.
#include "platform/key_decoder.hpp"

namespace platform {

class Console {
public:
    virtual ~Console() = default;
    // The next Character, Enter or Erase key. Before it waits, and only when
    // no input is waiting, the terminal is made to show what the display
    // holds (with a delay asked for, also before the first key of a line);
    // composing the display is the caller's. Break, Suspend and the
    // end of input are dealt with below this call; at the end of input it
    // does not return.
    virtual KeyPress readKey() = 0;
    // Called regularly while working: a pending break or signal stops here.
    virtual void tick() {}
    [[noreturn]] virtual void invalidWindow() = 0;
};

}  // namespace platform
