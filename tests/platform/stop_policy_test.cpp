/*
 * Checks the functions that turn the end of a run into what the user gets. For a style and a stop,
 * decideStop gives the exit code, the messages and the error file's contents, and errorFileNote
 * words the note on that file. exitCodeMeaning and stopMeaning explain a code for a program's
 * profile, the second knowing the kind of stop as well. streamErrorLine words a failed read or
 * write. Results are compared as plain values, mostly against tables with one case a row.
 */
#include "platform/stop_policy.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "programs/baltree.hpp"
#include "programs/treebuild.hpp"
#include "programs/treeedit.hpp"

namespace platform {
namespace {

using namespace std::string_literals;
using Messages = std::vector<StopMessage>;

// Both numbers show in the error file: the upper 16 bits of the first, then the second split into
// halves, so this place reads 1234/00AB:CDEF.
constexpr Place kPlace{0x12345678, 0x00ABCDEF};

struct StopCase {
    const char* name;
    StopStyle style;
    Stop stop;
    int exitCode;
    Messages messages;
    // No value means no error file; in the table only a full heap and an invalid window near heap
    // have one.
    std::optional<std::string> errorFile;
};

TEST(StopPolicy, EachStyleAndStopGivesItsCodeMessagesAndErrorFile) {
    // A user break in the Storage style prints the second number of the place in hex, at least
    // eight digits wide: 0xBEEF gives 0000BEEF, and the nine digits of 0x1234ABCDE are not cut. A
    // signal gives 128 plus its number, as 143 for SIGTERM (15), except that SIGINT gives 1 in the
    // Storage style, as a break does there.
    const StopCase cases[] = {
        {"end", StopStyle::Storage, {}, 0, {}, {}},
        {"end near heap", StopStyle::NearHeap, {}, 0, {}, {}},
        {"heap full", StopStyle::Storage, {.kind = StopKind::HeapExhausted, .place = kPlace, .programPath = "/x"},
         1, {{Stream::Output, "Storage, Fatal error : Heap overflow"}}, {}},
        {"heap full near heap", StopStyle::NearHeap,
         {.kind = StopKind::HeapExhausted, .place = kPlace, .programPath = "/usr/bin/baltree"}, 150,
         {{Stream::Output, "NearHeapAllocate: Out Of Memory\n"}}, "1234/00AB:CDEF 0008\r\n/usr/bin/baltree\r\n\x1a"s},
        {"invalid window", StopStyle::Storage, {.kind = StopKind::InvalidWindow, .place = kPlace}, 1,
         {{Stream::Output, "Window, Fatal error : Invalid window"}}, {}},
        {"invalid window near heap", StopStyle::NearHeap,
         {.kind = StopKind::InvalidWindow, .place = {0x0000F00D, 0x00010002}, .programPath = ""}, 150,
         {{Stream::Output, "Invalid Window\n"}}, "0000/0001:0002 0006\r\n\r\n\x1a"s},
        {"break", StopStyle::Storage, {.kind = StopKind::UserBreak, .place = {0x7F000000BEEF, 0xBEEF}}, 1,
         {{Stream::Error, "Run Time Error [0000BEEF] User Break "}}, {}},
        {"break at a long offset", StopStyle::Storage, {.kind = StopKind::UserBreak, .place = {0, 0x1234ABCDE}}, 1,
         {{Stream::Error, "Run Time Error [1234ABCDE] User Break "}}, {}},
        {"break near heap", StopStyle::NearHeap, {.kind = StopKind::UserBreak, .place = kPlace}, 130, {}, {}},
        {"interrupt", StopStyle::Storage, {.kind = StopKind::Signal, .signal = SIGINT}, 1, {}, {}},
        {"interrupt near heap", StopStyle::NearHeap, {.kind = StopKind::Signal, .signal = SIGINT}, 130, {}, {}},
        {"terminate", StopStyle::Storage, {.kind = StopKind::Signal, .signal = SIGTERM}, 143, {}, {}},
        {"hang-up near heap", StopStyle::NearHeap, {.kind = StopKind::Signal, .signal = SIGHUP}, 129, {}, {}},
        {"keys unreadable", StopStyle::Storage, {.kind = StopKind::ReadFailed}, 1, {}, {}},
        {"keys unreadable near heap", StopStyle::NearHeap, {.kind = StopKind::ReadFailed}, 1, {}, {}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StopOutcome outcome = decideStop(c.style, c.stop);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.errorFile, c.errorFile);
    }
}

TEST(StopPolicy, TheLastWordSaysWhetherTheErrorFileStands) {
    // decideStop supplies only the file's contents; whether the file stands comes in here as a
    // flag.
    EXPECT_EQ(errorFileNote(true), (StopMessage{Stream::Error, "Runtime Error - ERRORINF.$$$ Created\n"}));
    EXPECT_EQ(errorFileNote(false), (StopMessage{Stream::Error, "Runtime Error - ERRORINF.$$$ Not Created\n"}));
}

TEST(StopPolicy, EachExitCodeMeansWhatEndedTheRun) {
    // Exit code 1 alone cannot tell a full heap from a break, so the meaning names both.
    const char* storageFatal =
        "the heap is full (Storage, Fatal error : Heap overflow), or Ctrl-C (Run Time Error … User Break)";
    const char* notOurs = "not a code the program ends with";
    struct Case {
        // Refers to the program's static profile, which outlives the table.
        const Profile& profile;
        int exitCode;
        const char* meaning;
    };
    // The same code reads differently by program: 130 and 150 have a meaning for BalTree but not
    // for TreeBuild, and 1 the other way round.
    const Case cases[] = {
        {programs::TreeBuild::profile, 0, "the line 00, or the end of the keys"},
        {programs::TreeBuild::profile, 1, storageFatal},
        {programs::TreeBuild::profile, 130, notOurs},
        {programs::TreeBuild::profile, 150, notOurs},
        {programs::TreeEdit::profile, 0, "a line not starting with + or -, or the end of the keys"},
        {programs::TreeEdit::profile, 1, storageFatal},
        {programs::BalTree::profile, 0, "the line 00, or the end of the keys"},
        {programs::BalTree::profile, 1, notOurs},
        {programs::BalTree::profile, 130, "Ctrl-C"},
        {programs::BalTree::profile, 150,
         "the heap is full (NearHeapAllocate: Out Of Memory, and the error file ERRORINF.$$$)"},
        {programs::BalTree::profile, 2, notOurs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile.name) + " " + std::to_string(c.exitCode));
        EXPECT_EQ(exitCodeMeaning(c.profile, c.exitCode), c.meaning);
    }
}

// Where one code has two causes, the stop that came picks its words.
TEST(StopPolicy, AKnownStopMeansTheCauseThatApplied) {
    struct Case {
        const Profile& profile;
        StopKind kind;
        int exitCode;
        const char* meaning;
    };
    // With the kind known, code 1 gets the heap's words or the break's, not both. It can also mean
    // an invalid window, which the code by itself does not mention, while a signal's 143 stays
    // outside the program's own codes.
    const Case cases[] = {
        {programs::TreeBuild::profile, StopKind::End, 0, "the line 00, or the end of the keys"},
        {programs::TreeBuild::profile, StopKind::HeapExhausted, 1, "the heap is full (Storage, Fatal error : Heap overflow)"},
        {programs::TreeEdit::profile, StopKind::UserBreak, 1, "Ctrl-C (Run Time Error … User Break)"},
        {programs::TreeEdit::profile, StopKind::InvalidWindow, 1,
         "a window handle of no window (Window, Fatal error : Invalid window)"},
        {programs::BalTree::profile, StopKind::UserBreak, 130, "Ctrl-C"},
        {programs::BalTree::profile, StopKind::HeapExhausted, 150,
         "the heap is full (NearHeapAllocate: Out Of Memory, and the error file ERRORINF.$$$)"},
        {programs::BalTree::profile, StopKind::Signal, 143, "not a code the program ends with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile.name) + " " + std::to_string(c.exitCode));
        EXPECT_EQ(stopMeaning(c.profile, c.kind, c.exitCode), c.meaning);
    }
}

TEST(StopPolicy, AFailedStreamIsSaidAsTheStandardToolsSayIt) {
    // The words after the second colon are the system's text for the errno value, so they depend
    // on the platform's wording and on an English or C locale.
    EXPECT_EQ(streamErrorLine("treebuild", "write", ENOSPC), "treebuild: write error: No space left on device\n");
    EXPECT_EQ(streamErrorLine("baltree", "read", EISDIR), "baltree: read error: Is a directory\n");
}

}  // namespace
}  // namespace platform
