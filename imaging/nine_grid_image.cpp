#include "nine_grid_image.h"

#include "centre_anchored_map.h"
#include "image_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tidewell {

namespace {

// The source index for destination index d of a stretched middle span: start … dLast of the destination over
// start … sLast of the source, anchored on the middles of both spans.
std::uint32_t MiddleSpanIndex(std::uint32_t d, std::uint32_t start, std::uint32_t dLast,
                              std::uint32_t sLast) {
    const std::uint32_t dMid = start + (dLast - start + 1) / 2;
    const std::uint32_t sMid = start + (sLast - start + 1) / 2;
    return CentreAnchoredMap(d, start, dLast, dMid, sLast, sMid);
}

} // namespace

bool NineGridImage::StretchNineGrid(std::uint32_t width, std::uint32_t height, PixelImage& out) const {
    const std::uint32_t W = image.Width();
    const std::uint32_t H = image.Height();
    const std::uint64_t across = std::uint64_t(left) + right;
    const std::uint64_t down = std::uint64_t(top) + bottom;
    if (width == 0 || height == 0 || image.IsEmpty() || down > H || across > W)
        return false;
    // Below the margins the corners would overlap and overrun the rows.
    if (across > width || down > height)
        return false;
    if (width == W && height == H)
        return CopyImage(image, out);
    std::optional<std::vector<std::uint8_t>> buffer = AllocatePixels(width, height);
    if (!buffer)
        return false;

    const std::uint8_t* src = image.Bytes().data();
    std::uint8_t* dst = buffer->data();
    auto srcAt = [&](std::uint32_t x, std::uint32_t y) { return src + (std::size_t(y) * W + x) * 4; };
    auto dstAt = [&](std::uint32_t x, std::uint32_t y) { return dst + (std::size_t(y) * width + x) * 4; };
    auto copyEnds = [&](std::uint32_t fromRow, std::uint32_t toRow) {
        std::memcpy(dstAt(0, toRow), srcAt(0, fromRow), std::size_t(left) * 4);
        std::memcpy(dstAt(width - right, toRow), srcAt(W - right, fromRow), std::size_t(right) * 4);
    };

    // Corners.
    for (std::uint32_t y = 0; y < top; ++y)
        copyEnds(y, y);
    for (std::uint32_t k = 0; k < bottom; ++k)
        copyEnds(H - 1 - k, height - 1 - k);

    // Source row of each middle destination row and source column of each middle destination column. Where
    // the picture has no middle row or column at all the clamps would point one past it, so every index is
    // also kept inside the picture.
    const std::uint32_t rowLast = height - bottom - 1;
    const std::uint32_t srcRowLast = H - bottom - 1;
    std::vector<std::uint32_t> edgeRows;
    std::vector<std::uint32_t> centreRows;
    for (std::uint32_t y = top; y + bottom < height; ++y) {
        const std::uint32_t s = MiddleSpanIndex(y, top, rowLast, srcRowLast);
        edgeRows.push_back(std::min(std::max(std::min(s, srcRowLast), top), H - 1));
        centreRows.push_back(std::min(std::min(std::max(s, top), srcRowLast), H - 1));
    }
    const std::uint32_t columnLast = width - right - 1;
    const std::uint32_t srcColumnLast = W - right - 1;
    std::vector<std::uint32_t> columns;
    for (std::uint32_t x = left; x + right < width; ++x) {
        const std::uint32_t s = MiddleSpanIndex(x, left, columnLast, srcColumnLast);
        columns.push_back(std::min(std::max(std::min(s, srcColumnLast), left), W - 1));
    }

    // Left and right edges.
    for (std::size_t i = 0; i < edgeRows.size(); ++i)
        copyEnds(edgeRows[i], top + static_cast<std::uint32_t>(i));
    // Top and bottom edges.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto x = left + static_cast<std::uint32_t>(i);
        for (std::uint32_t k = 0; k < bottom; ++k)
            std::memcpy(dstAt(x, height - 1 - k), srcAt(columns[i], H - 1 - k), 4);
        for (std::uint32_t y = 0; y < top; ++y)
            std::memcpy(dstAt(x, y), srcAt(columns[i], y), 4);
    }
    // Centre.
    for (std::size_t j = 0; j < centreRows.size(); ++j)
        for (std::size_t i = 0; i < columns.size(); ++i)
            std::memcpy(dstAt(left + static_cast<std::uint32_t>(i), top + static_cast<std::uint32_t>(j)),
                        srcAt(columns[i], centreRows[j]), 4);

    return out.Adopt(std::move(*buffer), width, height);
}

} // namespace tidewell
