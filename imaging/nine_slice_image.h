#pragma once

#include "pixel_image.h"

#include <cstdint>

namespace tidewell {

// The eight pieces of a frame picture, numbered as the skin store keeps them. There is no centre piece: the
// centre is the client area and is never drawn.
//
//        x0 … x1   x1+1 … x2-1   x2 … x3
//   y0   +--------+-------------+--------+
//   …    |   0    |      4      |   1    |
//   y1   +--------+-------------+--------+
//   y1+1 |   5    |             |   7    |
//   …    |        |  (client)   |        |
//   y2-1 +--------+-------------+--------+
//   y2   |   2    |      6      |   3    |
//   y3   +--------+-------------+--------+
enum class FramePiece : int {
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
    Top = 4,
    Left = 5,
    Bottom = 6,
    Right = 7,
};

// A frame picture whose border widths come from its own transparency: the left and right borders are the
// first two opaque runs of the middle row, the top and bottom borders those of the middle column. All bounds
// are inclusive; 0 in x1, x3, y1 or y3 also means "end not found yet".
struct NineSliceImage {
    PixelImage image;
    bool zonesFound = false;
    std::int32_t x0 = 0;
    std::int32_t x1 = 0;
    std::int32_t x2 = 0;
    std::int32_t x3 = 0;
    std::int32_t y0 = 0;
    std::int32_t y1 = 0;
    std::int32_t y2 = 0;
    std::int32_t y3 = 0;

    // Makes every partly transparent pixel opaque; colours and alpha 0 stay.
    void FlattenAlpha();
    // Fills x0 … y3 once; nothing for an image without pixels.
    void FindZones();
    // Crops one piece, both ends of both ranges included. False, out untouched, for an image without pixels
    // or a piece whose range is inverted or reaches beyond the image.
    bool CutPiece(FramePiece piece, PixelImage& out);
};

} // namespace tidewell
