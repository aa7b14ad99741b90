/*
 * Lays out, paints and steers a strip of tabs that share limited room. Changes to the set of tabs
 * go through Relayout, which measures the texts, divides the free width with Distribute, places
 * the tabs and asks the host to repaint. PositionTabs leaves each tab a region in the host's
 * coordinates, and both painting and mouse handling rely on it, so it must be current before
 * either runs. Selection and hover changes repaint only the tabs they touch. Painting goes through
 * off-screen pictures filled with a key colour, which is left out when they are copied to the
 * target.
 */
#include "lable_draw.h"

#include "image_ops.h"
#include "image_view.h"
#include "text.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tidewell {

namespace {

// The measures of one tab state, picked out of the style so that layout and painting need not tell
// the states apart. closeX is added to the tab's right edge, so a negative value lies inside the
// tab; textX and the y values count from its left and top.
struct StateFields {
    int textX, iconY, textY, closeX, closeY, capLeft, capRight;
    StyleColour textColour;
};

StateFields FieldsOf(const LableStyle& s, LableState state) {
    switch (state) {
    case LableState::Selected:
        return {s.selectedTextX,  s.selectedIconY,   s.selectedTextY,    s.selectedCloseX,
                s.selectedCloseY, s.selectedCapLeft, s.selectedCapRight, s.selectedTextColour};
    case LableState::Hover:
        return {s.hoverTextX,  s.hoverIconY,   s.hoverTextY,    s.hoverCloseX,
                s.hoverCloseY, s.hoverCapLeft, s.hoverCapRight, s.hoverTextColour};
    case LableState::Normal:
        break;
    }
    return {s.normalTextX,  s.normalIconY,   s.normalTextY,    s.normalCloseX,
            s.normalCloseY, s.normalCapLeft, s.normalCapRight, s.normalTextColour};
}

bool RegionMeets(const Region& region, const Rect& rect) {
    for (const Rect& r : region.Rects())
        if (r.Intersects(rect))
            return true;
    return false;
}

} // namespace

// Shares budget among the texts from the narrowest up, so short texts are filled before long ones
// get more. The first target must be the smallest width. With widths 10, 30, 50 and budget 60, the
// first round gives 10 to each; the next would need 2 * 20 = 40 but only 30 is left, so the two
// longer ones get 15 each, and the result is 10, 25, 25.
void Distribute(std::span<const int> textWidths, std::span<int> textSpaces, int level, int budget,
                int target) {
    // Iterative form of the recursion: each round raises every unsatisfied tab from level to target.
    while (true) {
        int n = 0;
        int next = 0;
        for (int width : textWidths) {
            if (width > level)
                ++n;
            if (width > target && next == 0)
                next = width;
            if (width < next && width > level)
                next = width;
        }
        long long step = target - level;
        long long need = step * n;
        // The round cannot be paid in full, so the rest is split evenly and the work ends. The
        // share is rounded down, and the last unsatisfied tab takes what remains, so that no pixel
        // of the budget is lost: 31 over two tabs gives 15 and 16.
        if (need > budget) {
            int share = static_cast<int>(std::floor(double(budget) / double(need) * double(step)));
            int remaining = n;
            for (std::size_t i = 0; i < textWidths.size(); ++i) {
                if (textWidths[i] <= level)
                    continue;
                if (remaining > 1) {
                    textSpaces[i] += share;
                    budget -= share;
                } else {
                    textSpaces[i] += budget;
                }
                --remaining;
            }
            return;
        }
        for (std::size_t i = 0; i < textWidths.size(); ++i) {
            if (textWidths[i] > level) {
                textSpaces[i] += static_cast<int>(step);
                budget -= static_cast<int>(step);
            }
        }
        // No text is wider than the target just reached, so all have their full width and any
        // budget left over stays unused.
        if (next <= 0)
            return;
        level = target;
        target = next;
    }
}

