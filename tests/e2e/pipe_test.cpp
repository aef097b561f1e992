// The programs with their standard streams on pipes: the final screen as
// text, the stops and their messages, the command line.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "e2e_support.hpp"

namespace e2e {
namespace {

// Cases show by their labels in test names and messages.
template <class Case>
    requires requires(const Case& c) { c.label; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case types. Without it a failing case would be printed as raw bytes. The constraint keeps it
// away from types that have no label.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.label;
}

// Drops the line break that follows R"( so a picture can start on a line of its own in the source.
// The literal must not be empty: substr(1) of an empty view throws.
std::string picture(std::string_view s) { return std::string(s.substr(1)); }

// Root m with f to its left and t to its right, 25 lines in all. The root's box covers the end of
// the prompt, and the empty box at the lower left is the input field. Lines stop at their last
// visible character, so the editor must not add trailing blanks.
const std::string treebuildMFT = picture(R"(
 Enter strings, 00 terminates the lis┌──────┐
                                     │m     │
                                     └──────┘

                 ┌──────┐                                ┌──────┐
                 │f     │                                │t     │
                 └──────┘                                └──────┘













┌──────┐
│      │
└──────┘


)");

// The same shape of tree in 25 lines, but with a frame that the boxes overwrite. Keys here are two
// characters wide and the input field at the lower left is three.
const std::string treeeditBaAbBz = picture(R"(
┌────────────────────────────────────┌──┐──────────────────────────────────────┐
│                                    │ba│                                      │
│                                    └──┘                                      │
│                                                                              │
│                ┌──┐                                    ┌──┐                  │
│                │ab│                                    │bz│                  │
│                └──┘                                    └──┘                  │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
┌───┐                                                                          │
│   │                                                                          │
└───┘──────────────────────────────────────────────────────────────────────────┘
)");

// The key 2 is at the root whether the keys arrive as 1, 2, 3 or as 3, 2, 1. A tree that did not
// rebalance would have the first key there instead, so this picture also checks the rotation.
const std::string baltree123 = picture(R"(
┌────────────────────────────────────┌──────┐──────────────────────────────────┐
│                                    │2     │                                  │
│                                    └──────┘                                  │
│                                                                              │
│                ┌──────┐                                ┌──────┐              │
│                │1     │                                │3     │              │
│                └──────┘                                └──────┘              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
┌──────┐                                                                       │
│      │                                                                       │
└──────┘───────────────────────────────────────────────────────────────────────┘
)");

// Counts line ends, not lines: "a\nb" gives 1, since its last line is not ended. The checks for 26
// rely on the message ending in a line break.
std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The program and the expected picture are held by reference, so a case must name strings that
// live for the whole test run. A temporary would dangle by the time the test body reads it. The
// input is a copy and may be written in place.
struct PictureCase {
    const char* label;
    const std::string& program;
    std::string input;
    const std::string& expected;
};

class FinalPicture : public testing::TestWithParam<PictureCase> {};

// Feeds the input through a pipe and compares all of standard output byte for byte. One stray
// escape sequence, or a picture drawn twice, is enough to fail it.
TEST_P(FinalPicture, IsPrintedAtTheEndAsText) {
    const PictureCase& c = GetParam();
    const Outcome o = run({{c.program}}, c.input);
    EXPECT_EQ(o.out, c.expected);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.exitCode, 0);
}

// Cases that share a picture claim that their inputs mean the same: LF, CR LF or CR as line end, a
// terminator or plain end of input. In the long key case five erases cut "mangos" to "m", the
// three escape sequences add nothing, and "fig" is erased whole before "f". In treeeditDeleteLeaf
// zz is added and removed again, and removing the absent qq changes nothing. Labels become test
// names, so they must be unique within the suite and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Pipes, FinalPicture,
    testing::Values(PictureCase{"treebuild", treebuildPath, "m\nf\nt\n00\n", treebuildMFT},
                    PictureCase{"treebuildCrLf", treebuildPath, "m\r\nf\r\nt\r\n00\r\n", treebuildMFT},
                    PictureCase{"treebuildCr", treebuildPath, "m\rf\rt\r00\r", treebuildMFT},
                    PictureCase{"treebuildEndOfInput", treebuildPath, "m\nf\nt\n", treebuildMFT},
                    PictureCase{"treebuildNothingAfterEnd", treebuildPath, "m\nf\nt\n00\nz\n", treebuildMFT},
                    PictureCase{"treebuildLongKeyAndEraseAndEscapes", treebuildPath,
                                "mangos\x7f\x7f\x7f\x7f\x7f\x1b[A\x1bOP\x1b[3~\n" "fig\b\b\bf\nt\n00\n",
                                treebuildMFT},
                    PictureCase{"treeedit", treeeditPath, "+ba\n+ab\n+bz\nx\n", treeeditBaAbBz},
                    PictureCase{"treeeditCrLf", treeeditPath, "+ba\r\n+ab\r\n+bz\r\n\r\n", treeeditBaAbBz},
                    PictureCase{"treeeditEndOfInput", treeeditPath, "+ba\n+ab\n+bz\n", treeeditBaAbBz},
                    PictureCase{"treeeditDeleteLeaf", treeeditPath, "+ba\n+ab\n+bz\n+zz\n-zz\n-qq\nx\n",
                                treeeditBaAbBz},
                    PictureCase{"baltree", baltreePath, "1\n2\n3\n00\n", baltree123},
                    PictureCase{"baltreeDescending", baltreePath, "3\r\n2\r\n1\r\n", baltree123}),
    [](const auto& info) { return std::string(info.param.label); });

