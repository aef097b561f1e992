#include "posix/key_wait.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

KeyWait::KeyWait(int in, bool keyboard, const platform::Charset& charset)
    : in_(in), keyboard_(keyboard), decoder_(charset) {
    if (::pipe(wakeUp_) == 0) {
        for (int fd : wakeUp_) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

KeyWait::~KeyWait() {
    for (int fd : wakeUp_)
        if (fd >= 0) ::close(fd);
}

std::optional<platform::KeyPress> KeyWait::nextKey() {
    while (bufferStart_ < bufferEnd_)
        if (const std::optional<platform::KeyPress> key = decoder_.feed(buffer_[bufferStart_++])) return key;
    return std::nullopt;
}

bool KeyWait::waitForInput(const std::function<void()>& beforeWait, int millis) {
    pollfd fds[3] = {{in_, POLLIN, 0}, {wakeUp_[0], POLLIN, 0}, {also_, POLLIN, 0}};
    const nfds_t count = also_ >= 0 ? 3 : 2;
    if (::poll(fds, count, 0) == 0) {
        beforeWait();
        // On a keyboard, a pause ends whatever is pending: a lone Esc is
        // just Esc, and an LF long after a CR is a line end of its own.
        // A pipe may pause anywhere, even inside a sequence.
        if (keyboard_ && ::poll(fds, count, 50) == 0) decoder_.timeout();
        if (fds[0].revents == 0 && fds[1].revents == 0 && fds[2].revents == 0) ::poll(fds, count, millis);
    }
    if (fds[1].revents & POLLIN) drainWakeUps();
    if (fds[0].revents == 0) return true;
    const ssize_t n = ::read(in_, buffer_, sizeof buffer_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        // A keyboard in raw mode has no end of its own: it hangs up, and
        // then reads give nothing or EIO.
        hungUp_ = keyboard_;
        if (n < 0 && !keyboard_) readError_ = errno;
        decoder_.timeout();
        return false;
    }
    bufferStart_ = 0;
    bufferEnd_ = static_cast<std::size_t>(n);
    return true;
}

void KeyWait::waitForWakeUp(int millis, bool orAlso) {
    pollfd fds[2] = {{wakeUp_[0], POLLIN, 0}, {also_, POLLIN, 0}};
    if (::poll(fds, orAlso && also_ >= 0 ? 2 : 1, millis) > 0 && (fds[0].revents & POLLIN)) drainWakeUps();
}

void KeyWait::drainWakeUps() {
    char drain[64];
    while (::read(wakeUp_[0], drain, sizeof drain) > 0) {
    }
}

}  // namespace posix
