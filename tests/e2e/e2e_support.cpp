/*
 * Runs the programs under test and observes them, either over three pipes or inside a private tmux
 * server whose pane is read back as a grid of cells. On the pipe side a child is forked and pumped
 * until it is reaped, and each tmux command is itself run that way. On the terminal side the
 * captured text and its colour sequences are parsed into a Screen, which is polled until a
 * condition holds. Shell scripts in the pane report back through files in a temporary directory,
 * renamed into place so that a reader finds them whole.
 */
#include "e2e_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace e2e {
namespace {

// A UTF-8 locale for the programs and tmux, whatever the tests run under:
// the pictures the tests expect are in UTF-8.
void useUtf8Locale() {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        // setlocale only probes here: the first name the system has goes into LC_ALL, which
        // outranks the other locale variables, and this process returns to the C locale. With none
        // installed the environment stays as it was.
        if (std::setlocale(LC_CTYPE, name) != nullptr) {
            std::setlocale(LC_CTYPE, "C");
            ::setenv("LC_ALL", name, 1);
            return;
        }
    }
}

// A child that ends early must not take the test down with it.
const bool pipeSignalIgnored = [] {
    // With the signal ignored, writing to a pipe nobody reads fails with EPIPE, which pump
    // handles. As a constant's initialiser this runs at program start, before a test's Child
    // copies the environment.
    std::signal(SIGPIPE, SIG_IGN);
    ::unsetenv("TMUX");  // never the tmux the tests may run in
    ::unsetenv("NO_COLOR");  // the pictures the tests expect are in colour unless a test says otherwise
    useUtf8Locale();
    return true;
}();

// Call it straight after the failed call: the text comes from errno, which a later library call
// may change.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void makePipe(int fds[2]) {
    // Close-on-exec keeps these ends out of other programs started meanwhile, which would
    // otherwise hold a stream open. The copies dup2 makes for the child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there now; false at the end of the stream.
bool drain(int fd, std::string& into) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means empty but still open. A read of 0 is the end, and other errors count as the
        // end too, so the caller closes the descriptor. On a blocking descriptor the loop would
        // hang instead of getting here.
        return n < 0 && errno == EAGAIN;
    }
}

// The lead byte carries the length and the top bits, each later byte six more: U+2500 becomes E2
// 94 80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

char processState(pid_t pid) {
    // Read at once: a process may go while its file is read.
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return '?';
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const std::string_view all(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The command's name stands in parentheses and may hold some itself, so the last one ends it.
    // In "42 (a) b) S 1" the state is two characters further on: S.
    const std::size_t paren = all.rfind(')');
    return paren == std::string_view::npos || paren + 2 >= all.size() ? '?' : all[paren + 2];
}

std::string shellQuote(std::string_view s) {
    std::string q = "'";
    for (char c : s) {
        // Within single quotes only the quote itself is special, so it closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tree-e2e.XXXXXX";
    // mkdtemp writes the name it chose over the X's, so the pattern must be a writable string and
    // is the path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// A file that is missing or cannot be opened reads as empty; callers that may look too early rely
// on that.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Child::Child(const Launch& launch) {
    std::vector<std::string> env = launch.env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // The name keeps its '=', so an entry FOO=1 in the launch replaces an inherited FOO but
        // leaves FOOBAR alone.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(launch.env.begin(), launch.env.end(), [&](const std::string& v) { return v.starts_with(name); }))
            env.emplace_back(entry);
    }
    // These arrays only point into env and launch.argv, which must not change until execve. They
    // are built before the fork, so the child has no memory to allocate, which could hang if
    // another thread held the allocator's lock.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : launch.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    makePipe(err);
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // An ignored signal stays ignored across execve, so the program would otherwise inherit
        // the setting made for the tests.
        std::signal(SIGPIPE, SIG_DFL);
        if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Only the parent's ends are open now. Had it kept the write ends of out and err, it would
    // never see those streams end.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    // With no reader left, what the child writes to standard output fails with SIGPIPE or EPIPE.
    if (launch.stdoutUnread) {
        ::close(out_);
        out_ = -1;
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) setNonBlocking(fd);
}

Child::~Child() {
    // A reaped child is not signalled, as its pid may belong to another process by now. One still
    // running is killed and waited for, so no zombie stays.
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {in_, out_, err_})
        if (fd >= 0) ::close(fd);
}

void Child::closeStdin() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

