#pragma once
// Waiting for keys: bytes read from a keyboard or a pipe as they come, turned
// into keys, with a way for a signal to cut the wait short.
#include <cstddef>
#include <functional>
#include <optional>

#include "platform/key_decoder.hpp"

namespace posix {

class KeyWait {
public:
    // Reads `in`; `keyboard` says it is a terminal, where a pause ends a
    // sequence left pending. Typed characters are in `charset`, which must
    // outlive the wait.
    KeyWait(int in, bool keyboard, const platform::Charset& charset = platform::Charset::utf8());
    ~KeyWait();
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;

    // A byte written here ends a wait; write(2) to it is safe in a signal
    // handler. -1 when no pipe could be made.
    int wakeUpFd() const { return wakeUp_[1]; }

    // The next key in what has been read; none once all of it is used.
    std::optional<platform::KeyPress> nextKey();
    // Once all that was read is used: reads what has come, waiting for it if
    // nothing has. `beforeWait` runs only when the wait is real, with nothing
    // to read yet. Returns after a wake-up or an interrupted wait too, with
    // nothing read. False at the end of the input; what was pending is dropped.
    // At most `millis` when it is not -1.
    bool waitForInput(const std::function<void()>& beforeWait, int millis = -1);
    // Bytes to read on `fd` end a wait too (-1: none); they are the caller's to read.
    void alsoWakeOn(int fd) { also_ = fd; }
    // Waits for a wake-up alone (`orAlso`: or bytes on alsoWakeOn's), at
    // most `millis`, reading nothing.
    void waitForWakeUp(int millis, bool orAlso = false);
    // The end of the input was the keyboard's terminal hanging up.
    bool hungUp() const { return hungUp_; }
    // The end of the input was a read that failed: its error number, or 0.
    int readError() const { return readError_; }

private:
    void drainWakeUps();

    int in_;
    int also_ = -1;
    bool keyboard_;
    bool hungUp_ = false;
    int readError_ = 0;
    int wakeUp_[2] = {-1, -1};  // self-pipe: a signal makes the wait return
    platform::KeyDecoder decoder_;
    unsigned char buffer_[4096];
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
};

}  // namespace posix
