#pragma once

#include "markup_document.h"

#include <string_view>

namespace tidewell {

// The index of a store's rendered text images: TextImage, then one Text element per key (attribute Value),
// then one Image element per state (attribute State, content the image id). Ids are handed out from
// lastImageId + 1 upwards.
struct TextImageIndex {
    MarkupDocument document;
    int lastImageId = 0;
};

// Loads the index text and raises lastImageId to the largest image id it names; it never goes down here.
void LoadTextImageIndex(TextImageIndex& index, std::u16string_view text);

// A decimal number as the platform's wide-to-integer conversion reads it: leading white space, a sign, digits
// up to the first other character; 0 for no number, saturated at the ends of int.
int ParseDecimal(std::u16string_view text);

} // namespace tidewell