// The order of the looks must match the indexes used in Look().
CLableDraw::CLableDraw()
    : looks_{LableStateLook(LableState::Selected), LableStateLook(LableState::Hover),
             LableStateLook(LableState::Normal)} {}

CLableDraw::~CLableDraw() = default;

// Called with the old and the new index before a selection changes; false keeps the old selection.
// This default allows the change.
bool CLableDraw::OnSelChanging(int, int) {
    return true;
}

// Asked before a tab is removed; false keeps the tab. The second argument may be set to the index
// of the tab to select afterwards, counted as before the removal.
bool CLableDraw::OnItemClosing(int, int&) {
    return true;
}

// Takes style, font and pictures from the skin; without a skin everything stays as it was. It does
// not place the tabs again, so their positions still follow the earlier style until Relayout runs.
void CLableDraw::LoadStyle() {
    if (!skin_)
        return;
    // Starts from the defaults, so no value of an earlier skin survives when the skin has no style
    // to give. The looks are loaded only when a style was found.
    style_ = LableStyle{};
    if (skin_->LableStyleLookUp(style_))
        for (LableStateLook& look : looks_)
            look.Load(style_, *skin_);
    std::u16string face = style_.fontName.empty() ? std::u16string(u"Arial") : style_.fontName;
    font_ = Font(face, style_.fontSize);
    backgroundImage_.Clear();
    closeImage_.Clear();
    closeHotImage_.Clear();
    skin_->LableImageLookUp(backgroundImage_, KindOf(LablePicture::StripBackground));
    skin_->LableImageLookUp(closeImage_, KindOf(LablePicture::Close));
    skin_->LableImageLookUp(closeHotImage_, KindOf(LablePicture::CloseHot));
}

const LableStateLook& CLableDraw::Look(LableState state) const {
    switch (state) {
    case LableState::Selected:
        return looks_[0];
    case LableState::Hover:
        return looks_[1];
    case LableState::Normal:
        break;
    }
    return looks_[2];
}

LableStateLook& CLableDraw::LookOf(const LableItem& item) {
    return const_cast<LableStateLook&>(Look(item.State()));
}

Colour CLableDraw::KeyColour() const {
    return ToColour(style_.keyColour);
}

// Steps through the tabs one by one; a negative index or one past the end gives null, which the
// callers use as "no such tab".
LableItem* CLableDraw::ItemAt(int index) {
    if (index < 0)
        return nullptr;
    for (LableItem& item : items_)
        if (index-- == 0)
            return &item;
    return nullptr;
}

const LableItem* CLableDraw::Item(int index) const {
    return const_cast<CLableDraw*>(this)->ItemAt(index);
}

// Compares addresses, not contents, so two tabs with the same text stay distinct. Null matches no
// tab and gives -1, which OnMouseMove relies on.
int CLableDraw::IndexOf(const LableItem* item) const {
    int index = 0;
    for (const LableItem& it : items_) {
        if (&it == item)
            return index;
        ++index;
    }
    return -1;
}

int CLableDraw::SelectedIndex() const {
    int index = 0, found = -1;
    for (const LableItem& item : items_) {
        if (item.selected)
            found = index;
        ++index;
    }
    return found;
}

int CLableDraw::HoverIndex() const {
    int index = 0;
    for (const LableItem& item : items_) {
        if (item.hover)
            return index;
        ++index;
    }
    return -1;
}

// A position of zero or less inserts in front, and one past the end appends. A tab added as
// selected takes the selection from the others first, so that at most one holds it.
bool CLableDraw::AddItem(std::u16string_view text, int position, bool showIcon, bool closable,
                         bool selected) {
    LableItem item;
    item.text = std::u16string(text);
    item.showIcon = showIcon;
    item.closable = closable;
    item.selected = selected;
    if (selected)
        for (LableItem& other : items_)
            other.selected = false;
    auto at = items_.begin();
    for (int i = 0; at != items_.end() && i < position; ++i)
        ++at;
    items_.insert(at, std::move(item));
    Relayout();
    return true;
}

