/*
 * Copies, keys, crops, rescales and scans 32-bit pixel arrays. Operations that may change an
 * image's size fill a separate array first and install it with Adopt as the last step, so the
 * source stays readable until then. The two that write in place call MakeOwned before
 * MutableBytes, which yields an empty span for borrowed pixels. DecodeImage chains both kinds:
 * ResizeImage sets the size, then CopyPixels fills every pixel.
 */
#include "image_ops.h"

#include "image_codec.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tidewell {

namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// Copying bytewise puts no alignment demand on the address. On a little-endian machine 0xFF112233
// lands as 33 22 11 FF.
void StorePixel(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
}

// Target index i of n takes this source index of s: each half of the target maps linearly onto the same half
// of the source, knees at (n - 2) / 2 and (s - 2) / 2, in wrapping 32-bit arithmetic, clamped to the last
// source index.
std::uint32_t StretchImageIndex(std::uint32_t i, std::uint32_t n, std::uint32_t s) {
    // With n 8 and s 4, k is 3 and c is 1, and targets 0 to 7 take sources 0, 1, 1, 1, 1, 2, 2, 3.
    // No divisor is 0: when k is 0 no i lies below it, and n - 1 - k is at least 1 from n 2
    // upwards. Sides up to 65535 keep the products within 32 bits.
    const std::uint32_t k = (n - 2) / 2;
    const std::uint32_t c = (s - 2) / 2;
    std::uint32_t mapped;
    if (n == 1)
        mapped = c; // the wrapped knee would be meaningless; a single pixel shows the source's middle
    else if (i < k)
        mapped = c - (k - i) * c / k;
    else if (i == k)
        mapped = c;
    else
        mapped = c + (s - 1 - c) * (i - k) / (n - 1 - k);
    // For s 1 the knee c wraps to 0x7FFFFFFF, and this clamp brings the index back to 0.
    return std::min(mapped, s - 1);
}

} // namespace

bool GetImageSize(const PixelImage& image, std::uint32_t& width, std::uint32_t& height) {
    if (image.IsEmpty()) {
        width = 0;
        height = 0;
        return false;
    }
    width = image.Width();
    height = image.Height();
    return true;
}

void ResizeImage(PixelImage& image, std::uint32_t width, std::uint32_t height, bool keepContent) {
    if (width == 0 || height == 0 || (width == image.Width() && height == image.Height()))
        return;
    // A refused size or failed allocation ends here without a signal, so a caller that depends on
    // the new size must compare it afterwards.
    std::optional<std::vector<std::uint8_t>> pixels = AllocatePixels(width, height);
    if (!pixels)
        return;
    if (keepContent && !image.IsEmpty()) {
        const std::size_t rowBytes = std::size_t(std::min(image.Width(), width)) * 4;
        const std::uint32_t rows = std::min(image.Height(), height);
        std::span<const std::uint8_t> old = image.Bytes();
        // Rows are copied singly because the strides differ: going from 4 columns to 2, row 1
        // moves from byte 16 to byte 8.
        for (std::uint32_t y = 0; y < rows; ++y)
            std::memcpy(pixels->data() + std::size_t(y) * width * 4,
                        old.data() + std::size_t(y) * image.Width() * 4, rowBytes);
    }
    image.Adopt(std::move(*pixels), width, height);
}

bool DecodeImage(std::span<const std::uint8_t> bytes, PixelImage& image) {
    if (bytes.empty())
        return false;
    DecodedImage decoded;
    if (!DecodePicture(bytes, decoded))
        return true;
    // If the resize is refused, the sizes differ and CopyPixels declines, which keeps the old
    // picture. If the size already matches, nothing happens here and CopyPixels itself replaces
    // borrowed pixels by owned ones.
    ResizeImage(image, decoded.width, decoded.height, true);
    BitmapView view{decoded.pixels.data(), decoded.width, decoded.height, std::size_t(decoded.width) * 4};
    CopyPixels(image, view, decoded.width, decoded.height);
    return true;
}

bool CopyPixels(PixelImage& image, const BitmapView& bitmap, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width != image.Width() || height != image.Height() || image.IsEmpty() ||
        !image.MakeOwned())
        return false;
    std::uint8_t* out = image.MutableBytes().data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
            StorePixel(out, bitmap.Read(x, y).value_or(kOpaqueBlack));
    return true;
}

