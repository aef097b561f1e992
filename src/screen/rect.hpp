#pragma once
// A rectangle of screen cells, both corners inclusive. Empty when left > right
// or top > bottom.
#include <algorithm>

namespace screen {

struct Rect {
    int left, top, right, bottom;

    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
    constexpr bool empty() const { return left > right || top > bottom; }

    constexpr bool contains(int column, int row) const {
        return column >= left && column <= right && row >= top && row <= bottom;
    }
    constexpr bool contains(const Rect& r) const {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }

    constexpr Rect intersect(const Rect& r) const {
        return Rect{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                    std::min(bottom, r.bottom)};
    }

    // The smallest rectangle around both; an empty one adds nothing.
    constexpr Rect unite(const Rect& r) const {
        if (r.empty()) return *this;
        if (empty()) return r;
        return Rect{std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                    std::max(bottom, r.bottom)};
    }

    // Pulled inside `bounds` (which must not be empty) corner by corner, the
    // far corner first, the near one then no further than the far one: never
    // empty, and unchanged if it already lies inside.
    constexpr Rect clamp(const Rect& bounds) const {
        const int r = std::clamp(right, bounds.left, bounds.right);
        const int b = std::clamp(bottom, bounds.top, bounds.bottom);
        return Rect{std::clamp(left, bounds.left, r), std::clamp(top, bounds.top, b), r, b};
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Nothing at all: the start of a union.
inline constexpr Rect kNoRect{0, 0, -1, -1};

}  // namespace screen
