#include "platform/terminal_session.hpp"

#include <sys/ioctl.h>

namespace platform {

bool terminalSize(int fd, int& columns, int& rows) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

}  // namespace platform
