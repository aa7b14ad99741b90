#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tidewell {

// The skin's in-memory picture: rows from the top, stride width × 4, each pixel the bytes B, G, R, A (a
// little-endian 0xAARRGGBB) with straight alpha; alpha 0 is fully transparent.
//
// The pixels are either its own or borrowed from a skin store, and the image always knows which: borrowed
// pixels are never freed or written here. Giving the image new content (any operation, another look-up)
// forgets borrowed pixels and frees its own.
class PixelImage {
public:
    static constexpr std::uint32_t kBytesPerPixel = 4;
    // Larger sides are refused everywhere: a skin store holds 16-bit sizes, and byte counts then stay far
    // from overflowing.
    static constexpr std::uint32_t kMaxSide = 65535;

    PixelImage() = default;
    PixelImage(const PixelImage&) = delete;
    PixelImage& operator=(const PixelImage&) = delete;
    PixelImage(PixelImage&& other) noexcept;
    PixelImage& operator=(PixelImage&& other) noexcept;
    ~PixelImage() = default;

    // width × height × 4, or none when a side is above kMaxSide.
    static std::optional<std::size_t> ByteCount(std::uint32_t width, std::uint32_t height);

    std::uint32_t BytesPerPixel() const { return kBytesPerPixel; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    bool HasPixels() const { return borrowed_ != nullptr || !owned_.empty(); }
    // Every operation that reads an image treats an empty one as absent.
    bool IsEmpty() const { return !HasPixels() || width_ == 0 || height_ == 0; }
    bool IsBorrowed() const { return borrowed_ != nullptr; }

    std::span<const std::uint8_t> Bytes() const;
    // Only pixels of its own can be changed; empty for borrowed ones (see MakeOwned).
    std::span<std::uint8_t> MutableBytes();
    // The pixel at (x, y) as 0xAARRGGBB; the caller keeps x and y inside the image.
    std::uint32_t PixelAt(std::uint32_t x, std::uint32_t y) const;

    // Installs content of its own. False, and nothing changed, when the array does not hold exactly
    // width × height pixels.
    bool Adopt(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);
    // Points at pixels that someone else owns. False, and nothing changed, when the span does not hold
    // exactly width × height pixels.
    bool Borrow(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);
    // Frees pixels of its own, forgets borrowed ones: width, height and pixels become nothing.
    void Clear();
    // Replaces borrowed pixels by a copy of its own so that they may be changed. False only when the copy
    // cannot be allocated.
    bool MakeOwned();

private:
    std::vector<std::uint8_t> owned_;
    const std::uint8_t* borrowed_ = nullptr;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// An image's size as ints, for layout arithmetic; 0 for an image without pixels.
inline int WidthOf(const PixelImage& image) {
    return image.IsEmpty() ? 0 : static_cast<int>(image.Width());
}
inline int HeightOf(const PixelImage& image) {
    return image.IsEmpty() ? 0 : static_cast<int>(image.Height());
}

// A new zero-filled (transparent black) pixel array; none when the size is refused or memory runs out.
std::optional<std::vector<std::uint8_t>> AllocatePixels(std::uint32_t width, std::uint32_t height);

} // namespace tidewell
