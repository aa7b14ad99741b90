#include "diy_skin_draw.h"

#include "image_ops.h"
#include "resources.h"
#include "skin_ids.h"

#include <vector>

namespace tidewell {

namespace {

int W(const PixelImage& i) {
    return static_cast<int>(i.Width());
}
int H(const PixelImage& i) {
    return static_cast<int>(i.Height());
}
bool Has(const PixelImage& i) {
    return !i.IsEmpty();
}

constexpr Colour kOpaqueBlack{0, 0, 0, 255};
constexpr Colour kBlackKey{0, 0, 0, 255};
constexpr Colour kNearBlackKey{0, 0, 1, 255};

// An off-screen surface of the skin's layout, filled with one opaque colour.
struct Surface {
    Surface(int width, int height, Colour fill) : width(width), height(height) {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = fill.blue;
            pixels[i + 1] = fill.green;
            pixels[i + 2] = fill.red;
            pixels[i + 3] = fill.alpha;
        }
    }
    MutableImageView View() { return MutableImageView{pixels.data(), width, height}; }
    int width, height;
    std::vector<std::uint8_t> pixels;
};

// Every pixel of the piece with alpha 0, as a union of row runs, in the piece's own coordinates.
Region TransparentPixels(const PixelImage& piece) {
    Region region;
    for (std::uint32_t y = 0; y < piece.Height(); ++y) {
        std::uint32_t x = 0;
        while (x < piece.Width()) {
            if ((piece.PixelAt(x, y) >> 24) != 0) {
                ++x;
                continue;
            }
            std::uint32_t start = x;
            while (x < piece.Width() && (piece.PixelAt(x, y) >> 24) == 0)
                ++x;
            region.Unite(Rect{static_cast<int>(start), static_cast<int>(y), static_cast<int>(x),
                              static_cast<int>(y) + 1});
        }
    }
    return region;
}

} // namespace

CDiySkinDraw::CDiySkinDraw(Window& window) : window_(window) {}
CDiySkinDraw::~CDiySkinDraw() = default;

void CDiySkinDraw::LoadFramePieces(int width, int height) {
    if (!lookUps_.image || width <= 0 || height <= 0)
        return;
    for (PixelImage& i : frames_.pieces)
        i.Clear();
    for (PixelImage& i : frames_.strips)
        i.Clear();
    for (PixelImage& i : frames_.glyphs)
        i.Clear();
    frames_.clientBackground.Clear();

    for (FramePiece corner :
         {FramePiece::TopLeft, FramePiece::TopRight, FramePiece::BottomLeft, FramePiece::BottomRight})
        lookUps_.image(kSkinWindowFrame, frames_.Piece(corner), PieceId(corner), 0, false);
    if (!frames_.cornerRegionsBuilt)
        BuildCornerRegions();
    for (int id = kThreeButtonStripHover; id <= kCloseStripNormal; ++id)
        lookUps_.image(kSkinCaptionStrip, frames_.strips[id], id, 0, false);
    for (int id = kFirstCaptionGlyph; id <= kLastCaptionGlyph; ++id)
        lookUps_.image(kSkinCaptionGlyph, frames_.glyphs[id], id, 0, false);
    lookUps_.image(kSkinClientBackground, frames_.clientBackground, 0, 0, false);

    const PixelImage& tl = frames_.TopLeft();
    const PixelImage& tr = frames_.TopRight();
    const PixelImage& bl = frames_.BottomLeft();
    if (W(tl) > width || H(tl) > height || W(tr) > width - W(tl) || H(bl) > height - H(tl))
        return; // too small for edges: the corners alone are drawn
    int horizontal = width - W(tl) - W(tr);
    int vertical = height - H(tl) - H(bl);
    for (FramePiece edge : {FramePiece::Top, FramePiece::Left, FramePiece::Right, FramePiece::Bottom})
        lookUps_.image(kSkinWindowFrame, frames_.Piece(edge), PieceId(edge),
                       StretchOf(PieceId(edge)) == Stretch::Across ? horizontal : vertical, false);
}

