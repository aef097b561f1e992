#pragma once
// Writing the whole of a text to a descriptor. Safe in a signal handler.
#include <cstddef>
#include <string_view>

namespace platform {

// Gives up quietly on an output that is closed or broken.
void writeAll(int fd, const char* data, std::size_t length);
inline void writeAll(int fd, std::string_view text) { writeAll(fd, text.data(), text.size()); }

}  // namespace platform
