/*
 * Draws a skinned window's frame and answers its pointer and system commands. Layout does the
 * costly work once per window size: it fetches the pictures into frames_, derives corner cut-outs
 * from the corner pixels and combines them into the window shape. OnSize then derives the close
 * button's rectangle, from which the caption text rectangle is measured, so both need a size
 * change to have been handled first. PaintFrame repeats Layout, which costs nothing for an
 * unchanged size, then paints pieces, button, text and extras in that order. Pointer handlers
 * change only the hover flag and ask for a repaint.
 */
#include "diy_skin_draw.h"

#include "image_ops.h"
#include "resources.h"
#include "skin_ids.h"
#include "text.h"

#include <utility>

namespace tidewell {

namespace {

constexpr Colour kOpaqueBlack{0, 0, 0, 255};
constexpr Colour kBlackKey{0, 0, 0, 255};
// Differs from black by one step of blue, so that black caption text can be told from the
// background it is drawn on.
constexpr Colour kNearBlackKey{0, 0, 1, 255};

bool Has(const PixelImage& image) {
    return !image.IsEmpty();
}

} // namespace

CDiySkinDraw::CDiySkinDraw(Window& window, SkinService& skin) : window_(window), skin_(skin) {}
CDiySkinDraw::~CDiySkinDraw() = default;

// Runs once per painter. The flag is set before the lookups, so a picture that was not found is
// not asked for again on later size changes.
void CDiySkinDraw::LoadFixedPieces() {
    fixedPiecesLoaded_ = true;
    for (FramePiece corner :
         {FramePiece::TopLeft, FramePiece::TopRight, FramePiece::BottomLeft, FramePiece::BottomRight})
        skin_.ImageLookUp(kSkinWindowFrame, frames_.Piece(corner), PieceId(corner), 0, false);
    // Needs the corner pictures loaded just above, as it reads their pixels.
    BuildCornerRegions();
    for (int id = kThreeButtonStripHover; id <= kCloseStripNormal; ++id)
        skin_.ImageLookUp(kSkinCaptionStrip, frames_.strips[id], id, 0, false);
    for (int id = kFirstCaptionGlyph; id <= kLastCaptionGlyph; ++id)
        skin_.ImageLookUp(kSkinCaptionGlyph, frames_.glyphs[id], id, 0, false);
    skin_.ImageLookUp(kSkinClientBackground, frames_.clientBackground, 0, 0, false);
}

// Fetches the four edges at the length left between the corners. With a 300x200 window, top
// corners 10 wide and 32 high and a bottom left corner 8 high, the top and bottom are asked for at
// 280 and the sides at 160.
void CDiySkinDraw::LoadEdges(Size size) {
    constexpr FramePiece kEdges[] = {FramePiece::Top, FramePiece::Left, FramePiece::Right,
                                     FramePiece::Bottom};
    // Cleared before the size test, so that the early return leaves no edges from a former, larger
    // layout.
    for (FramePiece edge : kEdges)
        frames_.Piece(edge).Clear();
    const int tlw = WidthOf(frames_.TopLeft()), tlh = HeightOf(frames_.TopLeft());
    const int trw = WidthOf(frames_.TopRight()), blh = HeightOf(frames_.BottomLeft());
    // The later tests subtract from the window size after the earlier ones have shown that the
    // corner fits. An exact fit passes and gives an edge length of 0.
    if (tlw > size.width || tlh > size.height || trw > size.width - tlw || blh > size.height - tlh)
        return; // too small for edges: the corners alone are drawn
    const int horizontal = size.width - tlw - trw;
    const int vertical = size.height - tlh - blh;
    for (FramePiece edge : kEdges)
        skin_.ImageLookUp(kSkinWindowFrame, frames_.Piece(edge), PieceId(edge),
                          StretchOf(PieceId(edge)) == Stretch::Across ? horizontal : vertical, false);
}

// An empty size, or the size already laid out, keeps the present layout. The order of the steps
// matters: the edge lengths are measured from the corners, and the shape needs the corner regions
// made along with them.
void CDiySkinDraw::Layout(Size size) {
    if (size.width <= 0 || size.height <= 0 || laidOutFor_ == size)
        return;
    laidOutFor_ = size;
    if (!fixedPiecesLoaded_)
        LoadFixedPieces();
    LoadEdges(size);
    windowRegion_ = ShapeFor(size);
}

// Relies on the first four FramePiece values being the corners, in the order top left, top right,
// bottom left, bottom right; ShapeFor indexes the regions the same way.
void CDiySkinDraw::BuildCornerRegions() {
    for (int corner = 0; corner < 4; ++corner) {
        const PixelImage& piece = frames_.pieces[corner];
        frames_.cornerRegions[corner] = Region();
        if (!Has(piece))
            continue;
        const auto which = static_cast<FramePiece>(corner);
        const bool right = which == FramePiece::TopRight || which == FramePiece::BottomRight;
        const bool bottom = which == FramePiece::BottomLeft || which == FramePiece::BottomRight;
        // The pixel tested is the one at the window's own corner: for a top right piece 12 wide
        // and 30 high it is (11, 0), for a bottom left one (0, 29). Its alpha is the top byte of
        // the pixel value.
        std::uint32_t outerX = right ? piece.Width() - 1 : 0;
        std::uint32_t outerY = bottom ? piece.Height() - 1 : 0;
        // Only a corner whose outermost pixel is see-through is cut; inner holes alone are not.
        if ((piece.PixelAt(outerX, outerY) >> 24) != 0)
            continue;
        frames_.cornerRegions[corner] = AlphaRegion(piece, 0, 0);
    }
}

// Corner regions are kept in the coordinates of their own picture, so all but the top left are
// moved to their place first. A bottom left corner 8 high in a window 200 high moves down by 192.
// A corner that is not cut has an empty region, and subtracting it changes nothing.
Region CDiySkinDraw::ShapeFor(Size size) const {
    if (!Has(frames_.TopLeft()))
        return Region();
    const int width = size.width, height = size.height;
    Region region(Rect{0, 0, width, height});
    const auto& c = frames_.cornerRegions;
    region = region.Subtracted(c[0]);
    region = region.Subtracted(c[2].Translated(0, height - HeightOf(frames_.BottomLeft())));
    region = region.Subtracted(
        c[3].Translated(width - WidthOf(frames_.BottomRight()), height - HeightOf(frames_.BottomRight())));
    region = region.Subtracted(c[1].Translated(width - WidthOf(frames_.TopRight()), 0));
    return region;
}

void CDiySkinDraw::ApplyWindowRegion() {
    if (!window_.IsCreated())
        return;
    Size size = window_.WindowSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    Layout(size);
    // Without a top left corner ShapeFor yields an empty region, which must not be handed over as
    // a shape; the window's present region is left alone.
    if (Has(frames_.TopLeft()))
        window_.SetWindowRegion(windowRegion_);
}

// Lies one pixel inside the pieces on each side. With sides and bottom 4 thick and a top of 32, a
// 300x200 window gives left 5, top 33, right 295, bottom 195.
Rect CDiySkinDraw::ClientRectFor(Size size) {
    Layout(size);
    return Rect{WidthOf(frames_.Left()) + 1, HeightOf(frames_.Top()) + 1,
                size.width - WidthOf(frames_.Right()) - 1, size.height - HeightOf(frames_.Bottom()) - 1};
}

// Reads the layout without making one, so the sizes are all zero until Layout has fetched a top
// edge, and again when the window is too small for edges.
CDiySkinDraw::BorderSizes CDiySkinDraw::GetBorderSizes() const {
    if (!Has(frames_.Top()))
        return BorderSizes{};
    return BorderSizes{WidthOf(frames_.Right()), HeightOf(frames_.Top()), WidthOf(frames_.Left()),
                       HeightOf(frames_.Bottom())};
}

// For a work area of 0, 0, 1920, 1040, pieces 4 thick and the overhang of 4, the result is -4, -4,
// 1924, 1044.
std::optional<Rect> CDiySkinDraw::GetMaximizedRect() const {
    Rect work = ScreenWorkArea();
    if (work.IsEmpty())
        return std::nullopt;
    // The side and bottom pieces just off the work area, the top overhang above it.
    return Rect{work.left - WidthOf(frames_.Left()), work.top - frames_.topOverhang,
                work.right + WidthOf(frames_.Right()), work.bottom + HeightOf(frames_.Bottom())};
}

// Being maximised is not stored but read off the window's rectangle, which must match exactly;
// moving the window by one pixel ends it. TopOffset depends on this, and so do the button and text
// positions.
bool CDiySkinDraw::IsInMaximizedPosition() const {
    std::optional<Rect> maximized = GetMaximizedRect();
    return window_.IsCreated() && maximized && window_.WindowRect() == *maximized;
}

void CDiySkinDraw::OnSize(Size size) {
    if (!window_.IsCreated())
        return;
    // Maximised and minimised rectangles are not recorded, so that a restore still has the
    // ordinary one to go back to.
    if (!IsInMaximizedPosition() && !window_.IsMinimized())
        restoreRect_ = window_.WindowRect();
    if (size.width <= 0 || size.height <= 0)
        return;
    Layout(size);
    const auto& s = frames_.strips;
    if (!Has(s[kThreeButtonStripHover]) && !Has(s[kThreeButtonStripNormal]))
        return;
    // The hover picture sets the button's size when there is one, whichever look is drawn later.
    // In a window 300 wide, a 40x18 strip and the margin of 6 give a button from x 254 to 294, at
    // y 0, or 4 when maximised.
    const PixelImage& strip = Has(s[kCloseStripHover]) ? s[kCloseStripHover] : s[kCloseStripNormal];
    int right = size.width - buttonRightMargin_;
    int top = TopOffset();
    closeButton_ = Rect{right - WidthOf(strip), top, right, top + HeightOf(strip)};
}

bool CDiySkinDraw::OnSkinCommand(int command) {
    switch (command) {
    case kSkinMaximize: {
        std::optional<Rect> maximized = GetMaximizedRect();
        if (!maximized)
            return false;
        // Taken before the move, which replaces the rectangle that a later restore needs.
        restoreRect_ = window_.WindowRect();
        window_.Move(*maximized);
        SetMenuItem(kSkinMaximize, false);
        SetMenuItem(kSkinRestore, true);
        SetMenuItem(kSkinMinimize, true);
        return true;
    }
    case kSkinMinimize:
        window_.ShowMinimized();
        SetMenuItem(kSkinMinimize, false);
        SetMenuItem(kSkinMaximize, false);
        SetMenuItem(kSkinRestore, true);
        return true;
    case kSkinRestore:
        // A minimised window is shown again by the window itself; otherwise the recorded rectangle
        // is used, if one with a width exists. The command counts as handled either way.
        if (window_.IsMinimized())
            window_.ShowNormal();
        else if (restoreRect_.Width() > 0)
            window_.Move(restoreRect_);
        SetMenuItem(kSkinMaximize, true);
        SetMenuItem(kSkinMinimize, true);
        SetMenuItem(kSkinRestore, false);
        return true;
    default:
        return false;
    }
}

// Only the painter's own three commands have an entry; a command without one counts as enabled.
bool CDiySkinDraw::IsMenuItemEnabled(int command) const {
    auto it = menuItems_.find(command);
    return it == menuItems_.end() || it->second;
}

// Runs from the fixed left margin to the gap before the close button. A button starting at 254
// gives a right end of 254 - 15 = 239; one starting at 43 or less leaves no room, as 43 - 15 only
// reaches the left margin of 28.
std::optional<Rect> CDiySkinDraw::CaptionTextRect() const {
    Rect r{captionTextLeft_, TopOffset(), closeButton_.left - textToButtonGap_, captionHeight_ - 1};
    if (r.right <= captionTextLeft_)
        return std::nullopt;
    return r;
}

// The font is looked up once, on first need, and a failed lookup is remembered too: the caption
// then stays undrawn for the painter's lifetime.
bool CDiySkinDraw::EnsureCaptionFont() {
    if (!captionFontTried_) {
        captionFontTried_ = true;
        SkinFont record;
        if (skin_.FontLookUp(kCaptionFont, record)) {
            captionFont_ = Font(record.faceName, record.size);
            captionColour_ =
                Colour{static_cast<std::uint8_t>(record.red), static_cast<std::uint8_t>(record.green),
                       static_cast<std::uint8_t>(record.blue)};
        }
    }
    return captionFont_.has_value();
}

std::u16string CDiySkinDraw::FittedCaption() {
    std::optional<Rect> r = CaptionTextRect();
    // The font check comes last, so no lookup is made while there is no text or no room. Once it
    // passes, captionFont_ holds a value for the measuring below.
    if (captionText_.empty() || !r || r->IsEmpty() || !EnsureCaptionFont())
        return {};
    const int width = r->Width();
    return ShortenToFit(captionText_, u"...", [this, width](std::u16string_view text) {
        return MeasureText(*captionFont_, text).width <= width;
    });
}

// The origin and the clip are both in window coordinates. A piece 100x32 at (10, 0) with a clip
// from (50, 0) to (80, 20) makes a 30x20 surface, filled from the piece's own pixels (40, 0) to
// (70, 20).
void CDiySkinDraw::DrawPiece(Canvas& canvas, const PixelImage& piece, Point origin, const Rect& clip) {
    if (!Has(piece))
        return;
    Rect whole = Rect::FromSize(origin.x, origin.y, WidthOf(piece), HeightOf(piece));
    Rect visible = whole.Intersected(clip);
    if (visible.IsEmpty())
        return;
    // Only the visible part, blended over black, then copied as it is.
    FilledPixels surface(visible.Width(), visible.Height(), kOpaqueBlack);
    {
        Canvas off(surface.View());
        Rect source = visible.Translated(-origin.x, -origin.y);
        off.DrawImage(ViewOf(piece), source, surface.Bounds());
    }
    canvas.DrawImage(std::as_const(surface).View(), Point{visible.left, visible.top}, BlendMode::Copy);
}

void CDiySkinDraw::DrawCloseButton(Canvas& canvas, const Rect& clip) {
    const auto& s = frames_.strips;
    const auto& g = frames_.glyphs;
    // The same condition as in OnSize, which places the button only when one of these strips
    // exists.
    if (!Has(s[kThreeButtonStripHover]) && !Has(s[kThreeButtonStripNormal]))
        return;
    // Either look stands in for the other when the skin lacks it.
    auto either = [](const PixelImage& wanted, const PixelImage& other) -> const PixelImage& {
        return Has(wanted) ? wanted : other;
    };
    const PixelImage& hoverStrip = s[kCloseStripHover];
    const PixelImage& normalStrip = s[kCloseStripNormal];
    const PixelImage& hoverGlyph = g[kCloseGlyphHover];
    const PixelImage& normalGlyph = g[kCloseGlyphNormal];
    const PixelImage& strip =
        hoveredClose_ ? either(hoverStrip, normalStrip) : either(normalStrip, hoverStrip);
    const PixelImage& glyph =
        hoveredClose_ ? either(hoverGlyph, normalGlyph) : either(normalGlyph, hoverGlyph);
    Rect visible = closeButton_.Intersected(clip);
    if (visible.IsEmpty())
        return;
    // The fill equals the key colour, so pixels that neither picture touches are left out of the
    // final copy. Fully black pixels of the pictures are left out as well.
    FilledPixels surface(visible.Width(), visible.Height(), kOpaqueBlack);
    {
        Canvas off(surface.View());
        // Set against the button's right edge, so a normal strip of another width than the hover
        // one still ends at the same margin.
        if (Has(strip))
            off.DrawImage(ViewOf(strip), Point{closeButton_.right - WidthOf(strip) - visible.left,
                                               closeButton_.top - visible.top});
        if (Has(glyph)) {
            // Centred in the button: a glyph 10 wide in a button 40 wide starts 15 from its left.
            Rect placed = Rect::FromSize(closeButton_.left + (closeButton_.Width() - WidthOf(glyph)) / 2,
                                         closeButton_.top + (closeButton_.Height() - HeightOf(glyph)) / 2,
                                         WidthOf(glyph), HeightOf(glyph));
            if (placed.Intersects(visible))
                off.DrawImage(ViewOf(glyph), Point{placed.left - visible.left, placed.top - visible.top});
        }
    }
    // Black is the key: see-through parts of the pictures show the frame beneath.
    canvas.CopyKeyed(std::as_const(surface).View(), surface.Bounds(), visible, kBlackKey);
}

void CDiySkinDraw::DrawCaptionText(Canvas& canvas, const Rect& clip) {
    std::optional<Rect> r = CaptionTextRect();
    if (captionText_.empty() || !r || r->IsEmpty() || !r->Intersects(clip))
        return;
    std::u16string text = FittedCaption();
    if (text.empty())
        return;
    // The key must differ from the text colour, or the copy would drop the letters along with the
    // background.
    Colour key = captionColour_ == Colour{0, 0, 0} ? kNearBlackKey : kBlackKey;
    FilledPixels surface(r->Width(), r->Height(), key);
    {
        Canvas off(surface.View());
        // Centres the line vertically: text 15 high in a rectangle 31 high starts 8 down.
        Size measured = MeasureText(*captionFont_, text);
        off.DrawText(*captionFont_, Point{0, (r->Height() - measured.height) / 2}, text, captionColour_);
    }
    canvas.CopyKeyed(std::as_const(surface).View(), surface.Bounds(), *r, key);
}

void CDiySkinDraw::PaintFrame(Canvas& canvas, const Rect& clip) {
    if (!window_.IsCreated())
        return;
    Layout(window_.WindowSize());
    // Each piece is placed by the sizes of its neighbours, not by the window size. With a top left
    // corner 10 wide and a top edge of 280, the top right corner starts at x 290.
    const FrameSet& f = frames_;
    int tlw = WidthOf(f.TopLeft()), tlh = HeightOf(f.TopLeft());
    DrawPiece(canvas, f.TopLeft(), Point{0, 0}, clip);
    DrawPiece(canvas, f.Top(), Point{tlw, 0}, clip);
    DrawPiece(canvas, f.TopRight(), Point{tlw + WidthOf(f.Top()), 0}, clip);
    DrawPiece(canvas, f.Left(), Point{0, tlh}, clip);
    DrawPiece(canvas, f.Right(), Point{tlw + WidthOf(f.Top()), tlh}, clip);
    DrawPiece(canvas, f.BottomLeft(), Point{0, tlh + HeightOf(f.Left())}, clip);
    DrawPiece(canvas, f.Bottom(), Point{WidthOf(f.BottomLeft()), tlh + HeightOf(f.Left())}, clip);
    DrawPiece(
        canvas, f.BottomRight(),
        Point{WidthOf(f.BottomLeft()) + WidthOf(f.Bottom()), HeightOf(f.TopRight()) + HeightOf(f.Right())},
        clip);
    if (closeButton_.Intersects(clip))
        DrawCloseButton(canvas, clip);
    DrawCaptionText(canvas, clip);
    PaintExtras(canvas, clip);
}

// Does nothing here; derived painters draw over the finished frame by overriding it.
void CDiySkinDraw::PaintExtras(Canvas&, const Rect&) {}

// Does not call Layout, so there is no picture until a layout has been made. False tells the
// caller that nothing was drawn.
bool CDiySkinDraw::PaintClientBackground(Canvas& canvas, Size client) {
    if (!Has(frames_.clientBackground))
        return false;
    const PixelImage& b = frames_.clientBackground;
    canvas.DrawImage(ViewOf(b), Rect{0, 0, WidthOf(b), HeightOf(b)}, Rect{0, 0, client.width, client.height},
                     BlendMode::Copy);
    return true;
}

void CDiySkinDraw::RepaintFrame() {
    Size size = window_.WindowSize();
    window_.RepaintWindow(Rect{0, 0, size.width, size.height});
}

void CDiySkinDraw::RepaintFrameRect(const Rect& rect) {
    window_.RepaintWindow(rect);
}

void CDiySkinDraw::OnNcMouseMove(Point p) {
    bool over = !closeButton_.IsEmpty() && closeButton_.Contains(p);
    // Only a change of the hover state repaints, so moving about within the button costs nothing.
    if (over == hoveredClose_)
        return;
    hoveredClose_ = over;
    RepaintFrameRect(closeButton_);
}

void CDiySkinDraw::OnNcMouseLeave() {
    if (hoveredClose_) {
        hoveredClose_ = false;
        RepaintFrameRect(closeButton_);
    }
}

bool CDiySkinDraw::OnNcLButtonDown(Point p) {
    // Repainted at once: when the window refuses the close (a job runs), it stays on screen and must not
    // keep the hover look of a press it has already handled.
    if (hoveredClose_) {
        hoveredClose_ = false;
        RepaintFrameRect(closeButton_);
    }
    // Rows 0 to 31 belong to the caption with its height of 32. The hover look is already dropped
    // by then, wherever the press fell.
    if (p.y >= captionHeight_)
        return false;
    if (!closeButton_.IsEmpty() && closeButton_.Contains(p)) {
        window_.PostClose();
        return true;
    }
    return false;
}

CDialogSkinDraw::CDialogSkinDraw(Window& window, SkinService& skin) : CDiySkinDraw(window, skin) {
    // When the resource is absent the icon stays empty, and PaintExtras then draws none.
    if (auto bytes = LoadResource("png", 135))
        DecodeImage(*bytes, icon_);
}

void CDialogSkinDraw::PaintExtras(Canvas& canvas, const Rect&) {
    const PixelImage& top = Frames().Top();
    if (!Has(top) || HeightOf(top) <= 0 || !Has(icon_))
        return;
    int offset = TopOffset();
    // Centred in the part of the top piece below the offset. With a top of 32 and an icon 16 high,
    // y is 8, or (32 - 4 - 16) / 2 + 4 = 10 when maximised.
    canvas.DrawImage(ViewOf(icon_), Point{8, (HeightOf(top) - offset - HeightOf(icon_)) / 2 + offset});
}

} // namespace tidewell