void CDiySkinDraw::BuildCornerRegions() {
    frames_.cornerRegionsBuilt = true;
    for (int corner = 0; corner < 4; ++corner) {
        const PixelImage& piece = frames_.pieces[corner];
        frames_.cornerRegions[corner] = Region();
        if (!Has(piece))
            continue;
        const auto which = static_cast<FramePiece>(corner);
        const bool right = which == FramePiece::TopRight || which == FramePiece::BottomRight;
        const bool bottom = which == FramePiece::BottomLeft || which == FramePiece::BottomRight;
        std::uint32_t outerX = right ? piece.Width() - 1 : 0;
        std::uint32_t outerY = bottom ? piece.Height() - 1 : 0;
        // Only a corner whose outermost pixel is see-through is cut; inner holes alone are not.
        if ((piece.PixelAt(outerX, outerY) >> 24) != 0)
            continue;
        frames_.cornerRegions[corner] = TransparentPixels(piece);
    }
}

Region CDiySkinDraw::WindowRegionFor(int width, int height) {
    LoadFramePieces(width, height);
    if (!Has(frames_.TopLeft()))
        return Region();
    Region region(Rect{0, 0, width, height});
    const auto& c = frames_.cornerRegions;
    region = region.Subtracted(c[0]);
    region = region.Subtracted(c[2].Translated(0, height - H(frames_.BottomLeft())));
    region = region.Subtracted(
        c[3].Translated(width - W(frames_.BottomRight()), height - H(frames_.BottomRight())));
    region = region.Subtracted(c[1].Translated(width - W(frames_.TopRight()), 0));
    return region;
}

void CDiySkinDraw::ApplyWindowRegion(int width, int height) {
    if (width <= 0 || height <= 0 || !window_.IsCreated())
        return;
    Size size = window_.WindowSize();
    LoadFramePieces(size.width, size.height);
    if (!Has(frames_.TopLeft()))
        return;
    window_.SetWindowRegion(WindowRegionFor(size.width, size.height));
}

Rect CDiySkinDraw::ClientRectFor(Size size) {
    if (!Has(frames_.Top()))
        LoadFramePieces(size.width, size.height);
    return Rect{W(frames_.Left()) + 1, H(frames_.Top()) + 1, size.width - W(frames_.Right()) - 1,
                size.height - H(frames_.Bottom()) - 1};
}

CDiySkinDraw::BorderSizes CDiySkinDraw::GetBorderSizes() const {
    if (!Has(frames_.Top()))
        return BorderSizes{};
    return BorderSizes{W(frames_.Right()), H(frames_.Top()), W(frames_.Left()), H(frames_.Bottom())};
}

std::optional<Rect> CDiySkinDraw::GetMaximizedRect() const {
    Rect work = ScreenWorkArea();
    if (work.IsEmpty())
        return std::nullopt;
    // The side and bottom pieces just off the work area, the top overhang above it.
    return Rect{work.left - W(frames_.Left()), work.top - frames_.topOverhang,
                work.right + W(frames_.Right()), work.bottom + H(frames_.Bottom())};
}

bool CDiySkinDraw::IsInMaximizedPosition() const {
    std::optional<Rect> maximized = GetMaximizedRect();
    return window_.IsCreated() && maximized && window_.WindowRect() == *maximized;
}

void CDiySkinDraw::OnSize(Size size) {
    if (!window_.IsCreated())
        return;
    if (!IsInMaximizedPosition() && !window_.IsMinimized())
        restoreRect_ = window_.WindowRect();
    if (size.width <= 0 || size.height <= 0)
        return;
    LoadFramePieces(size.width, size.height);
    const auto& s = frames_.strips;
    if (!Has(s[kThreeButtonStripHover]) && !Has(s[kThreeButtonStripNormal]))
        return;
    const PixelImage& strip = Has(s[kCloseStripHover]) ? s[kCloseStripHover] : s[kCloseStripNormal];
    int right = size.width - buttonRightMargin_;
    int top = TopOffset();
    closeButton_ = Rect{right - W(strip), top, right, top + H(strip)};
}

