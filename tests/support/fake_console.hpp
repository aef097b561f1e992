#pragma once
// A console for in-process runs: keys come from a list made beforehand, and
// the two ways the real one stops become exceptions a test can catch.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"
#include "platform/display.hpp"

namespace testing_support {

struct KeysRanOut : std::runtime_error {
    KeysRanOut() : std::runtime_error("no keys left") {}
};
struct InvalidWindow : std::runtime_error {
    InvalidWindow() : std::runtime_error("invalid window handle") {}
};

// Each byte a Character key, but '\n' is Enter and '\b' is Erase.
inline void appendKeys(std::vector<platform::KeyPress>& keys, std::string_view typed) {
    for (char c : typed) {
        if (c == '\n') keys.push_back({platform::KeyKind::Enter, 0});
        else if (c == '\b') keys.push_back({platform::KeyKind::Erase, 0});
        else keys.push_back({platform::KeyKind::Character, static_cast<std::uint8_t>(c)});
    }
}

class FakeConsole final : public platform::Console {
public:
    std::vector<platform::KeyPress> keys;
    std::size_t next = 0;
    // Called as each key is asked for, while the screen shows what came before.
    std::function<void(std::size_t index)> beforeKey;

    // One line typed and ended with Enter.
    void typeLine(std::string_view line) {
        appendKeys(keys, line);
        keys.push_back({platform::KeyKind::Enter, 0});
    }

    platform::KeyPress readKey() override {
        if (beforeKey) beforeKey(next);
        if (next == keys.size()) throw KeysRanOut{};
        return keys[next++];
    }
    [[noreturn]] void invalidWindow() override { throw InvalidWindow{}; }
};

// The codes of `count` cells from (column, row) as a string.
inline std::string codesAt(const platform::Display& display, int column, int row, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(display.at(column + i, row).code);
    return text;
}

}  // namespace testing_support
