#pragma once
// What --annotate adds to a tree's picture: each node box's balance on its
// top frame and its height on its bottom frame, and the path of the line
// just applied in frames of their own.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/options.hpp"
#include "screen/window_services.hpp"
#include "tree/key.hpp"

namespace screen {

// The double-line box characters of code page 437.
inline constexpr std::array<std::uint8_t, 9> kDoubleFrame{201, 205, 187, 186, 186, 200, 205, 188, 0};

inline constexpr std::uint8_t kPathFrameInk = 11;    // light cyan
inline constexpr std::uint8_t kPlacedFrameInk = 10;  // light green

// The path by key, so that it holds on a tree the line has rotated.
template <std::size_t L>
struct Marks {
    platform::Annotation style = platform::Annotation::Off;
    std::vector<tree::Key<L>> path;       // the boxes the line passed, the key it found too
    std::optional<tree::Key<L>> placed;   // the new key, or the one that took a deleted key's place

    bool onPath(const tree::Key<L>& key) const {
        return std::any_of(path.begin(), path.end(), [&](const tree::Key<L>& k) { return tree::compareKeys(k, key) == 0; });
    }
    bool isPlaced(const tree::Key<L>& key) const { return placed && tree::compareKeys(*placed, key) == 0; }
};

// The picture as it is where colours do not show, from one drawn in them:
// the path's frames, the only ones in its two colours, double-lined.
inline platform::Display doubleLined(const platform::Display& picture) {
    platform::Display out = picture;
    for (int y = 0; y < out.rows(); ++y)
        for (int x = 0; x < out.columns(); ++x) {
            platform::Cell& cell = out.at(x, y);
            const int ink = platform::inkOf(cell.attr);
            if (ink != kPathFrameInk && ink != kPlacedFrameInk) continue;
            for (std::size_t i = 0; i < 8; ++i)
                if (cell.code == kSingleFrame[i]) {
                    cell.code = kDoubleFrame[i];
                    break;
                }
        }
    return out;
}

// A node's figures: its height (a leaf 1) and its balance, the height of its
// right subtree minus that of its left.
struct Figures {
    int height, balance;
};

// `+1`, `0`, `-2`.
inline std::string balanceText(int balance) {
    char text[16];
    std::snprintf(text, sizeof text, "%+d", balance);
    return balance == 0 ? "0" : text;
}

// Right-aligned against the box's right corner, on the frame row `y`, when
// it fits the `inner` columns between the corners; else left out.
inline void figureOnFrame(WindowServices& services, int inner, int y, const std::string& text) {
    const int length = static_cast<int>(text.size());
    if (length > inner) return;
    services.writeOnFrame(inner - length + 1, y, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace screen
