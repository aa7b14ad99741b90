#pragma once

#include <algorithm>

namespace tidewell {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Edges as the toolkit's arithmetic uses them: right and bottom lie one past the last pixel.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static constexpr Rect FromSize(int x, int y, int width, int height) {
        return Rect{x, y, x + width, y + height};
    }
    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    constexpr bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr Rect Translated(int dx, int dy) const {
        return Rect{left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr Rect Intersected(const Rect& o) const {
        Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
               std::min(bottom, o.bottom)};
        if (r.IsEmpty())
            return Rect{};
        return r;
    }
    constexpr bool Intersects(const Rect& o) const { return !Intersected(o).IsEmpty(); }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle moved by the least amount that puts it inside the area; one larger than the area keeps its
// size and lies at the area's left or top edge, so that its caption stays reachable.
constexpr Rect KeptInside(const Rect& r, const Rect& area) {
    int dx = 0;
    if (r.right > area.right)
        dx = area.right - r.right;
    if (r.left + dx < area.left)
        dx = area.left - r.left;
    int dy = 0;
    if (r.bottom > area.bottom)
        dy = area.bottom - r.bottom;
    if (r.top + dy < area.top)
        dy = area.top - r.top;
    return r.Translated(dx, dy);
}

// A colour as three bytes plus alpha; alpha 255 is opaque.
struct Colour {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;

    // The packed form of the helpers: red in bits 0-7, green 8-15, blue 16-23.
    static constexpr Colour FromPacked(unsigned packed) {
        return Colour{static_cast<unsigned char>(packed & 0xFF),
                      static_cast<unsigned char>((packed >> 8) & 0xFF),
                      static_cast<unsigned char>((packed >> 16) & 0xFF), 255};
    }
    constexpr unsigned Packed() const {
        return unsigned(red) | (unsigned(green) << 8) | (unsigned(blue) << 16);
    }
    friend bool operator==(const Colour&, const Colour&) = default;
};

} // namespace tidewell
