#pragma once

#include "pixel_image.h"

#include <cstdint>

namespace tidewell {

// A picture resampled to any size while its four corners stay untouched: the margins are fixed, the edges
// stretch along one axis and the centre along both, each anchored on the middle of its span.
//
//   +---+-------+---+   top rows:    corners copied, middle stretched across
//   | L |  ...  | R |   middle rows: left and right columns stretched down
//   +---+-------+---+   the centre:  stretched both ways
//   +---+-------+---+   bottom rows: as the top
struct NineGridImage {
    PixelImage image;
    std::uint32_t left = 30;
    std::uint32_t right = 30;
    std::uint32_t top = 30;
    std::uint32_t bottom = 30;

    // False, out untouched, for a zero size, margins wider or higher than the picture, or a size below the
    // margins.
    bool StretchNineGrid(std::uint32_t width, std::uint32_t height, PixelImage& out) const;
};

} // namespace tidewell
