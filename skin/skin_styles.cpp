/*
 * Supplies fixed menu and menu bar looks that need no store; each call builds a new value the
 * caller may change freely.
 */
#include "skin_styles.h"

namespace tidewell {

// Numeric fields are stored as single bytes, so values must stay within 0 … 255 for AddMenuStyle
// to accept them. A field not set here stays 0.
MenuStyle BuiltInMenuStyle() {
    MenuStyle style;
    style.fontName = u"Arial";
    style.hotTextColour = {213, 55, 28};
    style.normalTextColour = {58, 55, 50};
    style.disabledTextColour = {184, 181, 173};
    style.separatorColour = {194, 200, 237};
    style.hotFillColour = {239, 249, 238};
    style.hotBorderColour = {74, 198, 99};
    style.paddingTop = 5;
    style.paddingBottom = 10;
    style.textLeft = 10;
    style.marginRight = 5;
    style.iconColumn = 25;
    style.extraWidth = 25;
    style.separatorHeight = 4;
    style.itemHeight = 25;
    style.itemSpacing = 1;
    // Equal margins of 30 leave 40 of a 100-wide background to stretch.
    style.backgroundTop = 30;
    style.backgroundBottom = 30;
    style.backgroundLeft = 30;
    style.backgroundRight = 30;
    style.fontSize = 11;
    return style;
}

MenuBarStyle BuiltInMenuBarStyle() {
    MenuBarStyle style;
    style.fontName = u"Arial";
    style.colourA = {149, 207, 146};
    style.colourB = {233, 244, 232};
    style.colourC = {4, 10, 1};
    style.extent = 24;
    style.fontSize = 11;
    return style;
}

} // namespace tidewell
