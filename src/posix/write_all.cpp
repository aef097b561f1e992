#include "posix/write_all.hpp"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/stop_policy.hpp"

namespace posix {
namespace {

std::atomic<bool> hurried{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// How long a hurried write waits for room, each call: long enough for a
// reader that reads, short enough that a stop is not seen to wait.
constexpr long kPatienceMillis = 100;

struct Watch {
    int wakeUp = -1;
    int (*waiting)(void*) = nullptr;
    void* context = nullptr;
    bool busy = false;  // in `waiting`, whose own writes wait as writes did before
};
Watch watch;

// Only a pipe or a socket waits on a reader. A terminal waits only for flow
// control, which a Ctrl-Z typed there lifts, and its picture goes in one write.
bool readerMayStall(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int askWhileWaiting() {
    watch.busy = true;
    const int millis = watch.waiting(watch.context);
    watch.busy = false;
    return millis;
}

long millisNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void hurryWrites() { hurried.store(true); }

void whileWritesWait(int wakeUpFd, int (*waiting)(void*), void* context) {
    watch.wakeUp = wakeUpFd;
    watch.context = context;
    watch.waiting = waiting;
}

int writeAll(int fd, const char* data, std::size_t length) {
    long deadline = -1;
    const bool watched = length > 0 && watch.waiting != nullptr && !watch.busy && readerMayStall(fd);
    int every = watched && !hurried.load() ? askWhileWaiting() : -1;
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
        } else if (watched) {
            // Asleep in write(2), the program would see a handler's note only
            // once the reader reads: poll waits instead, with the handlers'
            // wake-up beside it, and PIPE_BUF bytes go without waiting once
            // there is room.
            pollfd fds[2] = {{fd, POLLOUT, 0}, {watch.wakeUp, POLLIN, 0}};
            const int ready = ::poll(fds, 2, every);
            if (ready == 0 || (ready < 0 && errno == EINTR) || (ready > 0 && (fds[1].revents & POLLIN))) {
                char drain[64];
                while (::read(watch.wakeUp, drain, sizeof drain) > 0) {
                }
                every = askWhileWaiting();
                continue;
            }
            if (ready > 0 && (fds[0].revents & POLLNVAL)) return EBADF;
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
    writeAll(STDERR_FILENO, platform::streamErrorLine(program, "write", error));
    return true;
}

}  // namespace posix
