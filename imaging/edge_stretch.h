#pragma once

#include "pixel_image.h"

#include <cstdint>

namespace tidewell {

// One-dimensional stretches of a frame edge piece that keep a fixed head and tail. Each side of the stretched
// span is anchored on head plus half of the whole new or old size. False, out untouched, for a zero size, an
// empty source, or a head and tail that do not fit the source or the new size.

// New width, same height.
bool StretchWidth(const PixelImage& source, PixelImage& out, std::uint32_t width, std::uint32_t head,
                  std::uint32_t tail);
// New height, same width.
bool StretchHeight(const PixelImage& source, PixelImage& out, std::uint32_t height, std::uint32_t head,
                   std::uint32_t tail);

} // namespace tidewell
