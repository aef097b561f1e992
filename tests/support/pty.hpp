#pragma once
// A pseudo-terminal pair: the program's side is a real terminal, the test
// plays the one who types and reads the screen on the other side.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <string_view>

namespace testing_support {

class Pty {
public:
    Pty() {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty failed";
    }
    ~Pty() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_; }
    int slave() const { return slave_; }
    // Hangs up: the slave side sees the end of its input.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the slave side wrote, once nothing more comes for `quiet`.
    std::string shown(std::chrono::milliseconds quiet = std::chrono::milliseconds(50)) const {
        std::string text;
        pollfd fd{master_, POLLIN, 0};
        while (::poll(&fd, 1, static_cast<int>(quiet.count())) == 1 && (fd.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    termios modes() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(slave_, &t), 0);
        return t;
    }
    void setModes(const termios& t) const { ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &t), 0); }
    // As the programs set it: every byte readable as it is typed.
    void makeRaw() const {
        termios t = modes();
        ::cfmakeraw(&t);
        setModes(t);
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Bytes written to one end of a pty or a pipe reach the other a moment
// later: true once `fd` has something to read.
inline bool readable(int fd, std::chrono::milliseconds within = std::chrono::milliseconds(2000)) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(within.count())) == 1;
}

inline bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

inline bool isRaw(const termios& t) {
    return (t.c_lflag & (ECHO | ICANON | IEXTEN | ISIG)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
           (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

}  // namespace testing_support