// The owner is asked first, even for an index that names no tab. When the selected tab goes, the
// one after it takes over, or the one before it if it was the last. The selection moves here
// without OnSelChanging or OnSelChanged being called.
bool CLableDraw::RemoveItem(int index) {
    int newSelection = -1;
    if (!OnItemClosing(index, newSelection))
        return false;
    LableItem* item = ItemAt(index);
    if (!item)
        return false;
    auto it = std::next(items_.begin(), index);
    if (item->selected) {
        if (std::next(it) != items_.end())
            std::next(it)->selected = true;
        else if (it != items_.begin())
            std::prev(it)->selected = true;
    }
    items_.erase(it);
    // A negative answer other than -1 names no tab, so it is ignored like -1.
    if (newSelection >= 0) {
        // The answer counts the tabs as they were before the removal, so those behind the gap move
        // down by one: with tab 1 removed, an answer of 3 becomes 2. An answer equal to the
        // removed index names the tab that moved into its place.
        if (newSelection > index)
            --newSelection;
        if (newSelection < ItemCount()) {
            for (LableItem& other : items_)
                other.selected = false;
            ItemAt(newSelection)->selected = true;
        }
    }
    Relayout();
    return true;
}

// An index that names no tab clears the selection, and OnSelChanged then receives -1. Choosing the
// tab that is already selected does nothing and asks nobody.
void CLableDraw::SelectItem(int index) {
    int old = SelectedIndex();
    if (old == index)
        return;
    if (!OnSelChanging(old, index))
        return;
    LableItem* target = ItemAt(index);
    LableItem* previous = ItemAt(old);
    if (target)
        target->selected = true;
    if (previous)
        previous->selected = false;
    // Only the positions are worked out again: height, outline and overlap follow the state, while
    // the text space stays as the last Layout left it.
    PositionTabs();
    if (target || previous) {
        // When one of the two tabs does not exist, both ends fall on the other one, so ItemAt
        // finds a tab for each.
        int first = std::min(target ? index : old, previous ? old : index);
        int last = std::max(target ? index : old, previous ? old : index);
        InvalidateSpan(*ItemAt(first), *ItemAt(last));
    }
    OnSelChanged(SelectedIndex());
}

int CLableDraw::MeasureWidth(std::u16string_view text) const {
    if (measure_)
        return measure_(text);
    return MeasureText(font_, text).width;
}

// Splits each tab into a fixed part and a text part: the fixed parts and the spacing are taken off
// the strip's width, and Distribute shares out the rest. Until texts can be measured, the earlier
// layout is kept.
void CLableDraw::Layout() {
    if (!CanMeasure())
        return;
    int minWidth = 0;
    bool first = true;
    for (LableItem& item : items_) {
        item.textWidth = item.text.empty() ? kEmptyTextWidth : MeasureWidth(item.text);
        item.textWidth = std::min(item.textWidth, maxTextWidth_);
        item.textSpace = 0;
        item.visibleChars = 0;
        minWidth = first ? item.textWidth : std::min(minWidth, item.textWidth);
        first = false;
    }
    int total = 2;
    for (LableItem& item : items_) {
        StateFields f = FieldsOf(style_, item.State());
        int left = f.textX;
        if (item.showIcon)
            left += iconSize_ + style_.iconGap;
        // The cap can reach further than icon and text, so the wider one counts on each side. With
        // textX 10, an icon of 16, a gap of 4, capLeft 8 and textPadRight 2, the left part is 32;
        // closeX -20 and capRight 6 make the right part 20, so the fixed width is 52.
        left = std::max(left, f.capLeft) + style_.textPadRight;
        int right = std::max(-f.closeX, f.capRight);
        item.fixedWidth = left + right;
        total += item.fixedWidth;
    }
    if (!items_.empty())
        total += style_.itemSpacing * (ItemCount() - 1);
    int budget = stripWidth_ - total;
    // When the fixed parts alone are too wide, every text space stays 0 and the tabs show no text.
    if (budget >= 0 && !items_.empty()) {
        std::vector<int> widths, spaces(items_.size(), 0);
        for (const LableItem& item : items_)
            widths.push_back(item.textWidth);
        Distribute(widths, spaces, 0, budget, minWidth);
        std::size_t i = 0;
        for (LableItem& item : items_)
            item.textSpace = spaces[i++];
    }
    ShortenTexts();
    PositionTabs();
}