// One round of traffic: waits at most pollMillis for something to do, writes what the child will
// take, reads both outputs and checks whether it has ended. True while the child runs, false from
// the round that reaps it.
bool Child::pump(int pollMillis) {
    if (reaped_) return false;
    // poll skips negative descriptors, so closed streams need no case of their own. Stdin is
    // watched only while bytes are pending: a pipe with room is always writable, and poll would
    // never wait.
    pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {-1, POLLOUT, 0}};
    if (in_ >= 0 && !pending_.empty()) fds[2].fd = in_;
    ::poll(fds, 3, pollMillis);
    if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
        // The write may take only part of the bytes; the rest stays pending for the next round.
        const ssize_t n = ::write(in_, pending_.data(), pending_.size());
        if (n > 0) pending_.erase(0, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EPIPE) pending_.clear();  // the child has stopped reading
    }
    // Input ends only after the last pending byte has gone, or the child would miss the tail.
    if (in_ >= 0 && pending_.empty() && closeWanted_) closeStdin();
    if (out_ >= 0 && !drain(out_, outcome_.out)) {
        ::close(out_);
        out_ = -1;
    }
    if (err_ >= 0 && !drain(err_, outcome_.err)) {
        ::close(err_);
        err_ = -1;
    }
    int status = 0;
    // WNOHANG gives 0 while the child runs, so the rounds go on even when it has closed both
    // outputs.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    reaped_ = true;
    if (WIFEXITED(status)) outcome_.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome_.signal = WTERMSIG(status);
    // Whatever it wrote is in the pipes now, even if someone it left behind
    // still holds them.
    if (out_ >= 0) drain(out_, outcome_.out);
    if (err_ >= 0) drain(err_, outcome_.err);
    return false;
}

// Waits until the child has read all its input and sleeps, presumably for more. False when it ends
// first or time runs out.
bool Child::waitUntilIdle(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int quietLooks = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!pump(2)) return false;
        int unread = 0;
        // FIONREAD on the write end counts the bytes the child has not read yet. Stdin has to be
        // open still: once it is closed no look counts as idle.
        const bool taken = pending_.empty() && in_ >= 0 && ::ioctl(in_, FIONREAD, &unread) == 0 && unread == 0;
        // 'S' is an interruptible sleep, as in a blocking read. A child may also sleep briefly in
        // mid-work, so three looks in a row must agree, and any other look starts the count again.
        quietLooks = taken && processState(pid_) == 'S' ? quietLooks + 1 : 0;
        if (quietLooks >= 3) return true;
    }
    return false;
}

void Child::signal(int sig) { ::kill(pid_, sig); }

Outcome Child::finish(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pump(5)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The loop goes on after the kill, so the child is still reaped and the output it
            // wrote before is returned along with the flag.
            outcome_.timedOut = true;
            ::kill(pid_, SIGKILL);
        }
    }
    return outcome_;
}

Outcome run(const Launch& launch, std::string_view input, Millis timeout) {
    Child child(launch);
    child.write(input);
    child.closeInput();
    return child.finish(timeout);
}

std::string functionAt(const std::string& program, std::string_view place) {
    if (std::string(ADDR2LINE_PATH).empty())
        throw std::runtime_error("addr2line was not found when the tests were configured");
    // With -f the function's name comes on the line before the source position, so the first line
    // is enough. The place is given as hex digits without 0x.
    const Outcome o = run({{ADDR2LINE_PATH, "-f", "-C", "-e", program, "0x" + std::string(place)}}, "");
    return o.out.substr(0, o.out.find('\n'));
}

std::string Screen::text(int column, int row, int count) const {
    std::string s;
    for (int c = column; c < column + count && c < columns; ++c) appendUtf8(s, at(c, row).ch);
    return s;
}

std::string Screen::row(int r) const {
    // Trailing blanks go whatever their colours, so a row of coloured spaces comes out empty.
    int end = columns;
    while (end > 0 && at(end - 1, r).ch == U' ') --end;
    return text(0, r, end);
}

std::string Screen::dump() const {
    std::string s = "screen " + std::to_string(columns) + "x" + std::to_string(rows) + ", cursor " +
                    std::to_string(cursorX) + "," + std::to_string(cursorY) + (cursorShown ? "" : " hidden") + "\n";
    for (int r = 0; r < rows; ++r) {
        if (r < 10) s += ' ';
        s += std::to_string(r);
        s += '|';
        s += row(r);
        s += '\n';
    }
    return s;
}

