#pragma once
// What each way a run ends says, where, and exits with: the run-time
// library the program was built with decides, and every machine only
// delivers it (the last picture, the messages where they show, the error
// file, the exit). No I/O here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.hpp"

namespace platform {

enum class StopKind {
    End,            // the end command or the end of the keys: the picture stays
    HeapExhausted,  // nothing fits the program's request at `place`
    InvalidWindow,  // a window service called at `place` with a handle of no window
    UserBreak,      // Ctrl-C at `place`
    Signal,         // `signal` ends the run; an interrupt ends it as a break does, unreported
    ReadFailed,     // the keys could not be read; the host says why
};

// Where in the program a stop came: the address of the code, and the same
// counted from the start of the program's image. In a page, whose module
// starts at 0, both are the offset in the module.
struct Place {
    std::uintptr_t address = 0;
    std::uintptr_t offset = 0;
};

struct Stop {
    StopKind kind = StopKind::End;
    Place place{};
    int signal = 0;
    std::string_view programPath{};  // what a run-time error report names as the program
};

enum class Stream { Output, Error };

struct StopMessage {
    Stream stream;
    std::string text;  // its line end, where it has one, included
    friend bool operator==(const StopMessage&, const StopMessage&) = default;
};

// Where the run-time error report leaves its file, in the working directory.
inline constexpr char kErrorFileName[] = "ERRORINF.$$$";

struct StopOutcome {
    int exitCode = 0;
    std::vector<StopMessage> messages;  // in the order they are written
    // The error file's bytes, where the stop leaves one; the machine then
    // adds errorFileNote's word on whether it could.
    std::optional<std::string> errorFile;
};

StopOutcome decideStop(StopStyle style, const Stop& stop);

// What standard error says last once the error file is written, or not.
StopMessage errorFileNote(bool written);

// What a run that ended with `exitCode` ended on, in the words the page
// shows under its terminal, for the codes a program there ends with.
std::string exitCodeMeaning(const Profile& profile, int exitCode);

// The same for a run whose stop is known: the cause that applied, where
// one code has more than one.
std::string stopMeaning(const Profile& profile, StopKind kind, int exitCode);

// A standard stream that failed, "program: read error: reason" as the
// standard tools say it; `what` is "read" or "write", `error` the errno.
std::string streamErrorLine(std::string_view program, std::string_view what, int error);

}  // namespace platform
