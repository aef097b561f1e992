#pragma once
// Writing the whole of a text to a descriptor. Safe in a signal handler.
#include <cstddef>
#include <string_view>

namespace posix {

// Gives up on an output that is closed or broken, and says why: the error
// number, or 0 once all of it is written. Once writes are hurried, it also
// gives up, with EINTR, on an output that takes nothing for a moment (a
// reader that stopped reading).
int writeAll(int fd, const char* data, std::size_t length);
inline int writeAll(int fd, std::string_view text) { return writeAll(fd, text.data(), text.size()); }

// A stop is on its way: from now on no write waits long for a reader, and a
// write blocked now gives up. Safe in a signal handler.
void hurryWrites();

// What a write to a pipe or a socket does while its reader takes nothing:
// `waiting` is called before it waits and whenever a handler writes a byte to
// `wakeUpFd` (so that a suspend can stop the program there, as the reader's
// own stops the reader), and returns how long the write may wait before it is
// called again (-1: until a handler writes). The write then goes on where it
// was. Never called once writes are hurried, nor for the writes it makes: a
// signal handler that writes to a pipe hurries writes first.
void whileWritesWait(int wakeUpFd, int (*waiting)(void* context), void* context);

// A failed standard output, as the standard tools say it on standard error:
// "program: write error: reason". A reader that went away (EPIPE) needs no
// word, nor a write a stop cut short (EINTR): the stop says it. True when
// something was said.
bool reportWriteError(std::string_view program, int error);

}  // namespace posix
