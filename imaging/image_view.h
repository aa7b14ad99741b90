#pragma once

#include "canvas.h"
#include "pixel_image.h"

namespace tidewell {

// An image's pixels as the canvas reads them; an empty view for an empty image.
inline ImageView ViewOf(const PixelImage& image) {
    if (image.IsEmpty())
        return ImageView{};
    return ImageView{image.Bytes().data(), static_cast<int>(image.Width()), static_cast<int>(image.Height())};
}

} // namespace tidewell