void CopyPixelsKeyed(PixelImage& image, const BitmapView& bitmap, std::uint32_t keyColour,
                     std::uint32_t columns, std::uint32_t rows) {
    if (image.IsEmpty() || columns == 0 || rows == 0 || !image.MakeOwned())
        return;
    const std::uint32_t red = keyColour & 0xFF;
    const std::uint32_t green = (keyColour >> 8) & 0xFF;
    const std::uint32_t blue = (keyColour >> 16) & 0xFF;
    // Swaps red and blue to match the pixel layout: 0x00FF8000 becomes 0xFF0080FF. A bitmap pixel
    // with alpha below 255 never matches. With key 0, the black substituted for unreadable pixels
    // matches too, so those places keep the image's pixel.
    const std::uint32_t key = 0xFF000000u | (red << 16) | (green << 8) | blue;
    const std::uint32_t width = image.Width();
    std::uint8_t* out = image.MutableBytes().data();
    for (std::uint32_t y = 0; y < std::min(image.Height(), rows); ++y)
        for (std::uint32_t x = 0; x < std::min(width, columns); ++x) {
            std::uint32_t value = bitmap.Read(x, y).value_or(kOpaqueBlack);
            if (value != key)
                StorePixel(out + (std::size_t(y) * width + x) * 4, value);
        }
}

bool CropImage(const PixelImage& source, const Rect& rectangle, PixelImage& target, bool includeBottom,
               bool includeRight) {
    if (source.IsEmpty())
        return false;
    // Widened to 64 bits so that the difference of two ints cannot overflow. Left 2 and right 5
    // give 3 columns, or 4 with includeRight. A width or height of exactly 0 is not refused as
    // inverted.
    const std::int64_t width = std::int64_t(rectangle.right) - rectangle.left + (includeRight ? 1 : 0);
    const std::int64_t height = std::int64_t(rectangle.bottom) - rectangle.top + (includeBottom ? 1 : 0);
    // The last column and row, compared unsigned: -1 lies beyond every image too.
    const auto lastColumn = static_cast<std::uint32_t>(includeRight ? rectangle.right : rectangle.right - 1);
    const auto lastRow = static_cast<std::uint32_t>(includeBottom ? rectangle.bottom : rectangle.bottom - 1);
    if (lastColumn > source.Width() - 1 || lastRow > source.Height() - 1)
        return false;
    // An inverted rectangle, or one starting left of or above the image, would read outside the source.
    if (rectangle.left < 0 || rectangle.top < 0 || width < 0 || height < 0)
        return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::span<const std::uint8_t> from = source.Bytes();
    for (std::int64_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * rowBytes,
                    from.data() + (static_cast<std::size_t>(rectangle.top + y) * source.Width() +
                                   static_cast<std::size_t>(rectangle.left)) *
                                      4,
                    rowBytes);
    return target.Adopt(std::move(pixels), static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(height));
}

bool CopyImage(const PixelImage& source, PixelImage& target) {
    if (source.IsEmpty())
        return false;
    // For the same object it is enough that the pixels are owned, so no second array is made.
    if (&source == &target)
        return target.MakeOwned();
    std::optional<std::vector<std::uint8_t>> pixels = AllocatePixels(source.Width(), source.Height());
    if (!pixels)
        return false;
    std::span<const std::uint8_t> from = source.Bytes();
    std::memcpy(pixels->data(), from.data(), from.size());
    return target.Adopt(std::move(*pixels), source.Width(), source.Height());
}

bool StretchImage(const PixelImage& source, std::uint32_t width, std::uint32_t height, PixelImage& target) {
    if (source.IsEmpty() || width == 0 || height == 0)
        return false;
    // Comes before any index is computed, because it refuses the sides for which the products in
    // StretchImageIndex could overflow.
    std::optional<std::vector<std::uint8_t>> pixels = AllocatePixels(width, height);
    if (!pixels)
        return false;
    std::vector<std::uint32_t> columns(width);
    for (std::uint32_t i = 0; i < width; ++i)
        columns[i] = StretchImageIndex(i, width, source.Width());
    std::span<const std::uint8_t> from = source.Bytes();
    std::uint8_t* out = pixels->data();
    for (std::uint32_t j = 0; j < height; ++j) {
        const std::uint8_t* row =
            from.data() + std::size_t(StretchImageIndex(j, height, source.Height())) * source.Width() * 4;
        for (std::uint32_t i = 0; i < width; ++i, out += 4)
            std::memcpy(out, row + std::size_t(columns[i]) * 4, 4);
    }
    return target.Adopt(std::move(*pixels), width, height);
}

Region AlphaRegion(const PixelImage& image, std::uint8_t minAlpha, std::uint8_t maxAlpha) {
    Region region;
    if (image.IsEmpty())
        return region;
    auto inside = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t alpha = image.PixelAt(x, y) >> 24;
        return alpha >= minAlpha && alpha <= maxAlpha;
    };
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        std::uint32_t x = 0;
        while (x < image.Width()) {
            if (!inside(x, y)) {
                ++x;
                continue;
            }
            // The pixel at start is already known to match, so the inner loop advances at least
            // once. It stops one past the run, which serves as the exclusive right edge: matches
            // at columns 2 to 4 of row 3 give {2, 3, 5, 4}.
            const std::uint32_t start = x;
            while (x < image.Width() && inside(x, y))
                ++x;
            region.Unite(Rect{static_cast<int>(start), static_cast<int>(y), static_cast<int>(x),
                              static_cast<int>(y) + 1});
        }
    }
    return region;
}

} // namespace tidewell
