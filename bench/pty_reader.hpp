#pragma once
// The benchmarks' side of a program's pty: what it sends, read until it has
// settled and counted, and keys typed to it.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string_view>

namespace bench {

struct PtyReader {
    int master = -1;
    bool closed = false;
    std::size_t bytes = 0;
    std::FILE* record = nullptr;  // where every byte read is kept, if anywhere
    std::chrono::steady_clock::time_point lastByte{};

    // Reads what the program sends until it has said nothing for `quietMs`,
    // waiting at most `firstMs` for a first byte.
    void settle(int firstMs, int quietMs) {
        int wait = firstMs;
        while (!closed) {
            pollfd fd{master, POLLIN, 0};
            const int ready = ::poll(&fd, 1, wait);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return;
            char buffer[1 << 16];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                closed = true;  // EIO: the last holder of the other side is gone
                return;
            }
            lastByte = std::chrono::steady_clock::now();
            bytes += static_cast<std::size_t>(n);
            if (record != nullptr) std::fwrite(buffer, 1, static_cast<std::size_t>(n), record);
            wait = quietMs;
        }
    }

    void type(std::string_view text) const {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t w = ::write(master, text.data() + sent, text.size() - sent);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return;
            sent += static_cast<std::size_t>(w);
        }
    }
};

}  // namespace bench
