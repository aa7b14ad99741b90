#include "image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cstring>
#include <limits>

namespace tidewell {

bool DecodePicture(std::span<const std::uint8_t> bytes, DecodedImage& out) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    // QImage's reader refuses pictures above its allocation limit, so a hostile header cannot make us
    // allocate gigabytes.
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return false;
    // Format_ARGB32 is 0xAARRGGBB in native order, that is B, G, R, A bytes on little-endian machines, and
    // not premultiplied.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> pixels(rowBytes * height);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(pixels.data() + rowBytes * y, image.constScanLine(static_cast<int>(y)), rowBytes);
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}

bool EncodePng(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
               std::vector<std::uint8_t>& out) {
    constexpr std::uint32_t kLimit = 65535; // the largest side a skin store can hold
    if (width == 0 || height == 0 || width > kLimit || height > kLimit ||
        pixels.size() != std::size_t(width) * height * 4)
        return false;
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)), pixels.data() + rowBytes * y, rowBytes);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    out.assign(encoded.begin(), encoded.end());
    return true;
}

} // namespace tidewell
