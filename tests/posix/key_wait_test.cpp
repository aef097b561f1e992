/*
 * Checks KeyWait on pseudo-terminals, pipes and a directory: which keys it hands out, how often it
 * really waits and how it ends. Bytes go in through put, waitForInput returns once there is
 * something to act on, and drainKeys turns the queued keys into text to compare. What must arrive
 * while the test thread is blocked is sent by a Later, whose destructor joins its thread. A Later
 * therefore has to be declared after the descriptors and the KeyWait its action uses: locals are
 * destroyed in reverse order, so the thread is gone before they are.
 */
#include "posix/key_wait.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "support/pty.hpp"

namespace posix {
namespace {

using namespace std::chrono_literals;
using testing_support::Pty;
using testing_support::readable;

// The keys as text: characters as themselves, Enter as '\n', Erase as '\b'.
std::string drainKeys(KeyWait& keys) {
    std::string text;
    while (const std::optional<platform::KeyPress> key = keys.nextKey()) {
        if (key->kind == platform::KeyKind::Enter) text += '\n';
        else if (key->kind == platform::KeyKind::Erase) text += '\b';
        else text += static_cast<char>(key->code);
    }
    return text;
}

// Runs `action` on another thread after `delay`, unless it is dropped first.
class Later {
public:
    Later(std::chrono::milliseconds delay, std::function<void()> action)
        : thread_([this, delay, action = std::move(action)] {
              std::unique_lock lock(mutex_);
              // wait_for returns drop_: true means the destructor came first and the action is
              // skipped, false that the delay ran out. The action runs with mutex_ held, so a
              // destructor that comes meanwhile blocks until it has finished.
              if (!dropped_.wait_for(lock, delay, [this] { return drop_; })) action();
          }) {}
    ~Later() {
        {
            std::lock_guard lock(mutex_);
            drop_ = true;
        }
        dropped_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable dropped_;
    bool drop_ = false;
    std::thread thread_;  // last: it uses the members above
};

// A short write fails as well. The assertion leaves only this function, so the caller goes on
// after a failed put.
void put(int fd, std::string_view bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

const std::function<void()> nothing = [] {};

TEST(KeyWait, ReturnsTheKeysTypedOnATerminal) {
    Pty pty;
    pty.makeRaw();
    KeyWait keys(pty.slave(), true);
    pty.type("ab\x7f\r");
    // The bytes have to be there before the wait begins, or it could block and call the callback,
    // and waits would not stay 0.
    ASSERT_TRUE(readable(pty.slave()));
    int waits = 0;
    ASSERT_TRUE(keys.waitForInput([&] { ++waits; }));
    EXPECT_EQ(drainKeys(keys), "ab\b\n");
    EXPECT_EQ(waits, 0) << "input was waiting: no wait, no screen brought up to date";

    const Later late(100ms, [&] { put(pty.master(), "c"); });
    std::string typed;
    // A wait can return true with no key to take, so the loop runs until there is text.
    while (typed.empty()) {
        ASSERT_TRUE(keys.waitForInput([&] { ++waits; }));
        typed = drainKeys(keys);
    }
    EXPECT_EQ(typed, "c");
    EXPECT_EQ(waits, 1) << "a real wait brings the screen up to date first";
}

// Bytes, a pause, more bytes: on a keyboard the pause ends what is pending;
// from a pipe it means nothing.
struct PauseCase {
    const char* label;
    std::string before;
    std::string after;
    std::string onKeyboard;
    std::string fromPipe;
};

// gtest calls this to name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.label; }

class KeyWaitPause : public testing::TestWithParam<PauseCase> {};

// Ends with a wake-up well after the last bytes, so a wait that would go on
// for more returns.
std::string typedWithPause(int writeEnd, int readEnd, KeyWait& keys, const PauseCase& c) {
    put(writeEnd, c.before);
    EXPECT_TRUE(readable(readEnd));
    EXPECT_TRUE(keys.waitForInput(nothing));
    std::string typed = drainKeys(keys);
    std::atomic<bool> done = false;
    const Later late(120ms, [&] {
        put(writeEnd, c.after);
        std::this_thread::sleep_for(120ms);
        // Set before the wake-up is written: the other way round, the loop could wake, still read
        // false and block with nothing more to come. If the loop sees it before the wake-up is
        // sent, the return destroys late, which waits for the action to end.
        done = true;
        put(keys.wakeUpFd(), "!");
    });
    while (!done) {
        EXPECT_TRUE(keys.waitForInput(nothing));
        typed += drainKeys(keys);
    }
    return typed;
}

TEST_P(KeyWaitPause, EndsWhatIsPendingOnAKeyboardOnly) {
    const PauseCase& c = GetParam();
    {
        Pty pty;
        pty.makeRaw();
        KeyWait keys(pty.slave(), true);
        EXPECT_EQ(typedWithPause(pty.master(), pty.slave(), keys, c), c.onKeyboard) << "keyboard";
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        KeyWait keys(fds[0], false);
        EXPECT_EQ(typedWithPause(fds[1], fds[0], keys, c), c.fromPipe) << "pipe";
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

// On a keyboard the pause drops a lone Esc, so "a" is a key of its own; from a pipe Esc and "a"
// belong together and give no text. CR, pause, LF is two Enters on a keyboard but one line end
// from a pipe. Likewise "\x1b[" followed by "Ab" types both letters on a keyboard, while from a
// pipe the "A" completes the sequence and only "b" is left.
INSTANTIATE_TEST_SUITE_P(KeyWait, KeyWaitPause,
                         testing::Values(PauseCase{"LoneEsc", "\x1b", "a", "a", ""},
                                         PauseCase{"CrThenLf", "x\r", "\ny", "x\n\ny", "x\ny"},
                                         PauseCase{"CutSequence", "\x1b[", "Ab", "Ab", "b"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(KeyWait, EndsWithTheInput) {
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        KeyWait keys(fds[0], false);
        // The input ends in the middle of a sequence, and the cut bytes must give no key.
        put(fds[1], "m\n\x1b[");
        ::close(fds[1]);
        std::string typed;
        int reads = 0;
        while (keys.waitForInput(nothing)) {
            typed += drainKeys(keys);
            // Keeps a wait that goes on returning true at the end of input from looping forever.
            ASSERT_LT(++reads, 10);
        }
        EXPECT_EQ(typed, "m\n");
        EXPECT_FALSE(keys.hungUp());
        EXPECT_EQ(keys.readError(), 0);
        ::close(fds[0]);
    }
    {
        // A read that fails is an end too, and says why.
        const int folder = ::open("/", O_RDONLY);
        ASSERT_GE(folder, 0);
        KeyWait keys(folder, false);
        EXPECT_FALSE(keys.waitForInput(nothing));
        EXPECT_EQ(keys.readError(), EISDIR);
        EXPECT_FALSE(keys.hungUp());
        ::close(folder);
    }
    {
        Pty pty;
        pty.makeRaw();
        KeyWait keys(pty.slave(), true);
        pty.closeMaster();  // the terminal hangs up
        int reads = 0;
        while (keys.waitForInput(nothing)) ASSERT_LT(++reads, 10);
        EXPECT_EQ(drainKeys(keys), "");
        EXPECT_TRUE(keys.hungUp());
        EXPECT_EQ(keys.readError(), 0) << "a hang-up is no read error";
    }
}

int wakeUpForTest = -1;
void wakeTheWait(int) {
    // kill signals the whole process, so this may run on a thread other than the waiting one; a
    // byte in the descriptor ends the wait either way. write is one of the functions a signal
    // handler may call.
    [[maybe_unused]] ssize_t n = ::write(wakeUpForTest, "", 1);
}

TEST(KeyWait, ASignalEndsTheWait) {
    Pty pty;
    pty.makeRaw();
    KeyWait keys(pty.slave(), true);
    // Stored before the handler is installed, so that the handler finds a valid descriptor.
    wakeUpForTest = keys.wakeUpFd();
    struct sigaction handler {}, before {};
    handler.sa_handler = wakeTheWait;
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &before), 0);
    {
        const Later signal(100ms, [] { ::kill(::getpid(), SIGUSR1); });
        // Should the signal not end it, a key typed much later does.
        const Later fallback(3000ms, [&] { put(pty.master(), "z"); });
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(keys.waitForInput(nothing));
        EXPECT_EQ(drainKeys(keys), "");
        // The limit lies between the signal at 100 ms and the fallback key at 3000 ms, so it tells
        // which of them ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
    }
    // The wake-up is used up: the next wait is a real one.
    int waits = 0;
    const Later late(100ms, [&] { put(pty.master(), "k"); });
    std::string typed;
    while (typed.empty() && keys.waitForInput([&] { ++waits; })) typed = drainKeys(keys);
    EXPECT_EQ(typed, "k");
    EXPECT_EQ(waits, 1);
    ::sigaction(SIGUSR1, &before, nullptr);
}

TEST(KeyWait, APauseEndsAtAWakeUpWhichItUsesUp) {
    Pty pty;
    pty.makeRaw();
    KeyWait keys(pty.slave(), true);
    {
        const Later wake(100ms, [&] { put(keys.wakeUpFd(), "w"); });
        const auto started = std::chrono::steady_clock::now();
        keys.waitForWakeUp(5000);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
    }
    // Else every pause after would end at once.
    const auto started = std::chrono::steady_clock::now();
    keys.waitForWakeUp(200);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 190ms);
    // A pause reads no keys.
    pty.type("a");
    keys.waitForWakeUp(10);
    EXPECT_TRUE(keys.waitForInput(nothing));
    EXPECT_EQ(drainKeys(keys), "a");
}

}  // namespace
}  // namespace posix
