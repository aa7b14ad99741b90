#pragma once

#include "lable_style.h"
#include "pixel_image.h"
#include "region.h"
#include "skin_ids.h"
#include "skin_services.h"

namespace tidewell {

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

    // Takes the style and cuts this state's picture, borrowed from the skin. Without the picture the parts
    // stay empty.
    void Load(const LableStyle& strip, SkinService& skin);
};

} // namespace tidewell
