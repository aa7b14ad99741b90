/*
 * Derives a frame's border bands from alpha along one row and one column, then cuts its pieces by
 * those bounds. CutPiece triggers the scan on first use and passes inclusive rectangles to
 * CropImage. Nothing here resets zonesFound, so the bounds stay those of the first scan even if
 * image later receives other pixels. FlattenAlpha keeps zero alpha zero, so running it before or
 * after the scan gives the same bounds.
 */
#include "nine_slice_image.h"

#include "image_ops.h"

namespace tidewell {

namespace {

struct RunScan {
    std::int32_t first = 0; // x0 or y0
    std::int32_t firstEnd = 0;
    std::int32_t second = 0;
    std::int32_t secondEnd = 0;
};

// Scans one line for its first two opaque runs; a position outside the image counts as opaque.
template <typename IsOpaque> RunScan ScanRuns(std::uint32_t length, IsOpaque isOpaque) {
    RunScan scan;
    bool inside = false;
    bool seen = false;
    // For length 12 with opaque columns 0 to 2 and 9 to 11, first is 0, firstEnd becomes 2 at
    // column 3, and second becomes 9.
    for (std::uint32_t i = 0; i < length; ++i) {
        const auto at = static_cast<std::int32_t>(i);
        const bool opaque = isOpaque(i);
        if (opaque && !inside) {
            if (!seen) {
                scan.first = at;
                seen = true;
            } else {
                scan.second = at;
            }
            inside = true;
        } else if (!opaque && inside) {
            // A first run that ends at column 0 leaves firstEnd 0, which still reads as "not ended".
            if (scan.firstEnd == 0) {
                scan.firstEnd = at - 1;
                inside = false;
            } else {
                scan.secondEnd = at - 1;
                break;
            }
        }
    }
    // A run that touches the far edge meets no transparent pixel to end it, so its end is set
    // here; in the example above that is 11.
    if (scan.secondEnd == 0)
        scan.secondEnd = static_cast<std::int32_t>(length) - 1;
    return scan;
}

} // namespace

void NineSliceImage::FlattenAlpha() {
    if (image.IsEmpty() || !image.MakeOwned())
        return;
    std::span<std::uint8_t> bytes = image.MutableBytes();
    for (std::size_t i = 3; i < bytes.size(); i += 4)
        if (bytes[i] != 0)
            bytes[i] = 255;
}

void NineSliceImage::FindZones() {
    if (image.IsEmpty() || zonesFound)
        return;
    const std::uint32_t width = image.Width();
    const std::uint32_t height = image.Height();
    // For height 1 this gives row 1, outside the image; opaqueAt then answers opaque without
    // calling PixelAt, which does no bounds check.
    const std::uint32_t row = (height + 1) / 2;
    const std::uint32_t column = (width + 1) / 2;
    auto opaqueAt = [this, width, height](std::uint32_t x, std::uint32_t y) {
        return x >= width || y >= height || (image.PixelAt(x, y) >> 24) != 0;
    };
    RunScan across = ScanRuns(width, [&](std::uint32_t x) { return opaqueAt(x, row); });
    RunScan down = ScanRuns(height, [&](std::uint32_t y) { return opaqueAt(column, y); });
    x0 = across.first;
    x1 = across.firstEnd;
    x2 = across.second;
    x3 = across.secondEnd;
    y0 = down.first;
    y1 = down.firstEnd;
    y2 = down.second;
    y3 = down.secondEnd;
    zonesFound = true;
}

bool NineSliceImage::CutPiece(FramePiece piece, PixelImage& out) {
    if (image.IsEmpty())
        return false;
    if (!zonesFound)
        FindZones();
    // Inclusive bounds: left, top, last column, last row.
    Rect r;
    // With x1 2 and x2 9, Top spans columns 3 to 8. If the row held a single run, x2 stays 0,
    // Top's right bound becomes -1 and CropImage refuses it.
    switch (piece) {
    case FramePiece::TopLeft:
        r = {x0, y0, x1, y1};
        break;
    case FramePiece::TopRight:
        r = {x2, y0, x3, y1};
        break;
    case FramePiece::BottomLeft:
        r = {x0, y2, x1, y3};
        break;
    case FramePiece::BottomRight:
        r = {x2, y2, x3, y3};
        break;
    case FramePiece::Top:
        r = {x1 + 1, y0, x2 - 1, y1};
        break;
    case FramePiece::Left:
        r = {x0, y1 + 1, x1, y2 - 1};
        break;
    case FramePiece::Bottom:
        r = {x1 + 1, y2, x2 - 1, y3};
        break;
    case FramePiece::Right:
        r = {x2, y1 + 1, x3, y2 - 1};
        break;
    default:
        return false;
    }
    return CropImage(image, r, out, true, true);
}

} // namespace tidewell