// Finds how many leading characters fit into each text space. The suffix is empty, so a shortened
// text is simply cut off without dots.
void CLableDraw::ShortenTexts() {
    for (LableItem& item : items_) {
        item.visibleChars = 0;
        if (item.textSpace == 0)
            continue;
        item.visibleChars = int(ShortenToFit(item.text, u"", [this, &item](std::u16string_view s) {
                                    return MeasureWidth(s) <= item.textSpace;
                                }).size());
    }
}

void CLableDraw::PositionTabs() {
    int baseTop = stripBottom_ - style_.bandHeight - 2;
    int x = stripLeft_;
    for (LableItem& item : items_) {
        const LableStateLook& look = LookOf(item);
        StateFields f = FieldsOf(style_, item.State());
        item.left = x;
        item.right = x + item.textSpace + item.fixedWidth;
        item.bottom = baseTop;
        item.top = baseTop - HeightOf(look.middle);
        item.closeRect.left = item.right + f.closeX;
        item.closeRect.top = item.top + f.closeY;
        item.closeRect.right = item.closeRect.left + WidthOf(closeHotImage_);
        item.closeRect.bottom = item.closeRect.top + HeightOf(closeHotImage_);
        item.region = Region();
        // The outline is put together from the left cap, a full rectangle for the middle and the
        // right cap, then moved to the tab's place. Without a left cap shape the region stays
        // empty and PaintStrip passes over the tab.
        if (!look.leftCapShape.IsEmpty()) {
            int capL = WidthOf(look.leftCap);
            int capR = WidthOf(look.rightCap);
            int midW = (item.right - item.left) - capL - capR;
            Region shape = look.leftCapShape;
            if (midW > 0)
                shape.Unite(Rect{capL, 0, capL + midW, item.bottom - item.top});
            shape = shape.United(look.rightCapShape.Translated(capL + std::max(midW, 0), 0));
            item.region = shape.Translated(item.left, item.top);
        }
        x = item.right + style_.itemSpacing;
    }
    if (style_.itemSpacing >= 0)
        return;
    // Overlapping tabs: the selected one lies on top; between two others overlapOrder decides.
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        // The selected tab keeps its whole region. Any other gives up what the neighbour on top
        // covers, so a point in the overlap hits the tab that is seen there.
        if (it->selected)
            continue;
        if (it != items_.begin()) {
            auto prev = std::prev(it);
            if (prev->selected || style_.overlapOrder == 0)
                it->region = it->region.Subtracted(prev->region);
        }
        auto next = std::next(it);
        if (next != items_.end() && (next->selected || style_.overlapOrder == 1))
            it->region = it->region.Subtracted(next->region);
    }
}

// Zero means not worked out yet; any other height is kept. The strip must hold the background as
// well as the tallest cap with the band and its two lines.
void CLableDraw::ComputeStripHeight() {
    if (stripHeight_ != 0)
        return;
    int height = HeightOf(backgroundImage_);
    for (const LableStateLook& look : looks_)
        height = std::max(height, HeightOf(look.leftCap) + style_.bandHeight + 2);
    stripHeight_ = height;
}

Rect CLableDraw::StripRect() {
    ComputeStripHeight();
    return Rect{stripLeft_, stripBottom_ - stripHeight_, stripLeft_ + stripWidth_, stripBottom_};
}

void CLableDraw::Relayout() {
    Layout();
    Rect strip = StripRect();
    if (host_ && !strip.IsEmpty())
        host_->RepaintStrip(strip);
}

