#pragma once
// What is settled before anything is touched: the standard streams, the
// command line, and whether the terminal can show the screen.
#include "platform/options.hpp"
#include "platform/profile.hpp"

namespace posix {

// Which standard streams the process was started without. Each closed one
// has /dev/null opened in its place first, so that no file of the program's
// own takes descriptor 0, 1 or 2: a key wait given its own self-pipe as the
// keyboard would wait for ever. Without a keyboard the input is at its end.
struct StandardStreams {
    bool outputClosed = false;
};
StandardStreams claimStandardStreams();

// The options asked for. Answers --help and --version, and refuses anything
// it does not know or a value out of place, by ending the process.
platform::Options readCommandLine(int argc, char** argv, const platform::Profile& p, const StandardStreams& streams);

// Whether the pictures keep their colours: on a terminal (`terminal`), or in
// the text printed when output is not one. NO_COLOR, set and not empty,
// takes them away unless they are asked for.
bool coloursKept(const platform::Options& options, bool terminal);

// Whether `fd` and `other` are one terminal under whatever names: the same
// device, or both the controlling terminal, which /dev/tty names with a
// device number of its own.
bool sameTerminal(int fd, int other);

// Whether standard error is the terminal that standard output is.
bool errorsOnPictureTerminal();

// The rows the display gets. Refuses a terminal too small for the screen,
// or one that cannot place the cursor, by ending the process. With
// `wordsBelow` the terminal needs a row below the picture too; so it does
// `stepping`, which also needs the keys from elsewhere than a terminal and
// the picture on one.
int startupRows(const platform::Profile& p, bool wordsBelow = false, bool stepping = false);

}  // namespace posix
