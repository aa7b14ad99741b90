#pragma once

#include "canvas.h"
#include "helpers.h"

namespace tidewell {

// A base colour in the HLS model (0 to 240 scale) from which a control derives its colours by scaling the
// luminance.
struct HlsBase {
    int hue = 0;
    int saturation = 0;
    int luminance = 0;

    // The base at percent of its luminance.
    Colour Scaled(int percent) const {
        return Colour::FromPacked(HlsToRgb(hue, luminance * percent / 100, saturation));
    }
};

// The base colour of the button and the edit box.
inline constexpr HlsBase kControlBase{108, 21, 153};

} // namespace tidewell