namespace {

// Applies one sequence's numbers in order to the colours in force. Bright colours become 8 to 15,
// the numbers the 256-colour form uses: 92 and 38;5;10 both give 10. Attributes such as bold match
// no branch and change nothing.
void applySgr(const std::vector<int>& params, Colours& colours) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int p = params[i];
        if (p == 0) colours = Colours{};
        else if (p >= 30 && p <= 37) colours.fg = p - 30;
        else if (p == 39) colours.fg = Default;
        else if (p >= 40 && p <= 47) colours.bg = p - 40;
        else if (p == 49) colours.bg = Default;
        else if (p >= 90 && p <= 97) colours.fg = p - 90 + 8;
        else if (p >= 100 && p <= 107) colours.bg = p - 100 + 8;
        else if ((p == 38 || p == 48) && i + 1 < params.size()) {
            int& target = p == 38 ? colours.fg : colours.bg;
            if (params[i + 1] == 5 && i + 2 < params.size()) {
                target = params[i + 2];
                // Leaves i on the last number used, and the loop steps past it: in 38;5;10;44 it
                // goes from 0 to 2, and 44 is read next as a background.
                i += 2;
            } else if (params[i + 1] == 2) {
                target = -2;  // a true colour: never one the programs send
                i += 4;
            }
        }
    }
}

}  // namespace

bool looksLike(const ScreenCell& cell, char32_t ch, Colours colours) {
    if (cell.ch != ch) return false;
    if (ch != U' ') return cell.colours == colours;
    // A blank shows no foreground, so the rule is looser than for other characters. A cell the
    // capture never reached passes; otherwise the background must match, and the foreground may
    // also be the default.
    if (cell.colours.bg == Unreported) return true;
    return cell.colours.bg == colours.bg && (cell.colours.fg == colours.fg || cell.colours.fg == Default);
}