void CLableDraw::InvalidateSpan(int first, int last) {
    LableItem* a = ItemAt(first);
    LableItem* b = ItemAt(last);
    if (a)
        InvalidateSpan(*a, b ? *b : items_.back());
}

// The states differ in height, so the top is the highest of all the tabs passed. The extra row at
// the bottom is the upper line, which PaintStrip draws in the band's colour under the selected
// tab.
void CLableDraw::InvalidateSpan(const LableItem& first, const LableItem& last) {
    Rect r{first.left, first.top, last.right, first.bottom + 1};
    bool reached = false;
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (&*it == &first)
            reached = true;
        if (!reached)
            continue;
        r.top = std::min(r.top, it->top);
        r.right = it->right;
        if (&*it == &last)
            break;
    }
    InvalidateStrip(r);
}

void CLableDraw::InvalidateStrip(const Rect& clip) {
    if (items_.empty())
        return;
    Rect c = StripRect().Intersected(clip);
    if (!c.IsEmpty() && host_)
        host_->RepaintStrip(c);
}

void CLableDraw::PaintStrip(Canvas& dc, const Rect& clip) {
    if (items_.empty())
        return;
    Rect s = StripRect();
    Rect c = s.Intersected(clip);
    if (c.IsEmpty())
        return;
    int w = s.Width(), h = s.Height();
    Colour key = KeyColour();
    // Whatever nothing covers stays the key colour, so the window's own background shows there.
    FilledPixels memory(w, h, key);
    Canvas canvas(memory.View());
    if (!backgroundImage_.IsEmpty()) {
        ImageView bg = ViewOf(backgroundImage_);
        // The background keeps its own height at the bottom of the strip and is stretched only in
        // width.
        canvas.DrawImage(bg, Rect{0, 0, bg.width, bg.height}, Rect{0, h - bg.height, w, h});
    }
    canvas.DrawLine(Point{0, h - 1}, Point{w - 1, h - 1}, ToColour(style_.lowerLineColour));
    int y1 = h - style_.bandHeight - 2;
    canvas.DrawLine(Point{0, y1}, Point{w - 1, y1}, ToColour(style_.upperLineColour));
    if (style_.bandHeight > 0)
        canvas.FillRect(Rect::FromSize(0, y1 + 1, w, style_.bandHeight), ToColour(style_.bandColour));
    // Puts the strip's own drawing outside the clip back to the key colour, so the final copy
    // leaves it out. This comes before the tabs, which are painted whole as soon as they touch the
    // clip.
    if (c != s) {
        Region outside = Region(Rect{0, 0, w, h}).Subtracted(Region(c.Translated(-s.left, -s.top)));
        for (const Rect& r : outside.Rects())
            canvas.FillRect(r, key);
    }
    for (const LableItem& item : items_) {
        if (!RegionMeets(item.region, c))
            continue;
        PaintItem(item, canvas, Point{-s.left, -s.top});
        // Covers the upper line below the selected tab, so that the tab and the band look like one
        // piece.
        if (item.selected)
            canvas.DrawLine(Point{item.left - s.left, y1}, Point{item.right - s.left - 1, y1},
                            ToColour(style_.bandColour));
    }
    dc.CopyKeyed(std::as_const(memory).View(), memory.Bounds(), s, key);
}

void CLableDraw::InvalidateItem(const LableItem& item) {
    if (item.right > item.left && item.bottom > item.top && host_)
        host_->RepaintStrip(item.Bounds());
}

