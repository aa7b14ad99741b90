/*
 * Builds the tab strip's default look: fixed numbers and colours first, then the hover test, then
 * the colour table. The cap widths must be set before HoverFitsNormal runs, because it compares
 * them. The colour table starts with the style's own colours, repeats left out, and then takes
 * each new colour of a non-transparent pixel in the order the scan meets it.
 */
#include "builtin_lable_style.h"

#include <algorithm>
#include <unordered_set>

namespace tidewell {

namespace {

// The top byte of a pixel is its alpha, so a faint pixel counts as much as a solid one.
bool Visible(const PixelImage& image, std::uint32_t x, std::uint32_t y) {
    return (image.PixelAt(x, y) >> 24) != 0;
}

} // namespace

void AddStyleColour(std::vector<StyleColour>& table, const StyleColour& colour) {
    // A linear search does for the few style colours; the pictures' many pixels go through a hash
    // set instead.
    if (std::find(table.begin(), table.end(), colour) == table.end())
        table.push_back(colour);
}

int HoverFitsNormal(const LableStyle& style, const PixelImage& normal, const PixelImage& hover) {
    if (style.normalCapLeft != style.hoverCapLeft || style.normalCapRight != style.hoverCapRight)
        return 0;
    if (normal.IsEmpty() || hover.IsEmpty())
        return 0;
    bool normalHasAny = false;
    for (std::uint32_t y = 0; y < normal.Height() && !normalHasAny; ++y)
        for (std::uint32_t x = 0; x < normal.Width() && !normalHasAny; ++x)
            normalHasAny = Visible(normal, x, y);
    bool hoverHasAny = false;
    for (std::uint32_t y = 0; y < hover.Height(); ++y)
        for (std::uint32_t x = 0; x < hover.Width(); ++x) {
            if (!Visible(hover, x, y))
                continue;
            hoverHasAny = true;
            // The size test comes first, so the normal picture is not read outside its bounds; a
            // larger hover picture still fits when its excess is transparent.
            if (x >= normal.Width() || y >= normal.Height() || !Visible(normal, x, y))
                return 0;
        }
    return normalHasAny && hoverHasAny ? 1 : 0;
}

LableStyle BuiltInLableStyle(std::span<const PixelImage> images) {
    LableStyle style;
    style.fontName = u"Arial";
    style.fontSize = 11;
    style.selectedTextColour = {255, 0, 0};
    style.normalTextColour = {1, 0, 0};
    style.hoverTextColour = {1, 0, 0};
    style.upperLineColour = {122, 166, 199};
    style.lowerLineColour = {255, 255, 255};
    style.bandColour = {255, 255, 255};
    style.bandHeight = 0;
    style.normalTextX = 15;
    style.normalIconY = 3;
    style.selectedTextX = 15;
    style.selectedIconY = 5;
    style.hoverTextX = 15;
    style.hoverIconY = 3;
    style.selectedTextY = 7;
    style.hoverTextY = 6;
    style.normalTextY = 6;
    // The close button's x counts from the tab's right edge, hence the minus; in a record -20 is
    // the byte 236 (236 - 256).
    style.selectedCloseX = -20;
    style.selectedCloseY = 5;
    style.normalCloseX = -20;
    style.normalCloseY = 5;
    style.hoverCloseX = -20;
    style.hoverCloseY = 5;
    style.iconGap = 3;
    style.textPadRight = 3;
    style.selectedCapLeft = 8;
    style.selectedCapRight = 8;
    style.normalCapLeft = 8;
    style.normalCapRight = 8;
    style.hoverCapLeft = 8;
    style.hoverCapRight = 8;
    style.itemSpacing = 1;
    style.overlapOrder = 0;

    // Lower line and band share white, and normal and hover text share {1, 0, 0}, so these six
    // colours give four entries.
    for (const StyleColour& colour :
         {style.upperLineColour, style.lowerLineColour, style.bandColour, style.selectedTextColour,
          style.normalTextColour, style.hoverTextColour})
        AddStyleColour(style.colourTable, colour);

    // Stands in for a picture that the span is too short to hold.
    static const PixelImage kNone;
    const PixelImage& normal = images.size() > std::size_t(KindOf(LablePicture::Normal))
                                   ? images[KindOf(LablePicture::Normal)]
                                   : kNone;
    const PixelImage& hover = images.size() > std::size_t(KindOf(LablePicture::Hover))
                                  ? images[KindOf(LablePicture::Hover)]
                                  : kNone;
    style.hoverFitsNormal = HoverFitsNormal(style, normal, hover);

    std::unordered_set<std::uint32_t> seen;
    for (const StyleColour& colour : style.colourTable)
        seen.insert(colour.Packed());
    // Column by column, each from the top.
    for (const PixelImage& image : images) {
        if (image.IsEmpty())
            continue;
        for (std::uint32_t x = 0; x < image.Width(); ++x)
            for (std::uint32_t y = 0; y < image.Height(); ++y) {
                const std::uint32_t pixel = image.PixelAt(x, y);
                if ((pixel >> 24) == 0)
                    continue;
                // Alpha is dropped here: 0xFF7AA6C7 gives {122, 166, 199}, which the table already
                // has from the upper line.
                const StyleColour colour{int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF),
                                         int(pixel & 0xFF)};
                if (seen.insert(colour.Packed()).second)
                    style.colourTable.push_back(colour);
            }
    }
    return style;
}

} // namespace tidewell