// Shifts, escape sequences and line feeds change the state, and each other character fills one
// cell. Colours carry over from one line to the next until a sequence changes them.
Screen parseCapture(std::string_view capture, int columns, int rows) {
    Screen screen;
    screen.columns = columns;
    screen.rows = rows;
    screen.cells.assign(static_cast<std::size_t>(columns) * rows, ScreenCell{U' ', Colours{Unreported, Unreported}});
    // The VT100's line drawing set, 5Fh to 7Eh.
    static constexpr std::u32string_view kLineDrawing = U"\u00A0◆▒␉␌␍␊°±␤␋┘┐┌└┼⎺⎻─⎼⎽├┤┴┬│≤≥π≠£·";
    Colours colours;
    bool lineDrawing = false;
    int row = 0;
    int column = 0;
    std::size_t i = 0;
    while (i < capture.size() && row < rows) {
        const auto byte = static_cast<unsigned char>(capture[i]);
        // Shift out selects the line drawing set and shift in leaves it; neither takes a column.
        if (byte == 0x0E || byte == 0x0F) {
            lineDrawing = byte == 0x0E;
            ++i;
            continue;
        }
        if (byte == 0x1B) {
            if (i + 1 < capture.size() && capture[i + 1] == '[') {
                std::size_t j = i + 2;
                // Starting with one 0 makes ESC[m the same as ESC[0m, a reset. Each separator
                // opens a new number, so 1;31 is read as 1 and 31.
                std::vector<int> params{0};
                while (j < capture.size() && ((capture[j] >= '0' && capture[j] <= '9') || capture[j] == ';' ||
                                              capture[j] == ':')) {
                    if (capture[j] == ';' || capture[j] == ':') params.push_back(0);
                    else params.back() = params.back() * 10 + (capture[j] - '0');
                    ++j;
                }
                if (j < capture.size() && capture[j] == 'm') applySgr(params, colours);
                // A sequence cut off by the end of the capture leaves i past the end, which the
                // loop's condition allows for.
                i = j + 1;
            } else {
                i += 2;
            }
            continue;
        }
        if (byte == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        char32_t c = byte;
        // The lead byte tells how many bytes follow, each adding six bits: E2 94 80 goes from 2 to
        // 0x94 to 0x2500.
        int extra = 0;
        if (byte >= 0xF0) c = byte & 0x07, extra = 3;
        else if (byte >= 0xE0) c = byte & 0x0F, extra = 2;
        else if (byte >= 0xC0) c = byte & 0x1F, extra = 1;
        ++i;
        for (; extra > 0 && i < capture.size(); --extra, ++i) c = (c << 6) | (capture[i] & 0x3F);
        if (lineDrawing && c >= 0x5F && c <= 0x7E) c = kLineDrawing[c - 0x5F];
        // Characters past the last column are counted but not stored; they would land in the next
        // row's cells.
        if (column < columns) screen.cells[static_cast<std::size_t>(row) * columns + column] = ScreenCell{c, colours};
        ++column;
    }
    return screen;
}

Tmux::Tmux(int columns, int rows, const std::vector<std::string>& argv, const std::filesystem::path& cwd)
    : columns_(columns), rows_(rows) {
    if (std::string(TMUX_PATH).empty()) throw std::runtime_error("tmux was not found when the tests were configured");
    socket_ = (socketDir_ / "tmux").string();
    std::vector<std::string> args{"new-session", "-d", "-s", "e2e", "-x", std::to_string(columns), "-y",
                                  std::to_string(rows), "-c", cwd.string()};
    args.insert(args.end(), argv.begin(), argv.end());
    tmux(args);
}

// Failure is let pass: the server may have gone with its last pane, and an exception leaving a
// destructor would end the test program.
Tmux::~Tmux() { tmux({"kill-server"}, false); }

Outcome Tmux::tmux(std::vector<std::string> args, bool mustSucceed) {
    // A socket of its own and an empty configuration keep this server apart from the user's tmux
    // and settings.
    std::vector<std::string> argv{TMUX_PATH, "-u", "-f", "/dev/null", "-S", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o = run(Launch{argv, {}, false}, "", 10s);
    if (mustSucceed && o.exitCode != 0)
        throw std::runtime_error("tmux " + args.front() + " failed (" + std::to_string(o.exitCode) + "): " + o.err);
    return o;
}

void Tmux::pipeTo(const std::filesystem::path& file) {
    tmux({"pipe-pane", "-t", "e2e", "cat >> " + shellQuote(file.string())});
}

void Tmux::keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"send-keys", "-t", "e2e"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

// With -l the text is typed as it stands, so "Enter" is five letters and not the key; -- lets it
// begin with a dash.
void Tmux::text(std::string_view literal) { tmux({"send-keys", "-t", "e2e", "-l", "--", std::string(literal)}); }

void Tmux::bytes(std::string_view raw) {
    // A handful of bytes per call keeps the command line short.
    for (std::size_t start = 0; start < raw.size(); start += 128) {
        std::vector<std::string> args{"send-keys", "-t", "e2e", "-H"};
        for (std::size_t i = start; i < raw.size() && i < start + 128; ++i) {
            char hex[3];
            // Without the cast a byte such as E9 would be sign-extended where char is signed,
            // print as ffffffe9 and be cut to ff.
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(raw[i]));
            args.emplace_back(hex);
        }
        tmux(args);
    }
}

void Tmux::paste(std::string_view raw) {
    const TempDir dir;
    // The unnamed stream closes at the end of this statement, so the file is complete before tmux
    // loads it.
    std::ofstream(dir / "paste", std::ios::binary) << raw;
    tmux({"load-buffer", "-b", "e2e", (dir / "paste").string()});
    tmux({"paste-buffer", "-d", "-b", "e2e", "-t", "e2e"});
}

void Tmux::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    // capture lays cells out by this size, so it changes only after tmux has taken the new one; a
    // failure has thrown by now.
    columns_ = columns;
    rows_ = rows;
}

std::string Tmux::paneTty() {
    const std::string out = tmux({"display-message", "-p", "-t", "e2e", "#{pane_tty}"}).out;
    return out.substr(0, out.find('\n'));
}

void Tmux::closePane() { tmux({"kill-pane", "-t", "e2e"}); }

Screen Tmux::capture() {
    // The cursor first: the programs place it after drawing, so a cursor seen
    // in its place means the cells captured next are drawn.
    const Outcome cursor = tmux({"display-message", "-p", "-t", "e2e", "#{cursor_x},#{cursor_y},#{cursor_flag}"});
    // -e keeps the colour sequences and -N the trailing spaces, without which coloured blanks at a
    // row's end would be lost.
    const Outcome pane = tmux({"capture-pane", "-p", "-e", "-N", "-t", "e2e"});
    Screen screen = parseCapture(pane.out, columns_, rows_);
    std::istringstream fields(cursor.out);
    char comma = 0;
    int shown = 0;
    fields >> screen.cursorX >> comma >> screen.cursorY >> comma >> shown;
    screen.cursorShown = shown != 0;
    return screen;
}

