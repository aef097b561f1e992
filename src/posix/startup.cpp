/*
 * Settles what a program starts with: usable standard descriptors, the options of its command line
 * and the number of rows to draw, or an exit that says why not. claimStandardStreams has to come
 * before other files are opened, and its result goes to readCommandLine, which needs it to report
 * help that had nowhere to go. The options read there decide the flags that startupRows checks
 * against the terminal. Refusals go to standard error with status 2, so that standard output holds
 * only what was asked for.
 */
#include "posix/startup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "posix/option_table.hpp"
#include "posix/terminal_session.hpp"
#include "posix/write_all.hpp"

namespace posix {
namespace {

constexpr const char* kDelayRange = "(milliseconds, 0 to 60000)";
static_assert(platform::kLongestDelayMillis == 60000, "the help and the messages give the range");

// Returns writeAll's error number, 0 for success, which the --help path turns into the exit
// status.
int printUsage(int fd, const platform::Profile& p) {
    const std::string text = usageLines(p.name) + p.usage + optionsHelp();
    return writeAll(fd, text);
}

// Never returns, and callers rely on it: after a refused value they read the optional without a
// second test.
[[noreturn]] void refuse(const platform::Profile& p, const std::string& why) {
    writeAll(STDERR_FILENO, std::string(p.name) + ": " + why + "\n");
    printUsage(STDERR_FILENO, p);
    std::exit(2);
}

std::string quoted(std::string_view s) {
    std::string q(1, '\'');
    q += s;
    q += '\'';
    return q;
}

// Exact, case-sensitive match; "" and "Always" give nothing. The words also stand in the option
// table, which feeds the completion, and in the refusal's text, so a new one has to be added in
// all three.
std::optional<platform::ColourWhen> colourWhen(std::string_view s) {
    if (s == "auto") return platform::ColourWhen::Auto;
    if (s == "always") return platform::ColourWhen::Always;
    if (s == "never") return platform::ColourWhen::Never;
    return std::nullopt;
}

std::optional<platform::Format> format(std::string_view s) {
    if (s == "text") return platform::Format::Text;
    if (s == "svg") return platform::Format::Svg;
    if (s == "html") return platform::Format::Html;
    return std::nullopt;
}

std::optional<platform::Palette> palette(std::string_view s) {
    if (s == "screen") return platform::Palette::Screen;
    if (s == "print") return platform::Palette::Print;
    return std::nullopt;
}

// Digits only: "", "+5" and "1.5" give nothing, "0050" gives 50. At most nine digits are read, so
// the largest sum is 999999999, which a 32-bit int holds; the range check can then wait until
// after the loop, where 60000 passes and 60001 does not.
std::optional<int> delayMillis(std::string_view s) {
    if (s.empty() || s.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > platform::kLongestDelayMillis) return std::nullopt;
    return n;
}

}  // namespace

// A descriptor closed at start would be given to the next file opened, and output or messages
// would then land in that file. Each closed one of the three is therefore filled from /dev/null.
StandardStreams claimStandardStreams() {
    StandardStreams streams;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        // Writes to /dev/null succeed, so the closed output has to be remembered here or it could
        // not be reported later.
        if (fd == STDOUT_FILENO) streams.outputClosed = true;
    }
    return streams;
}

// An explicit always or never wins over both the terminal and NO_COLOR. In auto, NO_COLOR set but
// empty counts as not set.
bool coloursKept(const platform::Options& options, bool terminal) {
    if (options.colour != platform::ColourWhen::Auto) return options.colour == platform::ColourWhen::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return terminal && (noColour == nullptr || *noColour == 0);
}

