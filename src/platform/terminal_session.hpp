#pragma once
// The terminal for the length of a run.

namespace platform {

// The size of the terminal on `fd`; false when it is not one or will not say.
bool terminalSize(int fd, int& columns, int& rows);

}  // namespace platform