std::optional<Screen> Tmux::poll(const std::function<bool(const Screen&)>& ready, Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The screen is looked at before the clock, so even a timeout of zero gets one capture.
        Screen screen = capture();
        if (ready(screen)) return screen;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

Screen Tmux::waitFor(const std::function<bool(const Screen&)>& ready, std::string_view what, Millis timeout) {
    if (std::optional<Screen> screen = poll(ready, timeout)) return *screen;
    const Screen last = capture();
    // This records the failure but does not stop the test, so the caller goes on with a screen
    // that may lack what it waited for.
    ADD_FAILURE() << "timed out waiting for " << what << "\n" << last.dump();
    return last;
}

namespace {

// The pane's script. Keys given are written to a file first and piped in;
// then the terminal stays cooked, and a Ctrl-C reaches the shell too, which
// must outlive it to note the exit code.
std::string terminalScript(const std::filesystem::path& dir, const std::vector<std::string>& command,
                           const std::optional<std::string>& keys, std::string_view before, bool record) {
    std::string quoted;
    for (const std::string& arg : command) quoted += shellQuote(arg) + " ";
    if (keys) {
        std::ofstream(dir / "keys", std::ios::binary) << *keys;
        // A signal caught by a trap goes back to its default in the commands the shell starts,
        // while an ignored one would stay ignored. So Ctrl-C still reaches the program, and the
        // shell survives it.
        quoted = "trap : INT; cat keys | " + quoted;
    }
    // When recording, the shell waits for the file go, so nothing is drawn before the pipe is in
    // place. The exit code is saved before stty overwrites it, and rc appears by a rename, never
    // half written. The final sleep keeps the pane, and so the last picture, there to be captured.
    return std::string(before) + (record ? "until [ -e go ]; do sleep 0.01; done; " : "") +
           "stty -a > modes.before; " + quoted +
           "; rc=$?; stty -a > modes.after; echo $rc > rc.tmp; mv rc.tmp rc; exec sleep 60";
}

}  // namespace

TerminalRun::TerminalRun(const std::string& program, int columns, int rows, std::string_view before, bool record)
    : TerminalRun(std::vector<std::string>{program}, std::nullopt, columns, rows, before, record) {}

TerminalRun::TerminalRun(const std::vector<std::string>& command, const std::optional<std::string>& keys, int columns,
                         int rows, std::string_view before, bool record)
    : tmux_(columns, rows, {"/bin/sh", "-c", terminalScript(dir_.path(), command, keys, before, record)},
            dir_.path()) {
    if (!record) return;
    // The order matters: go releases the script, and output sent before the pipe exists would not
    // be recorded.
    tmux_.pipeTo(dir_ / "received");
    std::ofstream(dir_ / "go").close();
}

std::string TerminalRun::received() const {
    // tmux passes the bytes on as it reads them; they are all there when
    // none have come for a while.
    std::string last = readFile(dir_ / "received");
    // Ten equal looks 10 ms apart count as quiet, and a change restarts the count. After 300
    // looks, about three seconds, it returns what there is.
    for (int quiet = 0, looks = 0; quiet < 10 && looks < 300; ++looks) {
        std::this_thread::sleep_for(10ms);
        std::string now = readFile(dir_ / "received");
        quiet = now == last ? quiet + 1 : 0;
        last = std::move(now);
    }
    return last;
}

bool TerminalRun::ended() const { return std::filesystem::exists(dir_ / "rc"); }

int TerminalRun::waitForExit(Millis timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ended()) {
        // No exit code the shell notes is negative, so -1 can only mean that time ran out.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(10ms);
    }
    return std::stoi(readFile(dir_ / "rc"));
}

JobShell::JobShell() : tmux_(80, 26, {"/usr/bin/env", "PS1=$ ", "bash", "--norc", "--noprofile", "-i"}, dir_.path()) {}

void JobShell::line(std::string_view command) {
    if (!command.empty()) tmux_.text(command);
    tmux_.keys({"Enter"});
}

std::string JobShell::output(std::string_view command) {
    // The rename makes out appear only once the command has finished, so finding it means it is
    // complete.
    line(std::string(command) + " > out.tmp; mv out.tmp out");
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!std::filesystem::exists(dir_ / "out") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::string text = readFile(dir_ / "out");
    // Left in place, it would be taken at once for the next command's output.
    std::filesystem::remove(dir_ / "out");
    return text;
}