// GNU style: a value is joined by '=', or follows --delay as the next
// argument; a later option overrides an earlier one.
platform::Options readCommandLine(int argc, char** argv, const platform::Profile& p, const StandardStreams& streams) {
    platform::Options options;
    const char* alone = nullptr;  // --help or --version, which take nothing else
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help" || arg == "--version") {
            // The first of them is only noted and the loop goes on, so "--help --bogus" is refused
            // for --bogus, not answered with the help.
            if (alone == nullptr) {
                alone = argv[i];
                help = arg != "--version";
            }
        } else if (arg == "--frames") {
            options.frames = true;
        } else if (arg == "--color") {
            options.colour = platform::ColourWhen::Always;
        } else if (arg.starts_with("--color=")) {
            // 8 is the length of "--color="; the cuts below follow their own prefixes in the same
            // way. An empty value is refused like any unknown word.
            const std::optional<platform::ColourWhen> when = colourWhen(arg.substr(8));
            if (!when)
                refuse(p, "invalid argument " + quoted(arg.substr(8)) + " for '--color' (auto, always or never)");
            options.colour = *when;
        } else if (arg == "--delay" || arg.starts_with("--delay=")) {
            std::string_view value;
            if (arg != "--delay") {
                value = arg.substr(8);
            } else if (i + 1 < argc) {
                // Takes the next argument whatever it looks like and steps past it: in "--delay
                // --step" the value is "--step", which is refused as no number.
                value = argv[++i];
            } else {
                refuse(p, std::string("option '--delay' requires an argument ") + kDelayRange);
            }
            const std::optional<int> millis = delayMillis(value);
            if (!millis) refuse(p, "invalid argument " + quoted(value) + " for '--delay' " + kDelayRange);
            options.delayMillis = *millis;
        } else if (arg == "--explain") {
            options.explain = true;
        } else if (arg == "--step") {
            options.step = true;
        } else if (arg.starts_with("--step=")) {
            refuse(p, "invalid argument " + quoted(arg.substr(7)) + " for '--step' (it takes none)");
        } else if (arg.starts_with("--format=")) {
            const std::optional<platform::Format> f = format(arg.substr(9));
            if (!f) refuse(p, "invalid argument " + quoted(arg.substr(9)) + " for '--format' (text, svg or html)");
            options.format = *f;
        } else if (arg.starts_with("--palette=")) {
            const std::optional<platform::Palette> name = palette(arg.substr(10));
            if (!name) refuse(p, "invalid argument " + quoted(arg.substr(10)) + " for '--palette' (screen or print)");
            options.palette = *name;
        } else if (arg == "--format" || arg == "--palette") {
            // For --format this reads: option '--format' requires an argument, joined by '='
            // (--format=svg).
            refuse(p, "option " + quoted(arg) + " requires an argument, joined by '=' (" + std::string(arg) +
                          (arg == "--format" ? "=svg)" : "=print)"));
        } else if (arg == "--annotate") {
            options.annotate = true;
        } else if (arg.starts_with("--annotate=")) {
            refuse(p, "invalid argument " + quoted(arg.substr(11)) + " for '--annotate' (it takes none)");
        } else if (arg.starts_with("--frames=")) {
            refuse(p, "invalid argument " + quoted(arg.substr(9)) + " for '--frames' (it takes none)");
        } else if (arg.starts_with("--explain=")) {
            refuse(p, "invalid argument " + quoted(arg.substr(10)) + " for '--explain' (it takes none)");
        } else if (i > 1 && std::string_view(argv[i - 1]) == "--color" && colourWhen(arg)) {
            // In "--color never" the bare --color has already been read as always, so the word
            // after it is a stray argument. The hint is given only for one of the three known
            // words; anything else gets the plain refusal below.
            refuse(p, "unexpected argument " + quoted(arg) + " (a value of --color is joined by '=': --color=" +
                          std::string(arg) + ")");
        } else {
            refuse(p, "unexpected argument " + quoted(arg));
        }
    }
    if (alone != nullptr) {
        // Any second argument is too many, even a valid one or a repeat: "--help --frames" passes
        // the loop and is refused here, naming '--help'.
        if (argc > 2) refuse(p, "unexpected argument " + quoted(alone));
        int error = help ? printUsage(STDOUT_FILENO, p)
                         : writeAll(STDOUT_FILENO, std::string(p.name) + " " TREE_VERSION "\n");
        // The text went into the /dev/null put in place of a closed output, so the write looked
        // fine; EBADF is the error it would have met without that.
        if (error == 0 && streams.outputClosed) error = EBADF;
        std::exit(reportWriteError(p.name, error) ? 1 : 0);
    }
    return options;
}