void CLableDraw::PaintItem(const LableItem& item, Canvas& target, Point offset) {
    int w = item.right - item.left, h = item.bottom - item.top;
    if (w <= 0 || h <= 0)
        return;
    const LableStateLook& look = LookOf(item);
    StateFields f = FieldsOf(style_, item.State());
    Colour key = KeyColour();
    FilledPixels memory(w, h, key);
    Canvas canvas(memory.View());
    int capL = WidthOf(look.leftCap), capR = WidthOf(look.rightCap);
    if (capL > 0)
        canvas.DrawImage(ViewOf(look.leftCap), Point{0, 0});
    if (!look.middle.IsEmpty() && w - capL - capR > 0) {
        PixelImage stretched;
        if (StretchImage(look.middle, std::uint32_t(w - capL - capR), look.middle.Height(), stretched))
            canvas.DrawImage(ViewOf(stretched), Point{capL, 0});
    }
    if (capR > 0)
        canvas.DrawImage(ViewOf(look.rightCap), Point{w - capR, 0});
    int x = f.textX;
    if (item.showIcon) {
        const PixelImage* icon = !item.useDefaultIcon && item.icon ? item.icon : defaultIcon_;
        if (icon && !icon->IsEmpty()) {
            ImageView v = ViewOf(*icon);
            canvas.DrawImage(v, Rect{0, 0, v.width, v.height},
                             Rect::FromSize(x, f.iconY, iconSize_, iconSize_));
        }
        // The text moves along even when there is no icon to draw, since Layout reserved the room
        // from showIcon alone.
        x += iconSize_ + style_.iconGap;
    }
    if (item.visibleChars > 0 && font_.IsValid())
        canvas.DrawText(font_, Point{x, f.textY},
                        std::u16string_view(item.text).substr(0, std::size_t(item.visibleChars)),
                        ToColour(f.textColour));
    if (item.keyboardMark) {
        // A dotted frame in the tab's own text colour, one pixel outside the text's cell.
        Rect mark{x - 2, f.textY - 1, x + std::min(item.textSpace, item.textWidth) + 2,
                  f.textY + (font_.IsValid() ? CellHeight(font_) : 12) + 1};
        Colour ink = ToColour(f.textColour);
        for (int px = mark.left; px < mark.right; px += 2) {
            canvas.FillRect(Rect::FromSize(px, mark.top, 1, 1), ink);
            canvas.FillRect(Rect::FromSize(px, mark.bottom - 1, 1, 1), ink);
        }
        for (int py = mark.top; py < mark.bottom; py += 2) {
            canvas.FillRect(Rect::FromSize(mark.left, py, 1, 1), ink);
            canvas.FillRect(Rect::FromSize(mark.right - 1, py, 1, 1), ink);
        }
    }
    if (item.hover && item.closable) {
        // Drawn where its hit area lies, so that picture and click always agree.
        const PixelImage& close = item.closeHot ? closeHotImage_ : closeImage_;
        if (!close.IsEmpty())
            canvas.DrawImage(ViewOf(close),
                             Point{item.closeRect.left - item.left, item.closeRect.top - item.top});
    }
    // Wipes whatever was drawn outside the tab's region, so that the copy neither squares off the
    // caps nor covers a neighbour lying on top.
    Region outside = Region(Rect{0, 0, w, h}).Subtracted(item.region.Translated(-item.left, -item.top));
    for (const Rect& r : outside.Rects())
        canvas.FillRect(r, key);
    target.CopyKeyed(std::as_const(memory).View(), memory.Bounds(),
                     Rect::FromSize(offset.x + item.left, offset.y + item.top, w, h), key);
}

// Zero means the key is not meant for the tabs. Ctrl must be held and Alt must not; Shift turns
// Ctrl+Tab backwards but rules out the page keys.
int TabStepForKey(const KeyEvent& key) {
    if (!key.modifiers.control || key.modifiers.alt)
        return 0;
    switch (key.key) {
    case Key::Tab:
        return key.modifiers.shift ? -1 : 1;
    case Key::Backtab:
        return -1;
    case Key::PageDown:
        return key.modifiers.shift ? 0 : 1;
    case Key::PageUp:
        return key.modifiers.shift ? 0 : -1;
    default:
        return 0;
    }
}

