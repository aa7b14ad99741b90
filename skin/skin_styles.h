#pragma once

#include "geometry.h"

#include <array>
#include <cstdint>
#include <string>

namespace tidewell {

// A colour of a stored style: red, green and blue, each 0 … 255 when it comes from a store.
struct StyleColour {
    int red = 0;
    int green = 0;
    int blue = 0;

    // Red in the lowest byte, as the drawing helpers take colours.
    constexpr std::uint32_t Packed() const {
        return std::uint32_t(red & 0xFF) | (std::uint32_t(green & 0xFF) << 8) |
               (std::uint32_t(blue & 0xFF) << 16);
    }
    friend bool operator==(const StyleColour&, const StyleColour&) = default;
};

// A stored colour as the canvas draws it, opaque.
inline Colour ToColour(const StyleColour& c) {
    return Colour{static_cast<unsigned char>(c.red), static_cast<unsigned char>(c.green),
                  static_cast<unsigned char>(c.blue), 255};
}

// A numbered font with its colour (type 3 records).
struct SkinFont {
    int id = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int size = 0;
    std::u16string faceName;
    friend bool operator==(const SkinFont&, const SkinFont&) = default;
};

// The list header look (type 4 records).
struct ListHeadStyle {
    std::u16string faceName;
    int size = 0;
    StyleColour colourA;
    StyleColour colourB;
    friend bool operator==(const ListHeadStyle&, const ListHeadStyle&) = default;
};

// The look of every popup menu (type 2 records). Each numeric field is stored as one byte.
struct MenuStyle {
    std::u16string fontName;
    StyleColour hotTextColour;      // the highlighted item's text
    StyleColour normalTextColour;   // an enabled item's text
    StyleColour disabledTextColour; // a disabled item's text
    StyleColour separatorColour;
    StyleColour hotFillColour;   // behind the highlighted item
    StyleColour hotBorderColour; // around it
    int paddingTop = 0;
    int paddingBottom = 0;
    int textLeft = 0;
    int marginRight = 0;
    int iconColumn = 0;
    int extraWidth = 0;
    int separatorHeight = 0;
    int itemHeight = 0;
    int itemSpacing = 0;
    int backgroundTop = 0; // the background's nine-grid margins
    int backgroundBottom = 0;
    int backgroundLeft = 0;
    int backgroundRight = 0;
    int fontSize = 0;
    friend bool operator==(const MenuStyle&, const MenuStyle&) = default;
};

// The 32 numeric fields in the order of their bytes in the record.
template <typename Style> auto MenuStyleFields(Style& s) {
    return std::array{&s.disabledTextColour.red,
                      &s.disabledTextColour.green,
                      &s.disabledTextColour.blue,
                      &s.normalTextColour.red,
                      &s.normalTextColour.green,
                      &s.normalTextColour.blue,
                      &s.hotTextColour.red,
                      &s.hotTextColour.green,
                      &s.hotTextColour.blue,
                      &s.separatorColour.red,
                      &s.separatorColour.green,
                      &s.separatorColour.blue,
                      &s.hotFillColour.red,
                      &s.hotFillColour.green,
                      &s.hotFillColour.blue,
                      &s.hotBorderColour.red,
                      &s.hotBorderColour.green,
                      &s.hotBorderColour.blue,
                      &s.paddingTop,
                      &s.paddingBottom,
                      &s.textLeft,
                      &s.marginRight,
                      &s.extraWidth,
                      &s.separatorHeight,
                      &s.itemHeight,
                      &s.itemSpacing,
                      &s.iconColumn,
                      &s.backgroundTop,
                      &s.backgroundBottom,
                      &s.backgroundLeft,
                      &s.backgroundRight,
                      &s.fontSize};
}

// The menu bar look (type 6 records); nothing draws it, the store only keeps it.
struct MenuBarStyle {
    std::u16string fontName;
    StyleColour colourA;
    StyleColour colourB;
    StyleColour colourC;
    int extent = 0;
    int fontSize = 0;
    friend bool operator==(const MenuBarStyle&, const MenuBarStyle&) = default;
};

template <typename Style> auto MenuBarFields(Style& s) {
    return std::array{&s.colourA.red,   &s.colourA.green, &s.colourA.blue, &s.colourB.red,
                      &s.colourB.green, &s.colourB.blue,  &s.colourC.red,  &s.colourC.green,
                      &s.colourC.blue,  &s.extent,        &s.fontSize};
}

MenuStyle BuiltInMenuStyle();
MenuBarStyle BuiltInMenuBarStyle();

} // namespace tidewell
