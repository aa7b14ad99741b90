#pragma once

#include "lable_style.h"
#include "pixel_image.h"
#include "region.h"
#include "skin_ids.h"

#include <functional>

namespace tidewell {

// The tab strip's two look-ups, handed in by the strip's owner: the style record and the pictures by
// LablePicture kind. Pictures come back borrowing the skin store's pixels.
using LableStyleLoader = std::function<bool(LableStyle& style)>;
using LableImageLoader = std::function<bool(PixelImage& image, int kind)>;

struct LableLoaders {
    LableStyleLoader style;
    LableImageLoader image;
};

// The running program's skin.
LableLoaders DefaultLableLoaders();

// A tab's state; each state's picture is the LablePicture of the same number.
enum class LableState {
    Selected = KindOf(LablePicture::Selected),
    Normal = KindOf(LablePicture::Normal),
    Hover = KindOf(LablePicture::Hover)
};

// One state's tab picture cut into a left cap, a stretchable middle and a right cap, with the caps' shapes
// (their pixels of non-zero alpha) for hit-testing and painting.
struct LableStateLook {
    explicit LableStateLook(LableState state) : stateIndex(static_cast<int>(state)) {}

    int stateIndex = 0;
    LableStyle style;
    PixelImage leftCap;
    PixelImage middle;
    PixelImage rightCap;
    Region leftCapShape;
    Region rightCapShape;
    LableStyleLoader styleLoader;
    LableImageLoader imageLoader;

    // Loads the style and this state's picture and cuts it. Whatever is missing leaves that part empty.
    void Load();
};

// Every pixel of the picture whose alpha is not 0, in the picture's own coordinates.
Region OpaqueShape(const PixelImage& image);

} // namespace tidewell