void JobShell::waitForText(std::string_view text) {
    std::string what = "'";
    what += text;
    what += "' shown";
    tmux_.waitFor(
        [&](const Screen& s) {
            // Rows are searched one by one, so text that wraps onto the next row is not found,
            // while the echo of a typed command is.
            for (int r = 0; r < s.rows; ++r)
                if (s.row(r).find(text) != std::string::npos) return true;
            return false;
        },
        what);
}

std::string modesOf(const std::string& tty) {
    const Outcome o = run({{"/bin/sh", "-c", "exec stty -F " + shellQuote(tty) + " -g"}}, "");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return o.out;
}

// Gives the environment entries that select a Latin-1 locale: an installed one if there is any,
// else one compiled into dir, where LOCPATH points. Empty when neither can be had.
std::vector<std::string> latin1Locale(const std::filesystem::path& dir) {
    for (const char* name : {"en_US.ISO-8859-1", "en_US.iso88591", "de_DE.ISO-8859-1", "de_DE.iso88591"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) {
            std::setlocale(LC_CTYPE, "C");
            return {std::string("LC_ALL=") + name};
        }
    }
    const std::string name = "en_US.ISO-8859-1";
    const Outcome o = run({{"/bin/sh", "-c", "exec localedef -i en_US -f ISO-8859-1 " + shellQuote((dir / name).string())}},
                          "", 60s);
    if (o.exitCode != 0 || !std::filesystem::exists(dir / name)) return {};
    return {"LOCPATH=" + dir.string(), "LC_ALL=" + name};
}

std::string withoutColourSequences(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, 3) == "\x1b[K") {
            i += 3;
            continue;
        }
        if (text.substr(i, 2) == "\x1b[") {
            const std::size_t end = text.find_first_not_of("0123456789;", i + 2);
            // Only sequences ending in m are dropped. Of another, such as ESC[2;5H, the ESC is
            // copied below and the rest follows as plain text, so cursor moves survive.
            if (end != std::string_view::npos && text[end] == 'm') {
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// Each # in the pattern stands for one upper-case hex digit, other characters for themselves:
// "0x##" matches "0x1F" but not "0x1f".
bool hasShape(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (pattern[i] == '#' ? !hex : c != pattern[i]) return false;
    }
    return true;
}

std::string noiseLines(std::uint32_t seed, std::size_t bytes, std::string_view leads, std::string_view excluded) {
    std::mt19937 random(seed);
    // The standard fixes what mt19937 yields, but not what its distributions do, so a plain
    // remainder keeps a seed's bytes the same with every library.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string out;
    // Checked between lines only, so the last line may carry the result past the size asked for.
    while (out.size() < bytes) {
        if (pick(1000) != 0) out += leads[static_cast<std::size_t>(pick(static_cast<int>(leads.size())))];
        for (int n = pick(10); n > 0; --n) {
            char c;
            // Line ends are drawn again, as they would split the line. The excluded characters
            // must leave some byte over, or this never ends.
            do c = static_cast<char>(pick(256));
            while (c == '\r' || c == '\n' || excluded.find(c) != std::string_view::npos);
            out += c;
        }
        static constexpr const char* ends[] = {"\r", "\n", "\r\n"};
        out += ends[pick(3)];
    }
    return out;
}

std::string sortedKeys(std::string_view prefix, int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) {
        keys += prefix;
        if (prefix == "+") {
            // Two characters from the 94 between '!' and '~', the first changing slowest, keep the
            // keys in byte order: 93 gives "!~" and 94 gives "\"!". They stay distinct up to 8836
            // keys.
            keys += static_cast<char>('!' + i / 94);
            keys += static_cast<char>('!' + i % 94);
        } else {
            // Starting at 100000 keeps six digits for up to 900000 keys, so order as text is order
            // as numbers.
            keys += std::to_string(100000 + i);
        }
        keys += '\n';
    }
    return keys;
}

std::string singleLined(std::string text) {
    const std::pair<std::string, std::string> swaps[] = {{"╔", "┌"}, {"═", "─"}, {"╗", "┐"}, {"║", "│"},
                                                         {"╚", "└"}, {"╝", "┘"}};
    for (const auto& [from, to] : swaps)
        for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

}  // namespace e2e
