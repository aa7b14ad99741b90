/*
 * Holds an image's pixels either in its own vector or behind a borrowed pointer, and a non-null
 * borrowed_ decides which one Bytes reads. Adopt and Borrow check the byte count before touching
 * any member, so size and pixels always agree. Borrowed memory has to stay valid until the image
 * is given other content, cleared or made owned.
 */
#include "pixel_image.h"

#include <cstring>
#include <new>
#include <utility>

namespace tidewell {

PixelImage::PixelImage(PixelImage&& other) noexcept
    : owned_(std::move(other.owned_)), borrowed_(std::exchange(other.borrowed_, nullptr)),
      width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)) {
    other.owned_.clear();
}

PixelImage& PixelImage::operator=(PixelImage&& other) noexcept {
    if (this != &other) {
        owned_ = std::move(other.owned_);
        // A moved-from vector is only promised to be valid, not empty; clearing it makes HasPixels
        // false for the source.
        other.owned_.clear();
        borrowed_ = std::exchange(other.borrowed_, nullptr);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

std::optional<std::size_t> PixelImage::ByteCount(std::uint32_t width, std::uint32_t height) {
    if (width > kMaxSide || height > kMaxSide)
        return std::nullopt;
    // Widened before multiplying, since 65535 × 65535 × 4 is 17,179,344,900 and exceeds 32 bits. A
    // zero side gives 0, not none.
    return std::size_t(width) * height * kBytesPerPixel;
}

std::span<const std::uint8_t> PixelImage::Bytes() const {
    if (borrowed_ != nullptr)
        return {borrowed_, std::size_t(width_) * height_ * kBytesPerPixel};
    return {owned_.data(), owned_.size()};
}

std::span<std::uint8_t> PixelImage::MutableBytes() {
    if (borrowed_ != nullptr)
        return {};
    return {owned_.data(), owned_.size()};
}

std::uint32_t PixelImage::PixelAt(std::uint32_t x, std::uint32_t y) const {
    std::uint32_t value = 0;
    std::memcpy(&value, Bytes().data() + (std::size_t(y) * width_ + x) * kBytesPerPixel, sizeof value);
    return value;
}

bool PixelImage::Adopt(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    std::optional<std::size_t> count = ByteCount(width, height);
    if (!count || pixels.size() != *count)
        return false;
    owned_ = std::move(pixels);
    borrowed_ = nullptr;
    width_ = width;
    height_ = height;
    return true;
}

bool PixelImage::Borrow(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    std::optional<std::size_t> count = ByteCount(width, height);
    // Unlike Adopt, this refuses an empty span: its data pointer may be null, which would read as
    // not borrowed.
    if (!count || pixels.size() != *count || pixels.empty())
        return false;
    owned_ = {};
    borrowed_ = pixels.data();
    width_ = width;
    height_ = height;
    return true;
}

void PixelImage::Clear() {
    owned_ = {};
    borrowed_ = nullptr;
    width_ = 0;
    height_ = 0;
}

bool PixelImage::MakeOwned() {
    if (borrowed_ == nullptr)
        return true;
    try {
        // Bytes still reads through borrowed_ here, so the pointer is dropped only after the copy;
        // if allocation fails, the image goes on borrowing.
        std::span<const std::uint8_t> bytes = Bytes();
        owned_.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    borrowed_ = nullptr;
    return true;
}

std::optional<std::vector<std::uint8_t>> AllocatePixels(std::uint32_t width, std::uint32_t height) {
    std::optional<std::size_t> count = PixelImage::ByteCount(width, height);
    if (!count)
        return std::nullopt;
    try {
        return std::vector<std::uint8_t>(*count, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace tidewell