bool CLableDraw::MoveSelectionBy(int step) {
    int count = ItemCount();
    if (count == 0)
        return false;
    int from = SelectedIndex();
    // The remainder of a negative number is negative in C++, hence the second round: with 5 tabs,
    // a step of -1 from tab 0 gives -1, then 4. With nothing selected, a forward step starts at
    // the first tab and a backward one at the last.
    int to = from < 0 ? (step > 0 ? 0 : count - 1) : ((from + step) % count + count) % count;
    SelectItem(to);
    // Marks the tab that is selected now, not the one asked for, because OnSelChanging may have
    // refused the move.
    MarkKeyboardItem(SelectedIndex());
    return SelectedIndex() != from;
}

int CLableDraw::KeyboardIndex() const {
    int index = 0;
    for (const LableItem& item : items_) {
        if (item.keyboardMark)
            return index;
        ++index;
    }
    return -1;
}

// At most one tab carries the mark, and -1 takes it away from all. Only tabs whose mark changes
// are repainted.
void CLableDraw::MarkKeyboardItem(int index) {
    int i = 0;
    for (LableItem& item : items_) {
        bool mark = i++ == index;
        if (item.keyboardMark == mark)
            continue;
        item.keyboardMark = mark;
        InvalidateItem(item);
    }
}

void CLableDraw::OnLButtonDown(Point p) {
    MarkKeyboardItem(-1); // the mouse has taken over
    int index = 0;
    for (LableItem& item : items_) {
        // The close area is tested before the tab's region, as a press on it would otherwise
        // select the tab. The loop must end after RemoveItem, because the current item may be
        // gone.
        if (item.closable && item.closeRect.Contains(p)) {
            RemoveItem(index);
            return;
        }
        if (item.region.Contains(p)) {
            if (!item.selected)
                SelectItem(index);
            return;
        }
        ++index;
    }
}

void CLableDraw::OnLButtonDblClk(Point p) {
    int index = 0;
    for (LableItem& item : items_) {
        if (item.region.Contains(p)) {
            if (item.closable)
                RemoveItem(index);
            return;
        }
        ++index;
    }
}

void CLableDraw::OnMouseMove(Point p) {
    LableItem* hovered = nullptr;
    LableItem* under = nullptr;
    for (LableItem& item : items_) {
        if (!hovered && item.hover)
            hovered = &item;
        if (!under && item.region.Contains(p))
            under = &item;
        if (hovered && under)
            break;
    }
    bool hot = under && under->closeRect.Contains(p);
    // Still over the same tab, or still over none: only the close button can have changed its
    // look.
    if (hovered == under) {
        if (under && hot != under->closeHot) {
            under->closeHot = hot;
            InvalidateItem(*under);
        }
        return;
    }
    // With this style value only the tab left and the tab entered are repainted; otherwise the
    // whole span between them is.
    if (style_.hoverFitsNormal == 1) {
        if (hovered) {
            hovered->hover = false;
            hovered->closeHot = false;
            InvalidateItem(*hovered);
        }
        if (under) {
            bool hotChanged = under->closeHot != hot;
            under->hover = true;
            under->closeHot = hot;
            if (!under->selected || hotChanged)
                InvalidateItem(*under);
        }
        return;
    }
    if (hovered) {
        hovered->hover = false;
        hovered->closeHot = false;
    }
    if (under) {
        under->hover = true;
        under->closeHot = hot;
    }
    int a = IndexOf(hovered), b = IndexOf(under);
    int first = a < 0 ? b : b < 0 ? a : std::min(a, b);
    int last = std::max(a, b);
    InvalidateSpan(first, last);
}

void CLableDraw::OnMouseLeave() {
    for (LableItem& item : items_) {
        if (!item.hover)
            continue;
        item.hover = false;
        item.closeHot = false;
        if (style_.hoverFitsNormal == 1)
            InvalidateItem(item);
        else
            InvalidateSpan(item, item);
        // OnMouseMove clears the old hover tab before it sets a new one, so there is no second one
        // to look for.
        return;
    }
}

} // namespace tidewell