bool CDiySkinDraw::OnSkinCommand(int command) {
    switch (command) {
    case kSkinMaximize: {
        std::optional<Rect> maximized = GetMaximizedRect();
        if (!maximized)
            return false;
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

bool CDiySkinDraw::IsMenuItemEnabled(int command) const {
    auto it = menuItems_.find(command);
    return it == menuItems_.end() || it->second;
}

std::optional<Rect> CDiySkinDraw::CaptionTextRect() const {
    Rect r{captionTextLeft_, TopOffset(), closeButton_.left - textToButtonGap_, captionHeight_ - 1};
    if (r.right <= captionTextLeft_)
        return std::nullopt;
    return r;
}

bool CDiySkinDraw::EnsureCaptionFont() {
    if (!captionFontTried_) {
        captionFontTried_ = true;
        SkinFont record;
        if (lookUps_.font && lookUps_.font(kCaptionFont, record)) {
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
    if (captionText_.empty() || !r || r->IsEmpty() || !EnsureCaptionFont())
        return {};
    std::u16string text = captionText_;
    std::u16string suffix;
    Size measured = MeasureText(*captionFont_, text);
    while (measured.width > r->Width()) {
        if (suffix.empty())
            suffix = u"...";
        text.pop_back();
        if (text.empty())
            break;
        measured = MeasureText(*captionFont_, text + suffix);
    }
    return text.empty() ? std::u16string{} : text + suffix;
}

void CDiySkinDraw::DrawPiece(Canvas& canvas, const PixelImage& piece, Point origin, const Rect& clip) {
    if (!Has(piece))
        return;
    Rect whole = Rect::FromSize(origin.x, origin.y, W(piece), H(piece));
    Rect visible = whole.Intersected(clip);
    if (visible.IsEmpty())
        return;
    // Only the visible part, blended over black, then copied as it is.
    Surface surface(visible.Width(), visible.Height(), kOpaqueBlack);
    {
        Canvas off(surface.View());
        Rect source = visible.Translated(-origin.x, -origin.y);
        off.DrawImage(ViewOf(piece), source, Rect{0, 0, visible.Width(), visible.Height()});
    }
    canvas.DrawImage(ImageView{surface.pixels.data(), surface.width, surface.height},
                     Point{visible.left, visible.top}, BlendMode::Copy);
}

void CDiySkinDraw::DrawCloseButton(Canvas& canvas, const Rect& clip) {
    const auto& s = frames_.strips;
    const auto& g = frames_.glyphs;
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
    Surface surface(visible.Width(), visible.Height(), kOpaqueBlack);
    {
        Canvas off(surface.View());
        if (Has(strip))
            off.DrawImage(ViewOf(strip), Point{closeButton_.right - W(strip) - visible.left,
                                               closeButton_.top - visible.top});
        if (Has(glyph)) {
            Rect placed =
                Rect::FromSize(closeButton_.left + (closeButton_.Width() - W(glyph)) / 2,
                               closeButton_.top + (closeButton_.Height() - H(glyph)) / 2, W(glyph), H(glyph));
            if (placed.Intersects(visible))
                off.DrawImage(ViewOf(glyph), Point{placed.left - visible.left, placed.top - visible.top});
        }
    }
    // Black is the key: see-through parts of the pictures show the frame beneath.
    canvas.CopyKeyed(ImageView{surface.pixels.data(), surface.width, surface.height},
                     Rect{0, 0, surface.width, surface.height}, visible, kBlackKey);
}

void CDiySkinDraw::DrawCaptionText(Canvas& canvas, const Rect& clip) {
    std::optional<Rect> r = CaptionTextRect();
    if (captionText_.empty() || !r || r->IsEmpty() || !r->Intersects(clip))
        return;
    std::u16string text = FittedCaption();
    if (text.empty())
        return;
    Colour key = captionColour_ == Colour{0, 0, 0} ? kNearBlackKey : kBlackKey;
    Surface surface(r->Width(), r->Height(), key);
    {
        Canvas off(surface.View());
        Size measured = MeasureText(*captionFont_, text);
        off.DrawText(*captionFont_, Point{0, (r->Height() - measured.height) / 2}, text, captionColour_);
    }
    canvas.CopyKeyed(ImageView{surface.pixels.data(), surface.width, surface.height},
                     Rect{0, 0, surface.width, surface.height}, *r, key);
}

void CDiySkinDraw::PaintFrame(Canvas& canvas, const Rect& clip) {
    if (!window_.IsCreated())
        return;
    Size size = window_.WindowSize();
    LoadFramePieces(size.width, size.height);
    const FrameSet& f = frames_;
    int tlw = W(f.TopLeft()), tlh = H(f.TopLeft());
    DrawPiece(canvas, f.TopLeft(), Point{0, 0}, clip);
    DrawPiece(canvas, f.Top(), Point{tlw, 0}, clip);
    DrawPiece(canvas, f.TopRight(), Point{tlw + W(f.Top()), 0}, clip);
    DrawPiece(canvas, f.Left(), Point{0, tlh}, clip);
    DrawPiece(canvas, f.Right(), Point{tlw + W(f.Top()), tlh}, clip);
    DrawPiece(canvas, f.BottomLeft(), Point{0, tlh + H(f.Left())}, clip);
    DrawPiece(canvas, f.Bottom(), Point{W(f.BottomLeft()), tlh + H(f.Left())}, clip);
    DrawPiece(canvas, f.BottomRight(),
              Point{W(f.BottomLeft()) + W(f.Bottom()), H(f.TopRight()) + H(f.Right())}, clip);
    if (closeButton_.Intersects(clip))
        DrawCloseButton(canvas, clip);
    DrawCaptionText(canvas, clip);
    PaintExtras(canvas, clip);
}

void CDiySkinDraw::PaintExtras(Canvas&, const Rect&) {}

bool CDiySkinDraw::PaintClientBackground(Canvas& canvas, Size client) {
    if (!Has(frames_.clientBackground))
        return false;
    const PixelImage& b = frames_.clientBackground;
    canvas.DrawImage(ViewOf(b), Rect{0, 0, W(b), H(b)}, Rect{0, 0, client.width, client.height},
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
    ncTracking_ = true;
    bool over = !closeButton_.IsEmpty() && closeButton_.Contains(p);
    if (over == hoveredClose_)
        return;
    hoveredClose_ = over;
    RepaintFrameRect(closeButton_);
}

void CDiySkinDraw::OnNcMouseLeave() {
    ncTracking_ = false;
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
    if (p.y >= captionHeight_)
        return false;
    if (!closeButton_.IsEmpty() && closeButton_.Contains(p)) {
        window_.PostClose();
        return true;
    }
    return false;
}

CDialogSkinDraw::CDialogSkinDraw(Window& window) : CDiySkinDraw(window) {
    if (auto bytes = LoadResource("png", 135))
        DecodeImage(*bytes, icon_);
}

void CDialogSkinDraw::PaintExtras(Canvas& canvas, const Rect&) {
    const PixelImage& top = Frames().Top();
    if (!Has(top) || H(top) <= 0 || !Has(icon_))
        return;
    int offset = TopOffset();
    canvas.DrawImage(ViewOf(icon_), Point{8, (H(top) - offset - H(icon_)) / 2 + offset});
}

} // namespace tidewell
