/*
 * Resizes an image along one axis while the pixels at both ends, head and tail, are copied
 * unscaled. The middle is filled by repeating or skipping source columns or rows, chosen by
 * CentreAnchoredMap, so no colours are blended. Both functions check the sizes first, build the
 * result in a new buffer and hand it to out at the end.
 */
#include "edge_stretch.h"

#include "centre_anchored_map.h"
#include "image_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tidewell {

namespace {

// Added in 64 bits, so that a large head and tail cannot wrap round and pass as small. A middle of
// zero size is allowed.
bool FixedPartsFit(std::uint32_t newSize, std::uint32_t oldSize, std::uint32_t head, std::uint32_t tail) {
    const std::uint64_t fixed = std::uint64_t(head) + tail;
    return fixed <= oldSize && fixed <= newSize;
}

} // namespace

bool StretchWidth(const PixelImage& source, PixelImage& out, std::uint32_t width, std::uint32_t head,
                  std::uint32_t tail) {
    const std::uint32_t W = source.Width();
    const std::uint32_t H = source.Height();
    if (width == 0 || source.IsEmpty() || !FixedPartsFit(width, W, head, tail))
        return false;
    if (width == W)
        return CopyImage(source, out);
    std::optional<std::vector<std::uint8_t>> buffer = AllocatePixels(width, H);
    if (!buffer)
        return false;

    const std::uint32_t dLast = width - tail - 1;
    const std::uint32_t sLast = W - tail - 1;
    // Head is added to the centre of the whole width, so an anchor can lie past the middle part.
    // From 9 to 15 wide with head and tail 3, sMid is 7 but sLast is 5: column 10 maps to 7 and is
    // clamped to 5.
    const std::uint32_t dMid = head + (width - 1) / 2;
    const std::uint32_t sMid = head + (W - 1) / 2;
    std::vector<std::uint32_t> columns;
    // With head + tail equal to width this does not run, so a wrapped dLast is never used.
    for (std::uint32_t x = head; x + tail < width; ++x) {
        const std::uint32_t s = CentreAnchoredMap(x, head, dLast, dMid, sLast, sMid);
        // The last clamp only matters when the source has no middle at all (head + tail = W, tail 0).
        columns.push_back(std::min(std::max(std::min(s, sLast), head), W - 1));
    }

    const std::uint8_t* src = source.Bytes().data();
    std::uint8_t* dst = buffer->data();
    for (std::uint32_t y = 0; y < H; ++y) {
        const std::uint8_t* from = src + std::size_t(y) * W * 4;
        std::uint8_t* to = dst + std::size_t(y) * width * 4;
        std::memcpy(to, from, std::size_t(head) * 4);
        std::memcpy(to + std::size_t(width - tail) * 4, from + std::size_t(W - tail) * 4,
                    std::size_t(tail) * 4);
        // The columns are worked out once and serve every row.
        for (std::size_t i = 0; i < columns.size(); ++i)
            std::memcpy(to + (head + i) * 4, from + std::size_t(columns[i]) * 4, 4);
    }
    return out.Adopt(std::move(*buffer), width, H);
}

bool StretchHeight(const PixelImage& source, PixelImage& out, std::uint32_t height, std::uint32_t head,
                   std::uint32_t tail) {
    const std::uint32_t W = source.Width();
    const std::uint32_t H = source.Height();
    if (height == 0 || source.IsEmpty() || !FixedPartsFit(height, H, head, tail))
        return false;
    if (height == H)
        return CopyImage(source, out);
    std::optional<std::vector<std::uint8_t>> buffer = AllocatePixels(W, height);
    if (!buffer)
        return false;

    const std::size_t rowBytes = std::size_t(W) * 4;
    const std::uint8_t* src = source.Bytes().data();
    std::uint8_t* dst = buffer->data();
    // Rows lie without gaps, so each fixed part is copied as one block.
    std::memcpy(dst, src, rowBytes * head);
    std::memcpy(dst + rowBytes * (height - tail), src + rowBytes * (H - tail), rowBytes * tail);

    const std::uint32_t dLast = height - tail - 1;
    const std::uint32_t sLast = H - tail - 1;
    const std::uint32_t dMid = head + (height - 1) / 2;
    const std::uint32_t sMid = head + (H - 1) / 2;
    // From 9 to 15 high with head and tail 3, row 10 maps to source row 7 and keeps it, where
    // StretchWidth would take 5.
    for (std::uint32_t y = head; y + tail < height; ++y) {
        // Only an upper clamp, to the last source row, not the last one before the tail.
        const std::uint32_t sy = std::min(CentreAnchoredMap(y, head, dLast, dMid, sLast, sMid), H - 1);
        std::memcpy(dst + rowBytes * y, src + rowBytes * sy, rowBytes);
    }
    return out.Adopt(std::move(*buffer), W, height);
}

} // namespace tidewell
