#include "platform/write_all.hpp"

#include <limits.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace platform {
namespace {

std::atomic<bool> hurried{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How long a hurried write waits for room, each call: long enough for a
// reader that reads, short enough that a stop is not seen to wait.
constexpr long kPatienceMillis = 100;

long millisNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void hurryWrites() { hurried.store(true); }

int writeAll(int fd, const char* data, std::size_t length) {
    long deadline = -1;
    while (length > 0) {
        std::size_t chunk = length;
        if (hurried.load()) {
            if (deadline < 0) deadline = millisNow() + kPatienceMillis;
            // Where poll says there is room, PIPE_BUF bytes go without waiting.
            pollfd room{fd, POLLOUT, 0};
            const long left = deadline - millisNow();
            if (left <= 0) return EINTR;
            const int ready = ::poll(&room, 1, static_cast<int>(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return EINTR;
            if (room.revents & POLLNVAL) return EBADF;
            if (chunk > PIPE_BUF) chunk = PIPE_BUF;
        }
        const ssize_t n = ::write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool reportWriteError(std::string_view program, int error) {
    if (error == 0 || error == EPIPE || error == EINTR) return false;
    writeAll(STDERR_FILENO, std::string(program) + ": write error: " + std::strerror(error) + "\n");
    return true;
}

}  // namespace platform
