#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tidewell {

// A decoded or drawn platform bitmap, seen from the pixel copies: rows of B, G, R, A pixels, stride bytes
// apart. Not owned.
struct BitmapView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;

    // The pixel at (x, y) as 0xAARRGGBB; none outside the bitmap (a failed read).
    std::optional<std::uint32_t> Read(std::uint32_t x, std::uint32_t y) const {
        if (pixels == nullptr || x >= width || y >= height)
            return std::nullopt;
        std::uint32_t value = 0;
        std::memcpy(&value, pixels + stride * y + std::size_t(x) * 4, sizeof value);
        return value;
    }
};

} // namespace tidewell