// The input ends after "zz" without a line break. The letters stay visible in the input field, but
// no node is made of them, so the tree is still the one of m, f and t.
TEST(Pipes, PartlyTypedLastLineIsDroppedButShown) {
    const Outcome o = run({{treebuildPath}}, "m\nf\nt\nzz");
    std::string expected = treebuildMFT;
    const std::string emptyBox = "│      │";
    // The search is from the end because the input field is the lowest box. Lengths are in bytes:
    // each vertical bar takes three in UTF-8, so the box is 3 + 6 + 3 = 12 bytes for 8 columns,
    // and the replacement is just as long.
    expected.replace(expected.rfind(emptyBox), emptyBox.size(), "│zz    │");
    EXPECT_EQ(o.out, expected);
    EXPECT_EQ(o.exitCode, 0);
}

// An empty mention asks for an exact match of standard output, any other for a beginning and a
// phrase somewhere in it. The mention is dereferenced, so it must not be null.
struct ArgumentCase {
    const char* label;
    const std::string& program;
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // the whole of it, or how it begins when `mention` is given
    const char* mention;
    std::string err;  // how it begins
};

class Arguments : public testing::TestWithParam<ArgumentCase> {};

// Runs the program with the case's arguments and with keys waiting on standard input. Had the keys
// been read, a picture would stand in the output and the check of its start or of its whole would
// fail.
TEST_P(Arguments, AreAnsweredBeforeAnythingElse) {
    const ArgumentCase& c = GetParam();
    std::vector<std::string> argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Input that would draw and end normally, were it read.
    const Outcome o = run({argv}, "m\n00\n");
    EXPECT_EQ(o.exitCode, c.exitCode);
    // For --version the output must equal the name, the version and a line break. Help texts are
    // checked by their first lines and one phrase, so their other wording can change without
    // touching the tests.
    if (*c.mention == 0) {
        EXPECT_EQ(o.out, c.out);
    } else {
        EXPECT_TRUE(o.out.starts_with(c.out)) << o.out;
        EXPECT_NE(o.out.find(c.mention), std::string::npos) << o.out;
    }
    EXPECT_TRUE(o.err.starts_with(c.err)) << o.err;
    // Every string starts with the empty string, so the check above passes for any message when
    // none is expected. This one closes that gap.
    if (c.err.empty()) {
        EXPECT_EQ(o.err, "");
    }
}

