/*
 * Draws shapes, images and text through Qt's painter, onto either a caller's pixel buffer or a
 * painter that someone else owns. Pixels are four bytes each, in the order blue, green, red,
 * alpha, with rows packed without gaps. The drawing methods save the painter's state and restore
 * it, so modes, pens and hints do not leak into the next call; the clip is meant to last and is
 * set outside that. Text is measured and drawn with the same font and letter spacing.
 * CopyKeyedPixels and FilledPixels work on the bytes directly, without a painter.
 */
#include "canvas.h"

#include "qt_conversions.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cassert>
#include <cstring>

namespace tidewell {

namespace {

QColor ToQColor(Colour c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// Wraps read-only pixels without copying them; the skin's layout is exactly Format_ARGB32 on this platform.
QImage Wrap(const ImageView& image) {
    // The image only points at the pixels, so they must outlive it; the row length of width * 4
    // holds only for rows without padding.
    return QImage(image.pixels, image.width, image.height, image.width * 4, QImage::Format_ARGB32);
}

// The spacing is set on a copy, because the font passed in may be shared by several Font objects.
QFont WithExtra(const QFont& font, int characterExtra) {
    if (characterExtra == 0)
        return font;
    QFont spaced(font);
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, characterExtra);
    return spaced;
}

QPainter::CompositionMode ToComposition(BlendMode mode) {
    // Copy replaces the target's pixels, alpha included; otherwise the source is blended over them
    // by its alpha.
    return mode == BlendMode::Copy ? QPainter::CompositionMode_Source : QPainter::CompositionMode_SourceOver;
}

} // namespace

Font::Font(std::u16string_view face, int pixelSize, FontOptions options)
    : font_(std::make_shared<QFont>(ToQString(face))), options_(options) {
    // Qt takes only sizes above zero, so anything else becomes 1.
    font_->setPixelSize(pixelSize > 0 ? pixelSize : 1);
    font_->setWeight(static_cast<QFont::Weight>(options.weight));
    font_->setItalic(options.italic);
    font_->setUnderline(options.underline);
    font_->setStrikeOut(options.strikeOut);
    font_->setHintingPreference(QFont::PreferFullHinting);
    font_->setStyleStrategy(options.antialias ? QFont::PreferAntialias : QFont::NoAntialias);
}

std::u16string Font::Face() const {
    if (!font_)
        return {};
    QString family = font_->family();
    // A QString holds UTF-16, so its units can be copied as they are.
    return std::u16string(reinterpret_cast<const char16_t*>(family.utf16()),
                          static_cast<size_t>(family.size()));
}

int Font::PixelSize() const {
    return font_ ? font_->pixelSize() : 0;
}

int CellHeight(const Font& font) {
    return font.IsValid() ? QFontMetrics(*font.Native()).height() : 0;
}

Font FontWithCellHeight(std::u16string_view face, int cellHeight, FontOptions options) {
    // Tries sizes downwards from the wanted height and returns the first that fits. If 16 is
    // wanted and the 16-pixel font is 19 high, it goes on to 15, 14 and so on until the height is
    // at most 16.
    for (int pixelSize = std::max(cellHeight, 1); pixelSize > 1; --pixelSize) {
        Font font(face, pixelSize, options);
        if (CellHeight(font) <= cellHeight)
            return font;
    }
    // The smallest size is returned unmeasured, so its cell may still be higher than asked for.
    return Font(face, 1, options);
}

Size MeasureText(const Font& font, std::u16string_view text, int characterExtra) {
    // Never zero in either direction, so the size can be used for an image even when there is
    // nothing to draw.
    if (!font.IsValid() || text.empty())
        return Size{1, 1};
    QFontMetrics metrics(WithExtra(*font.Native(), characterExtra));
    return Size{metrics.horizontalAdvance(ToQString(text)) + 1, metrics.height() + 1};
}

Canvas::Canvas(MutableImageView target) : extent_{target.width, target.height}, target_(target) {
    assert(target.pixels != nullptr && target.width > 0 && target.height > 0);
    // The image is a view of the caller's buffer, not a copy: drawing changes the buffer itself,
    // which must stay alive as long as the canvas.
    image_ = std::make_unique<QImage>(target.pixels, target.width, target.height, target.width * 4,
                                      QImage::Format_ARGB32);
    ownedPainter_ = std::make_unique<QPainter>(image_.get());
    painter_ = ownedPainter_.get();
    clip_ = Rect{0, 0, extent_.width, extent_.height};
}

Canvas::Canvas(PainterTag, QPainter& painter, Size extent) : painter_(&painter), extent_(extent) {
    clip_ = Rect{0, 0, extent_.width, extent_.height};
}

Canvas::~Canvas() {
    // The painter must finish before the image it draws on is destroyed; ending it here makes that
    // independent of the order of the members. A borrowed painter is left active for its owner.
    if (ownedPainter_)
        ownedPainter_->end();
}

void Canvas::SetClip(const Rect& clip) {
    // The clip is cut to the canvas and replaces the previous one; two calls in a row do not
    // narrow each other.
    clip_ = clip.Intersected(Rect{0, 0, extent_.width, extent_.height});
    Painter().setClipRect(ToQRect(clip_));
}

void Canvas::ResetClip() {
    clip_ = Rect{0, 0, extent_.width, extent_.height};
    Painter().setClipping(false);
}

void Canvas::FillRect(const Rect& rect, Colour colour, BlendMode mode) {
    Painter().save();
    Painter().setCompositionMode(ToComposition(mode));
    Painter().fillRect(ToQRect(rect), ToQColor(colour));
    Painter().restore();
}

void Canvas::DrawLine(Point a, Point b, Colour colour) {
    Painter().save();
    Painter().setRenderHint(QPainter::Antialiasing, false);
    Painter().setPen(QPen(ToQColor(colour), 1));
    Painter().drawLine(a.x, a.y, b.x, b.y);
    Painter().restore();
}

void Canvas::DrawImage(const ImageView& image, Point at, BlendMode mode) {
    if (image.IsEmpty())
        return;
    Painter().save();
    Painter().setCompositionMode(ToComposition(mode));
    Painter().drawImage(QPoint(at.x, at.y), Wrap(image));
    Painter().restore();
}

void Canvas::DrawImage(const ImageView& image, const Rect& source, const Rect& destination, BlendMode mode) {
    if (image.IsEmpty() || source.IsEmpty() || destination.IsEmpty())
        return;
    Painter().save();
    Painter().setCompositionMode(ToComposition(mode));
    Painter().setRenderHint(QPainter::SmoothPixmapTransform, true);
    Painter().drawImage(ToQRect(destination), Wrap(image), ToQRect(source));
    Painter().restore();
}

void Canvas::CopyKeyed(const ImageView& image, const Rect& source, const Rect& destination, Colour key) {
    Rect inside = source.Intersected(Rect{0, 0, image.width, image.height});
    // A source that reaches outside the image draws nothing at all, which also keeps the pointer
    // below within the pixels. In an image 10 wide, a source from 8 to 12 is cut to 8 to 10,
    // differs, and is skipped.
    if (image.IsEmpty() || inside != source || destination.IsEmpty())
        return;
    // Key pixels become fully transparent, every other pixel fully opaque; then one plain blend copies
    // exactly the pixels that are not the key, whatever the target is.
    QImage masked(source.Width(), source.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < source.Height(); ++y) {
        // For an image 100 wide and a source starting at left 5, top 2, the first row begins at
        // byte (2 * 100 + 5) * 4 = 820.
        const std::uint8_t* from =
            image.pixels + (static_cast<size_t>(source.top + y) * image.width + source.left) * 4;
        auto* to = reinterpret_cast<std::uint8_t*>(masked.scanLine(y));
        for (int x = 0; x < source.Width(); ++x, from += 4, to += 4) {
            // Only the colour is compared; the alpha of both the key and the pixel is ignored.
            bool isKey = from[0] == key.blue && from[1] == key.green && from[2] == key.red;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to[3] = isKey ? 0 : 255;
        }
    }
    Painter().save();
    Painter().setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Smoothing would mix transparent and opaque neighbours when scaling and leave
    // half-transparent edges around the copied shape.
    Painter().setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter().drawImage(ToQRect(destination), masked);
    Painter().restore();
}

void Canvas::FillRoundRect(const Rect& r, int w, int h, Colour fill, Colour outline) {
    // Swapped edges are put in order, so a rectangle given from any corner draws the same.
    int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    int top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    // Angles as the y-down arcs are described (clockwise from three o'clock); this painter counts
    // counter-clockwise, hence the negated angles.
    auto arc = [&](QPainterPath& path, int x, int y, int start) {
        path.arcTo(QRectF(x, y, w, h), -start, -90);
    };
    QPainterPath path;
    // Starts at the top of the upper right corner and goes clockwise; arcTo adds the straight side
    // from the end of one arc to the start of the next. The extra 1 keeps the outline inside the
    // exclusive right and bottom edges: with right 20 and w 6 the corner box runs from 13 to 19.
    path.arcMoveTo(QRectF(right - w - 1, top, w, h), -270);
    arc(path, right - w - 1, top, 270);
    arc(path, right - w - 1, bottom - h - 1, 0);
    arc(path, left, bottom - h - 1, 90);
    arc(path, left, top, 180);
    path.lineTo(left + w, top);
    path.lineTo(right - w / 2 - 1, top);
    path.closeSubpath();
    Painter().save();
    Painter().setRenderHint(QPainter::Antialiasing, false);
    // The outline is drawn after the fill, which would otherwise cover part of it.
    Painter().fillPath(path, ToQColor(fill));
    Painter().setPen(QPen(ToQColor(outline), 1));
    Painter().setBrush(Qt::NoBrush);
    Painter().drawPath(path);
    Painter().restore();
}

void Canvas::DrawText(const Font& font, Point topLeft, std::u16string_view text, Colour colour) {
    if (!font.IsValid() || text.empty())
        return;
    QFont spaced = WithExtra(*font.Native(), characterExtra_);
    Painter().save();
    Painter().setFont(spaced);
    Painter().setRenderHint(QPainter::TextAntialiasing, font.Options().antialias);
    Painter().setPen(ToQColor(colour));
    QFontMetrics metrics(spaced);
    // The box is a little larger than the measured text because drawText cuts off what lies
    // outside it. An advance of 40 and a height of 15 give a box of 44 by 17; with left and top
    // alignment the spare room does not move the text.
    QRect box(topLeft.x, topLeft.y, metrics.horizontalAdvance(ToQString(text)) + 4, metrics.height() + 2);
    Painter().drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(text));
    Painter().restore();
}

