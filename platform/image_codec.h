#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tidewell {

// Decoded pixels in the skin's layout: rows from the top, stride width × 4, each pixel B, G, R, A with
// straight (not premultiplied) alpha.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes an encoded picture (PNG, or any other format the platform reads). False when the bytes are no
// picture; out is then untouched.
bool DecodePicture(std::span<const std::uint8_t> bytes, DecodedImage& out);

// Encodes straight-alpha B, G, R, A pixels as PNG. False when the pixel count does not match the size or the
// encoder fails.
bool EncodePng(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& out);

} // namespace tidewell
