#pragma once

#include "skin_styles.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tidewell {

// The whole look of the tab strip (type 7 records). The 46 numeric fields come from one byte each; positions
// are relative to a tab's top-left corner, the close button's x to its right edge.
struct LableStyle {
    int fontSize = 0;               // 0
    StyleColour selectedTextColour; // 1-3
    StyleColour normalTextColour;   // 4-6
    StyleColour hoverTextColour;    // 7-9
    StyleColour upperLineColour;    // 10-12
    StyleColour lowerLineColour;    // 13-15
    StyleColour bandColour;         // 16-18
    int bandHeight = 0;             // 19
    int normalTextX = 0;            // 20
    int normalIconY = 0;            // 21
    int selectedTextX = 0;          // 22
    int selectedIconY = 0;          // 23
    int hoverTextX = 0;             // 24
    int hoverIconY = 0;             // 25
    int selectedTextY = 0;          // 26
    int hoverTextY = 0;             // 27
    int normalTextY = 0;            // 28
    int selectedCloseX = 0;         // 29, read as the byte - 256
    int selectedCloseY = 0;         // 30
    int normalCloseX = 0;           // 31, read as the byte - 256
    int normalCloseY = 0;           // 32
    int hoverCloseX = 0;            // 33, read as the byte - 256
    int hoverCloseY = 0;            // 34
    int iconGap = 0;                // 35
    int textPadRight = 0;           // 36
    int selectedCapLeft = 0;        // 37
    int selectedCapRight = 0;       // 38
    int normalCapLeft = 0;          // 39
    int normalCapRight = 0;         // 40
    int hoverCapLeft = 0;           // 41
    int hoverCapRight = 0;          // 42
    int hoverFitsNormal = 1;        // 43
    int itemSpacing = 0;            // 44, the byte - 256 above 128
    int overlapOrder = 0;           // 45
    std::u16string fontName;
    std::vector<StyleColour> colourTable; // every colour the style's pictures and colours use
    StyleColour keyColour;                // chosen when read from a store
    friend bool operator==(const LableStyle&, const LableStyle&) = default;
};

inline constexpr std::size_t kLableStyleBytes = 46;

// The 46 numeric fields in the order of their bytes in the record.
template <typename Style> auto LableStyleFields(Style& s) {
    return std::array{&s.fontSize,
                      &s.selectedTextColour.red,
                      &s.selectedTextColour.green,
                      &s.selectedTextColour.blue,
                      &s.normalTextColour.red,
                      &s.normalTextColour.green,
                      &s.normalTextColour.blue,
                      &s.hoverTextColour.red,
                      &s.hoverTextColour.green,
                      &s.hoverTextColour.blue,
                      &s.upperLineColour.red,
                      &s.upperLineColour.green,
                      &s.upperLineColour.blue,
                      &s.lowerLineColour.red,
                      &s.lowerLineColour.green,
                      &s.lowerLineColour.blue,
                      &s.bandColour.red,
                      &s.bandColour.green,
                      &s.bandColour.blue,
                      &s.bandHeight,
                      &s.normalTextX,
                      &s.normalIconY,
                      &s.selectedTextX,
                      &s.selectedIconY,
                      &s.hoverTextX,
                      &s.hoverIconY,
                      &s.selectedTextY,
                      &s.hoverTextY,
                      &s.normalTextY,
                      &s.selectedCloseX,
                      &s.selectedCloseY,
                      &s.normalCloseX,
                      &s.normalCloseY,
                      &s.hoverCloseX,
                      &s.hoverCloseY,
                      &s.iconGap,
                      &s.textPadRight,
                      &s.selectedCapLeft,
                      &s.selectedCapRight,
                      &s.normalCapLeft,
                      &s.normalCapRight,
                      &s.hoverCapLeft,
                      &s.hoverCapRight,
                      &s.hoverFitsNormal,
                      &s.itemSpacing,
                      &s.overlapOrder};
}

// The value of style byte position (0 … 45) holding byte: three close-button offsets are the byte - 256, the
// item spacing is the byte - 256 above 128, every other field the byte itself.
int LableStyleByteValue(std::size_t position, std::uint8_t byte);

// Picks the transparent key colour: from the style's key colour on through the reds, then the greens, then
// the blues, the first colour not in the colour table; white when every one is.
void ChooseKeyColour(LableStyle& style);

} // namespace tidewell