Size Canvas::MeasureText(const Font& font, std::u16string_view text) const {
    // Passes on the canvas's own letter spacing, so the result matches what DrawText draws. The
    // qualified name is needed because this member hides the free function.
    return tidewell::MeasureText(font, text, characterExtra_);
}

void CopyKeyedPixels(const ImageView& source, const Rect& sourceRect, MutableImageView destination,
                     Point origin, Colour key) {
    if (source.IsEmpty() || destination.pixels == nullptr)
        return;
    for (int y = 0; y < sourceRect.Height(); ++y) {
        int sy = sourceRect.top + y, dy = origin.y + y;
        // Rows and columns outside either image are skipped one by one, so a partly visible copy
        // still works: with origin.x at -3 the first three columns are left out.
        if (sy < 0 || sy >= source.height || dy < 0 || dy >= destination.height)
            continue;
        for (int x = 0; x < sourceRect.Width(); ++x) {
            int sx = sourceRect.left + x, dx = origin.x + x;
            if (sx < 0 || sx >= source.width || dx < 0 || dx >= destination.width)
                continue;
            const std::uint8_t* from = source.pixels + (static_cast<size_t>(sy) * source.width + sx) * 4;
            if (from[0] == key.blue && from[1] == key.green && from[2] == key.red)
                continue;
            // All four bytes are copied, so the source's alpha arrives unchanged and nothing is
            // blended, unlike in Canvas::CopyKeyed.
            std::memcpy(destination.pixels + (static_cast<size_t>(dy) * destination.width + dx) * 4, from, 4);
        }
    }
}

FilledPixels::FilledPixels(int width, int height, Colour fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    Fill(fill);
}

void FilledPixels::Fill(Colour colour) {
    // Overwrites the whole buffer, alpha included. The size is a multiple of 4, so the last step
    // stays within it.
    for (std::size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = colour.blue;
        pixels_[i + 1] = colour.green;
        pixels_[i + 2] = colour.red;
        pixels_[i + 3] = colour.alpha;
    }
}

} // namespace tidewell