bool sameTerminal(int fd, int other) {
    if (!::isatty(fd) || !::isatty(other)) return false;
    struct stat a {}, b {};
    // Equal device numbers settle it for two descriptors of the same terminal device. A descriptor
    // opened through /dev/tty carries that device's own number instead, hence the second test by
    // session.
    if (::fstat(fd, &a) == 0 && ::fstat(other, &b) == 0 && a.st_rdev == b.st_rdev) return true;
    // Only the controlling terminal answers with the session it leads.
    const pid_t session = ::getsid(0);
    // For a terminal that is not the caller's controlling one tcgetsid gives -1, which does not
    // match the session.
    return ::tcgetsid(fd) == session && ::tcgetsid(other) == session;
}

bool errorsOnPictureTerminal() { return sameTerminal(STDOUT_FILENO, STDERR_FILENO); }

// The order of the checks matters: --step's demands come first, since output that is no terminal
// otherwise returns the standard rows at once, and the size is asked only of a terminal that can
// place the cursor.
int startupRows(const platform::Profile& p, bool wordsBelow, bool stepping) {
    if (stepping && ::isatty(STDIN_FILENO)) {
        writeAll(STDERR_FILENO, std::string(p.name) +
                                    " --step needs its keys from a file or a pipe, and takes the steps' keys on the "
                                    "terminal: e.g. " +
                                    p.name + " --step < keys.txt\n");
        std::exit(2);
    }
    if (stepping && !::isatty(STDOUT_FILENO)) {
        writeAll(STDERR_FILENO, std::string(p.name) +
                                    " --step needs its output on a terminal, to show the steps there; --frames "
                                    "prints every one of them as text\n");
        std::exit(2);
    }
    if (!::isatty(STDOUT_FILENO)) return platform::kStandardRows;
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        writeAll(STDERR_FILENO, std::string(p.name) +
                                    ": this terminal (TERM=dumb) cannot place the cursor; with its output on a pipe "
                                    "it prints the picture as text instead, e.g. " +
                                    p.name + " < keys.txt | cat\n");
        std::exit(2);
    }
    // These values stand in until the terminal answers; `sized` tells whether they may be
    // believed.
    int columns = platform::kColumns;
    int rows = platform::kStandardRows;
    const bool sized = terminalSize(STDOUT_FILENO, columns, rows);
    // --step's row and --explain's words on the terminal take the row below the picture.
    const auto noRowBelow = [&](const char* option, const char* forWhat, const char* remedy) {
        char size[48] = "does not say its size";
        if (sized) std::snprintf(size, sizeof size, "is %dx%d", columns, rows);
        char text[320];
        std::snprintf(text, sizeof text, "%s %s needs a terminal of at least %dx%d, %s (this one %s): %s\n", p.name,
                      option, platform::kColumns, platform::kStandardRows + 1, forWhat, size, remedy);
        writeAll(STDERR_FILENO, text);
        std::exit(2);
    };
    // Needs strictly more than kStandardRows, one row being kept from the picture. A terminal of
    // unknown size fails this, although without --step or words below it is simply taken to have
    // the standard rows.
    const bool rowBelow = sized && columns >= platform::kColumns && rows > platform::kStandardRows;
    if (stepping && !rowBelow)
        noRowBelow("--step", "for the row below the picture that says which step it shows", "make it taller");
    if (wordsBelow && !rowBelow)
        noRowBelow("--explain", "for its words on the row below the picture",
                   "make it taller, or send the words to a file with 2>file");
    // A terminal that will not say: assume the PC's.
    if (!sized) return platform::kStandardRows;
    // Reached only with a known size. Below, one row is held back even when both the words and the
    // steps are wanted, as they share it: 40 rows leave 39 for displayRows.
    if (columns < platform::kColumns || rows < platform::kStandardRows) {
        char text[160];
        std::snprintf(text, sizeof text, "%s needs a terminal of at least %dx%d (this one is %dx%d)\n", p.name,
                      platform::kColumns, platform::kStandardRows, columns, rows);
        writeAll(STDERR_FILENO, text);
        std::exit(2);
    }
    // The words, or where the steps are, take the last row.
    return platform::displayRows(p, rows - (wordsBelow || stepping ? 1 : 0));
}

}  // namespace posix
