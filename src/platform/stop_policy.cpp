/*
 * Decides what a stop prints, what goes into an error file and which exit code follows, without
 * doing any of it: decideStop returns all of that as data. The profile's stop style picks between
 * two sets of messages and codes. exitCodeMeaning and stopMeaning put the same outcomes into words
 * and share the constants here, so a changed message or code reaches both sides.
 */
#include "platform/stop_policy.hpp"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kHeapOverflow = "Storage, Fatal error : Heap overflow";
constexpr std::string_view kInvalidWindow = "Window, Fatal error : Invalid window";
constexpr std::string_view kOutOfMemory = "NearHeapAllocate: Out Of Memory";
constexpr std::string_view kInvalidWindowReport = "Invalid Window";
constexpr unsigned kOutOfMemoryError = 0x0008;
constexpr unsigned kInvalidWindowError = 0x0006;
constexpr int kFatalStatus = 1;          // a fatal error or a break, reported
constexpr int kSilentBreakStatus = 130;  // the near-heap library's break
constexpr int kReportStatus = 150;       // a run-time error report

int breakStatus(StopStyle style) { return style == StopStyle::NearHeap ? kSilentBreakStatus : kFatalStatus; }

std::string userBreakLine(std::uintptr_t offset) {
    char text[64];
    // An offset of 0x1A2B prints as [00001A2B]. Even sixteen hex digits make only 45 characters,
    // so the buffer suffices.
    std::snprintf(text, sizeof text, "Run Time Error [%08lX] User Break ", static_cast<unsigned long>(offset));
    return text;
}

// The place as the first line gives it: the segment, the segment counted
// from the program's first, the offset, and then the error number.
std::string errorFileBytes(const Place& place, unsigned errorNumber, std::string_view programPath) {
    char first[64];
    // Address 0x12340010 with offset 0x00010010 and error 8 gives 1234/0001:0010 0008. The masks
    // hold each field to four digits, so the line fits its buffer.
    std::snprintf(first, sizeof first, "%04X/%04X:%04X %04X\r\n", static_cast<unsigned>((place.address >> 16) & 0xFFFF),
                  static_cast<unsigned>((place.offset >> 16) & 0xFFFF), static_cast<unsigned>(place.offset & 0xFFFF),
                  errorNumber & 0xFFFF);
    std::string bytes = first;
    // Appended to the string rather than formatted into the buffer, since a path has no fixed
    // length.
    bytes += programPath;
    bytes += "\r\n\x1a";
    return bytes;
}

// The message goes to standard output, while the place and the error number go only into the
// file's bytes.
StopOutcome runtimeErrorReport(std::string_view message, unsigned errorNumber, const Stop& stop) {
    return {kReportStatus,
            {{Stream::Output, std::string(message) + "\n"}},
            errorFileBytes(stop.place, errorNumber, stop.programPath)};
}

}  // namespace

// The near-heap style turns both fatal errors into a report with file contents; the storage style
// prints one line and leaves the contents empty.
StopOutcome decideStop(StopStyle style, const Stop& stop) {
    const bool nearHeap = style == StopStyle::NearHeap;
    switch (stop.kind) {
    case StopKind::End:
        return {};
    case StopKind::HeapExhausted:
        if (nearHeap) return runtimeErrorReport(kOutOfMemory, kOutOfMemoryError, stop);
        return {kFatalStatus, {{Stream::Output, std::string(kHeapOverflow)}}, {}};
    case StopKind::InvalidWindow:
        if (nearHeap) return runtimeErrorReport(kInvalidWindowReport, kInvalidWindowError, stop);
        return {kFatalStatus, {{Stream::Output, std::string(kInvalidWindow)}}, {}};
    case StopKind::UserBreak:
        // The silent break: only the exit code tells of it.
        if (nearHeap) return {breakStatus(style), {}, {}};
        return {breakStatus(style), {{Stream::Error, userBreakLine(stop.place.offset)}}, {}};
    case StopKind::Signal:
        // SIGINT ends with the same code as a break in that style, but without the message. Others
        // follow the shell's convention, so SIGTERM, 15, gives 143.
        return {stop.signal == SIGINT ? breakStatus(style) : 128 + stop.signal, {}, {}};
    case StopKind::ReadFailed:
        return {kFatalStatus, {}, {}};
    }
    return {};
}

// Kept apart from decideStop because its text depends on whether writing the file succeeded, which
// is known only after the outcome has been acted on.
StopMessage errorFileNote(bool written) {
    return {Stream::Error, written ? "Runtime Error - ERRORINF.$$$ Created\n" : "Runtime Error - ERRORINF.$$$ Not Created\n"};
}

std::string exitCodeMeaning(const Profile& profile, int exitCode) {
    if (exitCode == 0) return std::string(profile.endLine) + ", or the end of the keys";
    // The styles are told apart first because their codes differ: 1 has a meaning only under
    // Storage, 130 and 150 only under the near-heap style.
    if (profile.stops == StopStyle::Storage) {
        if (exitCode == kFatalStatus)
            return "the heap is full (" + std::string(kHeapOverflow) + "), or Ctrl-C (Run Time Error … User Break)";
    } else {
        if (exitCode == kSilentBreakStatus) return "Ctrl-C";
        if (exitCode == kReportStatus)
            return "the heap is full (" + std::string(kOutOfMemory) + ", and the error file ERRORINF.$$$)";
    }
    return "not a code the program ends with";
}

// More exact than the exit code alone: under Storage a full heap, an invalid window and a break
// all end with 1, and the kind separates them. Kinds without words of their own fall back to
// exitCodeMeaning.
std::string stopMeaning(const Profile& profile, StopKind kind, int exitCode) {
    const bool nearHeap = profile.stops == StopStyle::NearHeap;
    switch (kind) {
    case StopKind::End:
        return std::string(profile.endLine) + ", or the end of the keys";
    case StopKind::HeapExhausted:
        return nearHeap ? "the heap is full (" + std::string(kOutOfMemory) + ", and the error file ERRORINF.$$$)"
                        : "the heap is full (" + std::string(kHeapOverflow) + ")";
    case StopKind::InvalidWindow:
        return nearHeap ? "a window handle of no window (" + std::string(kInvalidWindowReport) +
                              ", and the error file ERRORINF.$$$)"
                        : "a window handle of no window (" + std::string(kInvalidWindow) + ")";
    case StopKind::UserBreak:
        return nearHeap ? "Ctrl-C" : "Ctrl-C (Run Time Error … User Break)";
    case StopKind::Signal:
    case StopKind::ReadFailed:
        break;
    }
    return exitCodeMeaning(profile, exitCode);
}

// Takes the error number as an argument, so the caller must save errno before another call can
// change it.
std::string streamErrorLine(std::string_view program, std::string_view what, int error) {
    return std::string(program) + ": " + std::string(what) + " error: " + std::strerror(error) + "\n";
}

}  // namespace platform
