/*
 * Turns a record's style bytes into signed field values, and searches upward from the style's key
 * colour for one that the colour table does not hold.
 */
#include "lable_style.h"

#include <algorithm>

namespace tidewell {

int LableStyleByteValue(std::size_t position, std::uint8_t byte) {
    if (position == 29 || position == 31 || position == 33)
        return int(byte) - 256;
    if (position == 44 && byte > 128)
        return int(byte) - 256;
    return byte;
}

void ChooseKeyColour(LableStyle& style) {
    std::vector<std::uint32_t> used;
    used.reserve(style.colourTable.size());
    for (const StyleColour& colour : style.colourTable)
        used.push_back(colour.Packed());
    std::sort(used.begin(), used.end());
    auto inTable = [&](const StyleColour& c) {
        return c.red >= 0 && c.red <= 255 && c.green >= 0 && c.green <= 255 && c.blue >= 0 && c.blue <= 255 &&
               std::binary_search(used.begin(), used.end(), c.Packed());
    };

    StyleColour key = style.keyColour;
    while (inTable(key)) {
        // Red stays at 255 once it gets there: with {254, 0, 0} and {255, 0, 0} both taken, a key
        // of {254, 0, 0} ends as {255, 1, 0}.
        if (key.red < 255)
            ++key.red;
        else if (key.green < 255)
            ++key.green;
        else if (key.blue < 255)
            ++key.blue;
        else
            break; // 255, 255, 255
    }
    style.keyColour = key;
}

} // namespace tidewell
