#pragma once

#include "pixel_image.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tidewell {

// The look-up functions a skinned window is handed when it is made: it never sees the skin manager itself.
// Each answers false, leaving its outputs empty, when the skin has nothing for it.

// skin type, image id, length (a width for ids 4 and 6, a height for other ids above 3, else 0), create.
using ImageLookUpFunction =
    std::function<bool(int skinType, PixelImage& image, int id, std::uint32_t length, int create)>;

struct FontRecord {
    std::u16string face;
    int size = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
};
// Font id 0 is the caption font, 1 the dialog font.
using FontLookUpFunction = std::function<bool(int fontId, FontRecord& font)>;

struct DialogLookUps {
    ImageLookUpFunction image;
    FontLookUpFunction font;
};

// The look-ups that every skinned dialog gets unless it is given others: the running program's skin. Set once
// at start-up; empty (nothing found) until then.
void SetDefaultDialogLookUps(DialogLookUps lookUps);
const DialogLookUps& DefaultDialogLookUps();

} // namespace tidewell
