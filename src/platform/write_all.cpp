#include "platform/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

int writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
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
    if (error == 0 || error == EPIPE) return false;
    writeAll(STDERR_FILENO, std::string(program) + ": write error: " + std::strerror(error) + "\n");
    return true;
}

}  // namespace platform
