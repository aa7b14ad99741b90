/*
 * Measures and draws text with one extra pixel of character spacing, and supplies list colours
 * from the skin. Both drawing functions get their size from LabelExtent, then switch the canvas to
 * the same spacing for one DrawText call. They set it back to 0 so that later text on that canvas
 * is not spread out.
 */
#include "page_support.h"

#include "text.h"

namespace tidewell {

ListHeadStyle PageListStyle(SkinService& skin) {
    ListHeadStyle style{u"Arial", 11, {29, 40, 177}, {122, 166, 199}};
    skin.ListHeadLookUp(style);
    return style;
}

const Font& PageLabelFont() {
    static const Font font(u"Arial", 13);
    return font;
}

Size LabelExtent(const Font& font, std::u16string_view text) {
    // Returning early keeps the subtraction below from working on an empty text's measurement; a
    // measured 41 by 16 becomes 40 by 15.
    if (text.empty())
        return Size{0, 0};
    Size bounds = MeasureText(font, text, 1);
    return Size{bounds.width - 1, bounds.height - 1};
}

void DrawBoxLabel(Canvas& canvas, const Rect& box, std::u16string_view text, Colour colour) {
    // With box.left 100 and a label 40 wide the text starts at 55, so it ends 5 pixels before the
    // box.
    Size extent = LabelExtent(PageLabelFont(), text);
    canvas.SetCharacterExtra(1);
    canvas.DrawText(PageLabelFont(),
                    Point{box.left - extent.width - 5, box.top + (box.Height() - extent.height) / 2}, text,
                    colour);
    canvas.SetCharacterExtra(0);
}

void DrawWaitingLine(Canvas& canvas, Size client, std::u16string_view text, int lift) {
    Size extent = LabelExtent(PageLabelFont(), text);
    canvas.SetCharacterExtra(1);
    canvas.DrawText(PageLabelFont(),
                    Point{(client.width - extent.width) / 2, (client.height - extent.height) / 2 - lift},
                    text, Colour{0, 64, 128});
    canvas.SetCharacterExtra(0);
}

std::u16string TrimmedText(const CDiyEdit& box) {
    // The local string must stay alive while the trimmed view into it is copied.
    std::u16string text = box.GetEditText();
    return std::u16string(TrimWhite(std::u16string_view(text)));
}

ListHeadStyle ListStyle(SkinService& skin) {
    ListHeadStyle style{u"Arial", 11, {29, 40, 177}, {122, 166, 199}};
    skin.ListHeadLookUp(style);
    return style;
}

} // namespace tidewell