// Wrong usage ends with code 2, an empty standard output and a message followed by the usage.
// --help and --version are accepted only alone. --delay takes its value joined or as the next
// argument, even when that looks like an option, while --color and --format want theirs joined by
// '='. The delays tried are one past the limit (60001), one too big for 64 bits, a negative one
// and one with a unit.
INSTANTIATE_TEST_SUITE_P(
    Pipes, Arguments,
    testing::Values(
        ArgumentCase{"treebuildHelp", treebuildPath, {"--help"}, 0, "Usage: treebuild [--help | --version]\n",
                     "line 00 ends", ""},
        ArgumentCase{"treeeditHelp", treeeditPath, {"-h"}, 0, "Usage: treeedit [--help | --version]\n",
                     "begins with anything else", ""},
        ArgumentCase{"baltreeHelp", baltreePath, {"--help"}, 0, "Usage: baltree [--help | --version]\n",
                     "line 00 ends", ""},
        ArgumentCase{"treebuildVersion", treebuildPath, {"--version"}, 0, "treebuild " TREE_VERSION "\n", "", ""},
        ArgumentCase{"baltreeVersion", baltreePath, {"--version"}, 0, "baltree " TREE_VERSION "\n", "", ""},
        ArgumentCase{"treeeditUnknown", treeeditPath, {"--frobnicate"}, 2, "", "",
                     "treeedit: unexpected argument '--frobnicate'\nUsage: treeedit "},
        ArgumentCase{"baltreeTwoArguments", baltreePath, {"--help", "--version"}, 2, "", "",
                     "baltree: unexpected argument '--help'\nUsage: baltree "},
        ArgumentCase{"treebuildHelpListsTheOptions", treebuildPath, {"--help"}, 0,
                     "Usage: treebuild [--help | --version]\n"
                     "       treebuild [--frames] [--color[=WHEN]] [--delay MS] [--explain] [--step]\n",
                     "  --delay MS ", ""},
        // The argument named is the one that is wrong.
        ArgumentCase{"treebuildHelpAndMore", treebuildPath, {"--help", "extra"}, 2, "", "",
                     "treebuild: unexpected argument 'extra'\nUsage: treebuild "},
        ArgumentCase{"treeeditVersionAndAnOption", treeeditPath, {"--frames", "--version"}, 2, "", "",
                     "treeedit: unexpected argument '--version'\nUsage: treeedit "},
        ArgumentCase{"baltreeUnknownAfterGoodOnes", baltreePath, {"--frames", "--delay", "5", "--color", "-x"}, 2, "",
                     "", "baltree: unexpected argument '-x'\nUsage: baltree "},
        ArgumentCase{"treebuildColourWhen", treebuildPath, {"--color=sometimes"}, 2, "", "",
                     "treebuild: invalid argument 'sometimes' for '--color' (auto, always or never)\nUsage: treebuild "},
        ArgumentCase{"treeeditColourWhenEmpty", treeeditPath, {"--color="}, 2, "", "",
                     "treeedit: invalid argument '' for '--color' (auto, always or never)\nUsage: treeedit "},
        ArgumentCase{"baltreeColourWhenApart", baltreePath, {"--color", "never"}, 2, "", "",
                     "baltree: unexpected argument 'never' (a value of --color is joined by '=': --color=never)\n"
                     "Usage: baltree "},
        ArgumentCase{"baltreeExplainValue", baltreePath, {"--explain=yes"}, 2, "", "",
                     "baltree: invalid argument 'yes' for '--explain' (it takes none)\nUsage: baltree "},
        ArgumentCase{"treeeditAnnotateValue", treeeditPath, {"--annotate=1"}, 2, "", "",
                     "treeedit: invalid argument '1' for '--annotate' (it takes none)\nUsage: treeedit "},
        ArgumentCase{"treebuildFramesValue", treebuildPath, {"--frames=yes"}, 2, "", "",
                     "treebuild: invalid argument 'yes' for '--frames' (it takes none)\nUsage: treebuild "},
        ArgumentCase{"treeeditDelayMissing", treeeditPath, {"--frames", "--delay"}, 2, "", "",
                     "treeedit: option '--delay' requires an argument (milliseconds, 0 to 60000)\nUsage: treeedit "},
        ArgumentCase{"baltreeDelayTooLong", baltreePath, {"--delay", "60001"}, 2, "", "",
                     "baltree: invalid argument '60001' for '--delay' (milliseconds, 0 to 60000)\nUsage: baltree "},
        ArgumentCase{"baltreeDelayHuge", baltreePath, {"--delay=99999999999999999999"}, 2, "", "",
                     "baltree: invalid argument '99999999999999999999' for '--delay' (milliseconds, 0 to 60000)\n"},
        ArgumentCase{"treebuildDelayNegative", treebuildPath, {"--delay=-5"}, 2, "", "",
                     "treebuild: invalid argument '-5' for '--delay' (milliseconds, 0 to 60000)\n"},
        ArgumentCase{"treeeditDelayWithUnit", treeeditPath, {"--delay", "800ms"}, 2, "", "",
                     "treeedit: invalid argument '800ms' for '--delay' (milliseconds, 0 to 60000)\n"},
        ArgumentCase{"treebuildDelayTakesTheNextArgument", treebuildPath, {"--delay", "--frames"}, 2, "", "",
                     "treebuild: invalid argument '--frames' for '--delay' (milliseconds, 0 to 60000)\n"},
        ArgumentCase{"treebuildFormatPng", treebuildPath, {"--format=png"}, 2, "", "",
                     "treebuild: invalid argument 'png' for '--format' (text, svg or html)\nUsage: treebuild "},
        ArgumentCase{"baltreePaletteGrey", baltreePath, {"--frames", "--palette=grey"}, 2, "", "",
                     "baltree: invalid argument 'grey' for '--palette' (screen or print)\nUsage: baltree "},
        ArgumentCase{"treeeditFormatApart", treeeditPath, {"--format", "svg"}, 2, "", "",
                     "treeedit: option '--format' requires an argument, joined by '=' (--format=svg)\n"},
        ArgumentCase{"treebuildHelpListsTheImageOptions", treebuildPath, {"--help"}, 0,
                     "Usage: treebuild [--help | --version]\n"
                     "       treebuild [--frames] [--color[=WHEN]] [--delay MS] [--explain] [--step]\n"
                     "                 [--format=FORMAT] [--palette=NAME] [--annotate]\n",
                     "  --palette=NAME ", ""},
        // The continuation line lines up under the first option whatever the name's length.
        ArgumentCase{"baltreeHelpListsAnnotate", baltreePath, {"--help"}, 0,
                     "Usage: baltree [--help | --version]\n"
                     "       baltree [--frames] [--color[=WHEN]] [--delay MS] [--explain] [--step]\n"
                     "               [--format=FORMAT] [--palette=NAME] [--annotate]\n",
                     "  --annotate       each node box", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Sends 3000 sorted keys, more than baltree has memory for, and follows the stop through its
// traces: the exit code, the message under the picture, the line on standard error and the report
// in the working folder.
TEST(Pipes, BaltreeOutOfMemoryWritesTheErrorFile) {
    // The program runs in this folder and writes its report there, so runs cannot see each other's
    // files and nothing lands in the source tree.
    const TempDir dir;
    const Outcome o = run({{baltreePath}, dir.path()}, sortedKeys("", 3000));
    EXPECT_EQ(o.exitCode, 150);
    const std::string message = "NearHeapAllocate: Out Of Memory\n";
    ASSERT_TRUE(o.out.ends_with(message)) << o.out;
    EXPECT_EQ(lineCount(o.out), 26u) << "the picture's 25 lines, then the message";
    EXPECT_EQ(o.err, "Runtime Error - ERRORINF.$$$ Created\n");

    // The first line of the report is 21 bytes: 4 + 1 + 4 + 1 + 4 characters of place, a blank, 4
    // of code and CR LF. The offsets below depend on that layout.
    const std::string report = readFile(dir / "ERRORINF.$$$");
    // The report holds the path with links resolved, so the expected one is resolved in the same
    // way before they are compared.
    const std::string binary = std::filesystem::canonical(baltreePath).string();
    EXPECT_TRUE(hasShape(report.substr(0, 21), "####/####:#### 0008\r\n")) << report;
    // substr throws when it starts past the end. Capping the start at the report's size turns a
    // short report into an ordinary mismatch instead of an exception. The byte 0x1a is the last
    // one expected.
    EXPECT_EQ(report.substr(std::min<std::size_t>(21, report.size())), binary + "\r\n\x1a");
    // The place is the program's own request, a node's or a box's, not one
    // the window services or the heap made on its behalf.
    if (hasShape(report.substr(0, 21), "####/####:#### 0008\r\n")) {
        // Joins the second and third groups of the place: "0000/1234:5678" gives "12345678", which
        // functionAt resolves to a name. The shape is tested again around this because the
        // expectation above does not stop the test, and cutting up a short report would throw.
        const std::string function = functionAt(baltreePath, report.substr(5, 4) + report.substr(10, 4));
        EXPECT_FALSE(function.starts_with("screen::WindowServices::")) << function;
        EXPECT_FALSE(function.starts_with("platform::")) << function;
    }
}

// The error file ------------------------------------------------------------

std::set<std::string> namesIn(const std::filesystem::path& dir) {
    // A directory is listed in no fixed order, so the names go into a set and two listings can be
    // compared directly. Subfolders are named but not entered.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The cases below use this one name both to put something in the report's way and to look at it
// afterwards.
const std::string errorFile = "ERRORINF.$$$";
const std::string notCreated = "Runtime Error - ERRORINF.$$$ Not Created\n";

// baltree runs out of memory in `dir`, as `user` when one is given.
Outcome outOfMemoryIn(const std::filesystem::path& dir, std::vector<std::string> asUser = {}) {
    // The prefix comes first and the program last, so a command such as setpriv receives baltree
    // as the command to run. With no prefix the list is baltree alone.
    asUser.push_back(baltreePath);
    return run({asUser, dir}, sortedKeys("", 3000));
}

// Describes one thing that may already stand where the report should go, and whether baltree may
// replace it.
struct ErrorFileCase {
    const char* label;
    // A plain function pointer, so the lambdas below cannot capture. They reach errorFile because
    // it is at namespace scope.
    void (*prepare)(const std::filesystem::path& dir);  // what stands in the file's place
    bool created;
    const char* content;  // then of what stands there, or of the link's target
};

class ErrorFileInThePlace : public testing::TestWithParam<ErrorFileCase> {};

// Takes stock of the folder, lets baltree run out of memory in it, and takes stock again. Only a
// regular file may get new content; for the rest the run must say that no report was created and
// leave things as they were.
TEST_P(ErrorFileInThePlace, IsReplacedOnlyWhenARegularFile) {
    const ErrorFileCase& c = GetParam();
    const TempDir dir;
    c.prepare(dir.path());
    // Must come after prepare and before the run, as it is the state the folder is held to
    // afterwards.
    const std::set<std::string> before = namesIn(dir.path());
    // symlink_status looks at the link itself. With status, a link to a file would pass for a
    // regular file, and its replacement by a real one would go unnoticed.
    const auto kind = std::filesystem::symlink_status(dir / errorFile).type();
    const Outcome o = outOfMemoryIn(dir.path());
    // Opening a FIFO for writing blocks until a reader comes, so a program that simply opened what
    // it finds would hang here.
    ASSERT_FALSE(o.timedOut) << "it waited on what stands there";
    EXPECT_EQ(o.exitCode, 150);
    EXPECT_EQ(o.err, c.created ? "Runtime Error - ERRORINF.$$$ Created\n" : notCreated);
    // The earlier report is already in the first listing, so the sets match even when a new one is
    // created. A temporary file left over, or a "target" created through the dangling link, would
    // make them differ.
    EXPECT_EQ(namesIn(dir.path()), before) << "nothing else left behind";
    const auto status = std::filesystem::symlink_status(dir / errorFile);
    EXPECT_EQ(status.type(), kind);
    if (c.created) {
        const std::string report = readFile(dir / errorFile);
        EXPECT_TRUE(hasShape(report.substr(0, 21), "####/####:#### 0008\r\n")) << report;
        // The mask can be read only by setting it, so it is set to 0 and put back at once. Files
        // created between the two calls would get no masking.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // The report must have the mode an ordinary new file would get: 0644 under a mask of 022,
        // 0600 under 077. A temporary file's tighter mode, carried over by a rename, would fail
        // here.
        EXPECT_EQ(static_cast<mode_t>(status.permissions()), 0644 & ~mask);
    } else if (std::filesystem::is_symlink(status)) {
        EXPECT_EQ(readFile(dir / "target"), c.content) << "the link's target untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, ErrorFileInThePlace,
    testing::Values(
        ErrorFileCase{"earlierReport", [](const std::filesystem::path& d) { std::ofstream(d / errorFile) << "earlier"; },
                      true, ""},
        ErrorFileCase{"fifo", [](const std::filesystem::path& d) { ASSERT_EQ(::mkfifo((d / errorFile).c_str(), 0644), 0); },
                      false, ""},
        ErrorFileCase{"folder", [](const std::filesystem::path& d) { std::filesystem::create_directory(d / errorFile); },
                      false, ""},
        ErrorFileCase{"linkToAFile",
                      [](const std::filesystem::path& d) {
                          // The unnamed stream closes at the end of the statement, so the text is
                          // in the file before baltree starts.
                          std::ofstream(d / "target") << "someone's";
                          // A relative target is looked up from the link's own folder, so this
                          // leads to the file just written, whatever the working folder of the
                          // tests is.
                          std::filesystem::create_symlink("target", d / errorFile);
                      },
                      false, "someone's"},
        ErrorFileCase{"danglingLink",
                      [](const std::filesystem::path& d) { std::filesystem::create_symlink("target", d / errorFile); },
                      false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

// The folder can be entered but not written to. baltree must still end with its usual code and
// report that no file was made.
TEST(Pipes, ErrorFileInAReadOnlyFolderIsNotCreated) {
    const TempDir dir;
    std::vector<std::string> asUser;
    if (::geteuid() == 0) {
        // Root writes where it likes: the run has to be someone else's.
        if (!std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root and setpriv is missing";
        // Command and options to run baltree as an unprivileged user. --clear-groups drops root's
        // supplementary groups, which could otherwise still grant access.
        asUser = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    // Takes away the right to write for everyone but leaves reading and searching, so another user
    // can still use it as working folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0555));
    const Outcome o = outOfMemoryIn(dir.path(), asUser);
    // Restored straight after the run, before the skip below can leave the test: without the right
    // to write, an ordinary user could not remove entries from the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    // A message that starts this way comes from setpriv itself, so baltree never ran and the
    // checks would say nothing about it.
    if (o.err.starts_with("setpriv:")) GTEST_SKIP() << "baltree cannot run as another user here: " << o.err;
    EXPECT_EQ(o.exitCode, 150);
    EXPECT_EQ(o.err, notCreated);
    // Neither the report nor a temporary file may have been made.
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

// A disk of its own, filled up: only root can mount one.
class FullDisk {
public:
    // Mounts a small tmpfs over a temporary folder. When that is not possible the reason is kept
    // in skipped_ for the test to act on, because GTEST_SKIP ends only the function it stands in.
    FullDisk() {
        if (::geteuid() != 0) {
            skipped_ = "a full disk needs a tmpfs of its own, which only root can mount";
            return;
        }
        // 64k is room for at most 16 blocks of 4096 bytes, so fill() reaches the end quickly.
        const Outcome o = run({{"/bin/mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", dir_.path().string()}}, "");
        if (o.exitCode != 0) {
            skipped_ = "mount failed: " + o.err;
            return;
        }
        mounted_ = true;
    }
    // The body runs before the members are destroyed, so the disk is unmounted before dir_ goes.
    // The other way round the folder would still be a mount point. Nothing is unmounted unless the
    // mount succeeded.
    ~FullDisk() {
        if (mounted_) run({{"/bin/umount", dir_.path().string()}}, "");
    }
    // Empty means the disk is mounted and ready. Tests must ask this first, as path() is otherwise
    // just an ordinary folder.
    const std::string& skipped() const { return skipped_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    // Writes until the disk refuses. The file stays there, so a listing of the disk shows "fill"
    // afterwards.
    void fill() const {
        std::ofstream fill(dir_ / "fill", std::ios::binary);
        const std::string block(4096, 'x');
        // Flushing after each block brings the failure out at once, instead of leaving data in the
        // stream's buffer while the loop carries on.
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
    }

private:
    TempDir dir_;
    std::string skipped_;
    bool mounted_ = false;
};

// The earlier report must survive a failed attempt to write a new one. Opening it for overwriting
// would empty it before the lack of space showed.
TEST(Pipes, ErrorFileOnAFullDiskIsNotCreatedAndTheEarlierOneStays) {
    const FullDisk disk;
    if (!disk.skipped().empty()) GTEST_SKIP() << disk.skipped();
    // Written before the disk is filled, as there would be no room for it later.
    std::ofstream(disk.path() / errorFile) << "earlier";
    disk.fill();
    const Outcome o = outOfMemoryIn(disk.path());
    EXPECT_EQ(o.exitCode, 150);
    EXPECT_EQ(o.err, notCreated);
    // Exactly the two files made by the test: a half-written temporary one would show up here.
    EXPECT_EQ(namesIn(disk.path()), (std::set<std::string>{errorFile, "fill"}));
    EXPECT_EQ(readFile(disk.path() / errorFile), "earlier");
}

class HeapOverflow : public testing::TestWithParam<const char*> {};

// Thousands of keys: slow, as every key redraws the whole tree.
TEST_P(HeapOverflow, StopsWithTheStorageMessage) {
    // treeedit takes commands, so each key needs a leading "+" to be added. treebuild reads bare
    // keys.
    const bool edit = std::string_view(GetParam()) == "treeedit";
    const Outcome o = run({{edit ? treeeditPath : treebuildPath}}, sortedKeys(edit ? "+" : "", 8000), 90s);
    EXPECT_FALSE(o.timedOut);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_TRUE(o.out.ends_with("\nStorage, Fatal error : Heap overflow\n")) << o.out.substr(o.out.size() - 100);
    // The line break that opens the expected message is the one ending the picture's last line, so
    // the count is 25 + 1.
    EXPECT_EQ(lineCount(o.out), 26u) << "the picture's 25 lines, then the message";
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(Pipes, HeapOverflow, testing::Values("treebuild", "treeedit"),
                         [](const auto& info) { return std::string(info.param); });

// One program with the material for its random lines. The leads and the excluded characters are
// handed to noiseLines as they are.
struct NoiseCase {
    const char* label;
    const std::string& program;
    const char* leads;
    const char* excluded;  // treeedit: no erasing, which would soon end it
    int stopCode;          // the only other way it may end: its memory runs out
};

class PipedNoise : public testing::TestWithParam<NoiseCase> {};

// Feeds 6000 lines of noise per seed. Since the tree may or may not outgrow the memory, two exit
// codes are allowed, but a hang or death by a signal is not.
TEST_P(PipedNoise, EndsNormallyOrByRunningOutOfMemory) {
    const NoiseCase& c = GetParam();
    // Fixed seeds make a failure repeatable, and the trace names the one at fault.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A new folder for each seed, since baltree leaves a report in its working folder when its
        // memory runs out.
        const TempDir dir;
        const Outcome o = run({{c.program}, dir.path()}, noiseLines(seed, 6000, c.leads, c.excluded), 20s);
        ASSERT_FALSE(o.timedOut);
        ASSERT_EQ(o.signal, 0);
        EXPECT_TRUE(o.exitCode == 0 || o.exitCode == c.stopCode) << o.exitCode;
        // At least the picture's 25 lines; a stop for lack of memory adds its message below them.
        EXPECT_GE(lineCount(o.out), 25u);
        // Checked for a normal end only, because baltree's stop writes a line to standard error.
        if (o.exitCode == 0) {
            EXPECT_EQ(o.err, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pipes, PipedNoise,
                         testing::Values(NoiseCase{"treebuild", treebuildPath, "abcdefghijklmnopqrstuvwxyz0", "", 1},
                                         NoiseCase{"treeedit", treeeditPath, "+-", "\b\x7f", 1},
                                         NoiseCase{"baltree", baltreePath, "abcdefghijklmnopqrstuvwxyz0", "", 150}),
                         [](const auto& info) { return std::string(info.param.label); });

// Here err is a shape, not plain text: # stands for a character that varies from run to run.
struct SignalCase {
    const char* label;
    const std::string& program;
    const char* input;
    int signal;
    int exitCode;
    const char* err;  // its shape
    const std::string& expected;
};

class SignalWhileWaiting : public testing::TestWithParam<SignalCase> {};

// Signals a program that has taken in its keys and waits for more. It must still print the tree
// built so far, and end with a code of its own choosing.
TEST_P(SignalWhileWaiting, EndsWithThePicture) {
    const SignalCase& c = GetParam();
    const TempDir dir;
    Child child({{c.program}, dir.path()});
    // The pipe stays open after this and the input has no terminator, so the program waits for the
    // next key instead of finishing.
    child.write(c.input);
    // Without this wait the signal could arrive before all keys were read, and the picture would
    // lack nodes.
    ASSERT_TRUE(child.waitUntilIdle(5s));
    child.signal(c.signal);
    const Outcome o = child.finish(5s);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.out, c.expected);
    EXPECT_TRUE(hasShape(o.err, c.err)) << o.err;
    // The signal found the program in the C library, waiting on the open,
    // quiet pipe: the place is the line input's, as for Ctrl-C on a keyboard.
    if (c.signal == SIGINT && c.exitCode == 1 && hasShape(o.err, c.err)) {
        // "Run Time Error [" is 16 characters long, so the 8 digits of the address start at offset
        // 16. The shape is checked in the condition, which keeps the cut within the text.
        const std::string place = functionAt(c.program, o.err.substr(16, 8));
        EXPECT_NE(place.find("WindowServices::readString"), std::string::npos) << place;
    }
    // An end by a signal is not a runtime error, so baltree must not write its report either.
    EXPECT_FALSE(std::filesystem::exists(dir / "ERRORINF.$$$"));
}

// Most codes are 128 plus the signal's number: 143 for SIGTERM (15), 129 for SIGHUP (1), 130 for
// SIGINT (2). The exception is treebuild, which answers an interrupt with its own message and code
// 1.
INSTANTIATE_TEST_SUITE_P(
    Pipes, SignalWhileWaiting,
    testing::Values(
        SignalCase{"treebuildTerm", treebuildPath, "m\nf\nt\n", SIGTERM, 143, "", treebuildMFT},
        SignalCase{"treebuildInterrupt", treebuildPath, "m\nf\nt\n", SIGINT, 1,
                   "Run Time Error [########] User Break \n", treebuildMFT},
        SignalCase{"treeeditHangUp", treeeditPath, "+ba\n+ab\n+bz\n", SIGHUP, 129, "", treeeditBaAbBz},
        SignalCase{"baltreeTerm", baltreePath, "1\n2\n3\n", SIGTERM, 143, "", baltree123},
        SignalCase{"baltreeInterrupt", baltreePath, "1\n2\n3\n", SIGINT, 130, "", baltree123}),
    [](const auto& info) { return std::string(info.param.label); });

struct UnreadCase {
    const char* label;
    const std::string& program;
    std::string input;
    int exitCode;
    const char* err;
};

class UnreadOutput : public testing::TestWithParam<UnreadCase> {};

// Writing to a pipe without a reader raises SIGPIPE, which by default kills the process. The
// program must outlive that and end with the code it would have had anyway.
TEST_P(UnreadOutput, EndsQuietly) {
    const UnreadCase& c = GetParam();
    const TempDir dir;
    // The third member makes standard output a pipe that nobody reads.
    const Outcome o = run({{c.program}, dir.path(), true}, c.input);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.err, c.err);
}

// The out of memory case shows that the report is still written and announced on standard error
// when the picture itself has nowhere to go.
INSTANTIATE_TEST_SUITE_P(
    Pipes, UnreadOutput,
    testing::Values(UnreadCase{"treebuild", treebuildPath, "m\nf\n00\n", 0, ""},
                    UnreadCase{"treeedit", treeeditPath, "+ab\nx\n", 0, ""},
                    UnreadCase{"baltreeOutOfMemory", baltreePath, sortedKeys("", 3000), 150,
                               "Runtime Error - ERRORINF.$$$ Created\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A standard stream that fails, other than the picture's: the words going to
// a full disk or to a reader that went away, keys that cannot be read. The
// picture is printed as it would be; a failed write is said as a failed
// picture is, a read error as the standard tools say it.
struct StreamCase {
    // The redirections are shell text put after the program's arguments. plainInput holds the keys
    // for a second, undisturbed run whose picture is the expected one, and it may differ from the
    // input when that cannot be read.
    const char* label;
    const std::string& program;
    const char* streams;  // redirections in sh
    std::string input;
    std::string plainInput;  // the picture is the one printed for these keys
    int exitCode;
    const char* err;
    bool unreadOutput = false;  // standard output a pipe nobody reads
};

class FailingStream : public testing::TestWithParam<StreamCase> {};

TEST_P(FailingStream, IsSaidAndEndsTheRunWithItsCode) {
    const StreamCase& c = GetParam();
    const TempDir dir;
    // The argument after the script becomes $0, so the program's path reaches the shell as one
    // word whatever characters it has. exec puts the program in the shell's place, so the exit
    // code is its own.
    const Outcome o = run({{"/bin/sh", "-c", "exec \"$0\" --explain " + std::string(c.streams), c.program}, dir.path(),
                           c.unreadOutput},
                          c.input);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_EQ(o.err, c.err);
    // Compared with a run without --explain and without redirections, so the words must not change
    // the picture. With an unread pipe there is no output to compare.
    if (!c.unreadOutput) {
        EXPECT_EQ(o.out, run({{c.program}, dir.path()}, c.plainInput).out);
    }
}

// /dev/full refuses each write for lack of space. In "2>&1 > /dev/null" the order counts: standard
// error first takes over the unread pipe, then standard output is sent away, so only the words
// meet the missing reader. Reading "/" fails because it is a directory, so the "m" never arrives
// and the picture is that of empty input.
INSTANTIATE_TEST_SUITE_P(
    Pipes, FailingStream,
    testing::Values(StreamCase{"wordsToAFullDisk", treebuildPath, "2> /dev/full", "m\nf\n00\n", "m\nf\n00\n", 1, ""},
                    // The heap's stop keeps its code; its own message is lost there too.
                    StreamCase{"wordsToAFullDiskAtAStop", baltreePath, "2> /dev/full", sortedKeys("", 3000),
                               sortedKeys("", 3000), 150, ""},
                    StreamCase{"wordsToAReaderGone", treeeditPath, "2>&1 > /dev/null", "+ab\nx\n", "", 0, "", true},
                    StreamCase{"stdinUnreadable", treebuildPath, "< /", "m\n", "", 1,
                               "treebuild: read error: Is a directory\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
