#pragma once

#include "canvas.h"
#include "lable_look.h"
#include "region.h"
#include "window.h"

#include <array>
#include <functional>
#include <list>
#include <span>
#include <string>
#include <string_view>

namespace tidewell {

// One tab. Rectangles are in the owner's client coordinates, right and bottom exclusive.
struct LableItem {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    Region region; // the hit area, shaped like the tab's picture
    std::u16string text;
    int fixedWidth = 0;   // everything but the text area
    int textWidth = 0;    // measured, at most maxTextWidth
    int textSpace = 0;    // allotted by the layout
    int visibleChars = 0; // leading characters drawn
    bool selected = false;
    bool hover = false;
    bool showIcon = false;
    bool useDefaultIcon = true;
    const PixelImage* icon = nullptr; // the tab's own icon; none by default
    bool closable = false;
    bool closeHot = false;
    bool keyboardMark = false; // the tab the keyboard is on: a focus mark around its text
    Rect closeRect;

    LableState State() const {
        return selected ? LableState::Selected : hover ? LableState::Hover : LableState::Normal;
    }
    Rect Bounds() const { return Rect{left, top, right, bottom}; }
};

// Which way a key moves the selection of a strip: Ctrl+Tab and Ctrl+PageDown to the next tab (+1),
// Ctrl+Shift+Tab and Ctrl+PageUp to the previous one (-1); 0 for any other key.
int TabStepForKey(const KeyEvent& key);

// The window that shows a strip: asked to paint a rectangle of its client at once, erasing it first, and to
// call PaintStrip with its canvas and that rectangle from that paint.
class LableHost {
public:
    virtual ~LableHost() = default;
    virtual void RepaintStrip(const Rect& clientRect) = 0;
};

// Raises every text space whose text width exceeds level towards target, all equally; when the budget runs
// out the rest is split evenly and the last unsatisfied tab takes the rounding rest. Then goes on to the
// next larger width. Both spans have one entry per tab, in list order.
void Distribute(std::span<const int> textWidths, std::span<int> textSpaces, int level, int budget,
                int target);

// The tab strip engine: tabs, their layout and state, hit areas and off-screen painting. It knows its owner
// only as a host to paint through, so that its geometry and state machine run without any window.
class CLableDraw {
public:
    static constexpr int kDefaultMaxTextWidth = 260;
    static constexpr int kEmptyTextWidth = 5;

    CLableDraw();
    CLableDraw(const CLableDraw&) = delete;
    CLableDraw& operator=(const CLableDraw&) = delete;
    virtual ~CLableDraw();

    // Asked before the selection moves (oldIndex -1 when nothing is selected); false keeps it.
    virtual bool OnSelChanging(int oldIndex, int newIndex);
    // Asked before a tab is closed; false keeps it. May set newSelection to the index (counted before the
    // removal) of the tab to select afterwards.
    virtual bool OnItemClosing(int index, int& newSelection);
    // Told after SelectItem moved the selection.
    virtual void OnSelChanged(int newIndex) { (void)newIndex; }

    // Set by the owner before LoadStyle and before tabs are added. The skin must outlive the engine.
    void SetHost(LableHost* host) { host_ = host; }
    void SetStripLeft(int x) { stripLeft_ = x; }
    void SetStripBottom(int y) { stripBottom_ = y; }
    void SetStripWidth(int width) { stripWidth_ = width; }
    int StripLeft() const { return stripLeft_; }
    int StripBottom() const { return stripBottom_; }
    int StripWidth() const { return stripWidth_; }
    void SetMaxTextWidth(int width) { maxTextWidth_ = width; }
    void SetSkin(SkinService& skin) { skin_ = &skin; }
    // For tests: text widths without a font. Layout measures with it when set.
    void SetTextMeasurer(std::function<int(std::u16string_view)> measure) { measure_ = std::move(measure); }

    // Looks the style up once and cuts the three looks and the pictures from the skin; nothing without one.
    void LoadStyle();

    bool AddItem(std::u16string_view text, int position, bool showIcon, bool closable, bool selected);
    bool RemoveItem(int index);
    void SelectItem(int index);
    void Layout();
    void Relayout();
    void InvalidateSpan(int first, int last);
    // Paints the part of the strip inside clip onto dc.
    void PaintStrip(Canvas& dc, const Rect& clip);
    // Asks the host to repaint the part of the strip inside clip.
    void InvalidateStrip(const Rect& clip);
    // Paints one tab onto target at its place moved by the offset.
    void PaintItem(const LableItem& item, Canvas& target, Point offset = {});
    // Asks the host to repaint one tab.
    void InvalidateItem(const LableItem& item);

    // Moves the selection by step tabs, wrapping around, through the same OnSelChanging as a click, and marks
    // the selected tab as the keyboard's (also when the move was refused). False when nothing moved.
    bool MoveSelectionBy(int step);
    // The tab that carries the keyboard's mark; -1 when a click took it away or none was moved to.
    int KeyboardIndex() const;

    void OnLButtonDown(Point p);
    void OnLButtonDblClk(Point p);
    void OnMouseMove(Point p);
    void OnMouseLeave();

    int ItemCount() const { return int(items_.size()); }
    const LableItem* Item(int index) const;
    int SelectedIndex() const; // the last selected tab, -1 when none
    int HoverIndex() const;
    // The strip's rectangle in client coordinates (its height computed when still 0).
    Rect StripRect();
    const LableStyle& Style() const { return style_; }
    const LableStateLook& Look(LableState state) const;
    const Font& TabFont() const { return font_; }
    Colour KeyColour() const;

private:
    using Items = std::list<LableItem>;

    LableStateLook& LookOf(const LableItem& item);
    LableItem* ItemAt(int index);
    int IndexOf(const LableItem* item) const;
    int MeasureWidth(std::u16string_view text) const;
    bool CanMeasure() const { return measure_ || font_.IsValid(); }
    void ComputeStripHeight();
    void ShortenTexts();
    void PositionTabs();
    void InvalidateSpan(const LableItem& first, const LableItem& last);
    void MarkKeyboardItem(int index);

    Items items_;
    std::array<LableStateLook, 3> looks_; // selected, hover, normal
    PixelImage backgroundImage_;
    PixelImage closeImage_;
    PixelImage closeHotImage_;
    LableStyle style_;
    LableHost* host_ = nullptr;
    int stripLeft_ = 0;
    int stripBottom_ = 0;
    const PixelImage* defaultIcon_ = nullptr;
    int iconSize_ = 16;
    int stripWidth_ = 0;
    int maxTextWidth_ = kDefaultMaxTextWidth;
    int stripHeight_ = 0;
    Font font_;
    SkinService* skin_ = nullptr;
    std::function<int(std::u16string_view)> measure_;
};

} // namespace tidewell
