/*
 * Builds small pictures for the imaging tests and reads coordinates back out of their colours.
 * Pixels are 32-bit values stored row after row without padding, copied in the machine's byte
 * order, and handed to an image that then owns them.
 */
#pragma once

#include "pixel_image.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tidewell::test {

// A pixel that names its own place: blue = x, green = y, red 0xAB, opaque. Coordinates stay below 256.
inline std::uint32_t CoordinatePixel(std::uint32_t x, std::uint32_t y) {
    // Each coordinate keeps only its low eight bits, so column 256 would look like column 0.
    return 0xFF000000u | (0xABu << 16) | ((y & 0xFF) << 8) | (x & 0xFF);
}
inline std::uint32_t SourceX(std::uint32_t pixel) {
    return pixel & 0xFF;
}
inline std::uint32_t SourceY(std::uint32_t pixel) {
    return (pixel >> 8) & 0xFF;
}

inline std::vector<std::uint8_t> PixelBytes(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t (*pixel)(std::uint32_t, std::uint32_t)) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t value = pixel(x, y);
            // Copying bytes avoids treating the byte array as 32-bit integers, which the
            // language's aliasing rules do not allow.
            std::memcpy(bytes.data() + (std::size_t(y) * width + x) * 4, &value, 4);
        }
    return bytes;
}

inline PixelImage CoordinateImage(std::uint32_t width, std::uint32_t height) {
    PixelImage image;
    image.Adopt(PixelBytes(width, height, CoordinatePixel), width, height);
    return image;
}

inline PixelImage FilledImage(std::uint32_t width, std::uint32_t height, std::uint32_t value) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        std::memcpy(bytes.data() + i, &value, 4);
    PixelImage image;
    image.Adopt(std::move(bytes), width, height);
    return image;
}

// Needs an image that owns its pixels, since a borrowed one gives out no writable bytes, and a
// position inside it, because nothing is checked here.
inline void SetPixel(PixelImage& image, std::uint32_t x, std::uint32_t y, std::uint32_t value) {
    std::memcpy(image.MutableBytes().data() + (std::size_t(y) * image.Width() + x) * 4, &value, 4);
}

} // namespace tidewell::test
