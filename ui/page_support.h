#pragma once

#include "canvas.h"
#include "diy_edit.h"
#include "skin_services.h"
#include "skin_styles.h"

#include <string>
#include <string_view>

namespace tidewell {

// The lists' look: the skin's list-head record, else the built-in skin's values.
ListHeadStyle PageListStyle(SkinService& skin);

// The pages' label font: Arial at a 15-pixel cell.
const Font& PageLabelFont();

// A label that ends 5 pixels left of its box and is centred on the box's height, as every page draws them.
void DrawBoxLabel(Canvas& canvas, const Rect& box, std::u16string_view text, Colour colour = Colour{0, 0, 0});

// A line centred across the page, 25 pixels above the middle: the waiting line of a running job.
// lift: how far above the middle; a second line goes below the first.
void DrawWaitingLine(Canvas& canvas, Size client, std::u16string_view text, int lift = 25);

// The plain extent of a text with one pixel after every character, as the labels measure it.
Size LabelExtent(const Font& font, std::u16string_view text);

// The box's text without white space at both ends.
std::u16string TrimmedText(const CDiyEdit& box);

// The lists' head style: the skin's record, the built-in skin's values when the skin has none.
ListHeadStyle ListStyle(SkinService& skin);

} // namespace tidewell
