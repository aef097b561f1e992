#include "platform/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {
namespace {

// Sets a variable for the scope, or unsets it; puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(TerminalErasesInColour, OnlyGnuScreenIsTakenNotTo) {
    const struct {
        const char* term;
        const char* sty;   // set inside GNU screen
        const char* tmux;  // set inside tmux
        bool erases;
    } cases[] = {
        {"xterm-256color", nullptr, nullptr, true},
        {"linux", nullptr, nullptr, true},
        {nullptr, nullptr, nullptr, true},
        {"tmux-256color", nullptr, "/tmp/tmux-0/default,1,0", true},
        {"screen", nullptr, "/tmp/tmux-0/default,1,0", true},  // older tmux's default TERM
        {"screen", "1234.pts-0.host", nullptr, false},
        {"screen", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", false},  // screen inside tmux
        {"screen.xterm-256color", nullptr, nullptr, false},             // screen, seen over ssh
        {"xterm-256color", "1234.pts-0.host", nullptr, false},
        {"tmux-256color", "1234.pts-0.host", "/tmp/tmux-0/default,1,0", true},  // tmux inside screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "TERM=" << (c.term ? c.term : "(unset)") << " STY " << (c.sty != nullptr)
                                          << " TMUX " << (c.tmux != nullptr));
        const ScopedEnv term("TERM", c.term), sty("STY", c.sty), tmux("TMUX", c.tmux);
        EXPECT_EQ(terminalErasesInColour(), c.erases);
    }
}

}  // namespace
}  // namespace platform
