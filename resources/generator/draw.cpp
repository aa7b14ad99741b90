// The pictures of the built-in skin. Light falls from the upper left: shadows go down and to the right,
// bodies are lighter at the top.
#include "art.h"

#include "helpers.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tidewell::art {

namespace {

QColor Packed(unsigned rgb) {
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
QColor Hls(int lightness, int saturation) {
    return Packed(HlsToRgb(108, lightness, saturation));
}

using namespace palette;

QImage Blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPainterPath TopRounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath Rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QLinearGradient Vertical(double top, double bottom, const QColor& from, const QColor& to) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

// Per-pixel coverage (0 … 1) of a path, anti-aliased.
std::vector<float> Coverage(int width, int height, const QPainterPath& path) {
    QImage mask = Blank(width, height);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(path, Qt::black);
    }
    std::vector<float> cover(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cover[static_cast<size_t>(y) * width + x] = static_cast<float>(qAlpha(mask.pixel(x, y))) / 255.0f;
    return cover;
}

// Separable Gaussian blur in plain floating point, so that the output is the same on every run.
std::vector<float> Blur(const std::vector<float>& in, int width, int height, double sigma) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= sum;
    auto at = [&](const std::vector<float>& v, int x, int y) {
        return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : v[static_cast<size_t>(y) * width + x];
    };
    std::vector<float> across(in.size()), out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[i + radius] * at(in, x + i, y);
            across[static_cast<size_t>(y) * width + x] = static_cast<float>(s);
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            for (int i = -radius; i <= radius; ++i)
                s += kernel[i + radius] * at(across, x, y + i);
            out[static_cast<size_t>(y) * width + x] = static_cast<float>(s);
        }
    return out;
}

// Soft shadow of a shape, moved by (dx, dy): alpha 0 … strength × 255 per pixel.
std::vector<float> Shadow(int width, int height, const QPainterPath& shape, double dx, double dy,
                          double sigma, double strength) {
    std::vector<float> blurred =
        Blur(Coverage(width, height, shape.translated(dx, dy)), width, height, sigma);
    for (float& a : blurred)
        a = static_cast<float>(a * strength * 255.0);
    return blurred;
}

// Makes the right half of the box the mirror image of its left half, so that anti-aliased corners match.
void MirrorLeftHalf(QImage& straight, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int i = 0; i < box.width() / 2; ++i)
            straight.setPixel(box.right() - i, y, straight.pixel(box.left() + i, y));
}

double SmoothStep(double edge, double x) {
    double t = std::clamp(x / edge, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Puts the shadow under every transparent pixel that `where` accepts.
template <typename Where>
void UnderlayShadow(QImage& straight, const std::vector<float>& shadow, Where where) {
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            if (qAlpha(straight.pixel(x, y)) != 0 || !where(x, y))
                continue;
            int a = static_cast<int>(std::lround(shadow[static_cast<size_t>(y) * straight.width() + x]));
            if (a > 0)
                straight.setPixel(x, y, qRgba(kShadow.red(), kShadow.green(), kShadow.blue(), a));
        }
}

// Opaque where the shape covers at least half a pixel, transparent elsewhere: the skin flattens partial
// alpha anyway, so the picture shows exactly the silhouette the window will have.
void HardenSilhouette(QImage& straight) {
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            QRgb c = straight.pixel(x, y);
            straight.setPixel(x, y, qAlpha(c) >= 128 ? (c | 0xFF000000u) : 0u);
        }
}

// Pictures that are keyed onto a known background are made opaque over it: the painters blend them over
// black first, so real partial alpha would darken their edges.
void OpaqueOver(QImage& straight, const QColor& under, int cutBelow) {
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x) {
            QRgb c = straight.pixel(x, y);
            int a = qAlpha(c);
            if (a < cutBelow) {
                straight.setPixel(x, y, 0u);
                continue;
            }
            auto mix = [&](int top, int bottom) { return (top * a + bottom * (255 - a) + 127) / 255; };
            straight.setPixel(x, y,
                              qRgba(mix(qRed(c), under.red()), mix(qGreen(c), under.green()),
                                    mix(qBlue(c), under.blue()), 255));
        }
}

// ---------------------------------------------------------------------------------------------------------
// Window frames (149 drawn by the window painter, 150 the first, inactive-looking frame).

struct FrameLook {
    QColor outline, captionTop, captionBottom, separator;
};

const FrameLook kActive{Hls(107, 21), Hls(238, 30), Hls(222, 30), Hls(190, 21)};
const FrameLook kInactive{Hls(153, 21), Hls(238, 12), Hls(230, 12), Hls(206, 21)};

QImage Frame(const FrameLook& look) {
    const FrameGeometry& g = kFrame;
    const QRectF win = QRectF(g.Window());
    const int b = g.border;
    QImage image = Blank(g.width, g.height);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(TopRounded(win, b), look.outline);
        const QRectF inner = win.adjusted(1, 1, -1, -1);
        const QPainterPath innerPath = TopRounded(inner, b - 1);
        p.fillPath(innerPath, kWhite);
        p.setClipPath(innerPath);
        p.fillRect(QRectF(inner.left(), inner.top(), inner.width(), g.caption - 2),
                   Vertical(inner.top(), inner.top() + g.caption - 2, look.captionTop, look.captionBottom));
        p.fillRect(QRectF(inner.left(), win.top() + g.caption - 1, inner.width(), 1), look.separator);
        p.setClipping(false);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(
            QRectF(win.left() + b, win.top() + g.caption, win.width() - 2 * b, win.height() - g.caption - b),
            Qt::transparent);
    }
    QImage out = Straight(image);
    HardenSilhouette(out);
    MirrorLeftHalf(out, g.Window());

    // Light from the upper left: the shadow lies along the right and bottom sides only, outside the window's
    // box, growing from nothing at the middle row and column (where the zone scan must see the margin
    // transparent) to its full strength at the lower right corner.
    const QRect box = g.Window();
    const int midRow = (g.height + 1) / 2, midColumn = (g.width + 1) / 2;
    std::vector<float> shadow = Shadow(g.width, g.height, TopRounded(win, b), 3, 4, 3.0, 0.34);
    const double rampX = 0.75 * (box.right() - midColumn), rampY = 0.75 * (box.bottom() - midRow);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            shadow[static_cast<size_t>(y) * g.width + x] *=
                static_cast<float>(SmoothStep(rampX, x - midColumn) * SmoothStep(rampY, y - midRow));
    UnderlayShadow(out, shadow, [&](int x, int y) { return !box.contains(x, y); });
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Caption buttons. The strips lie at the top of the caption band, so each is the band itself (rows 0 … h−1
// of the drawn frame's top edge) with the button's hover shape on it; glyphs are drawn over a strip.

constexpr int kButtonWidth = 36, kButtonHeight = 32;

QImage CaptionBand(const QImage& frame, int width) {
    const QRect box = kFrame.Window();
    const int column = box.left() + box.width() / 2;
    QImage band(width, kButtonHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kButtonHeight; ++y)
        for (int x = 0; x < width; ++x)
            band.setPixel(x, y, frame.pixel(column, box.top() + y));
    return band;
}

void Pill(QImage& straight, int cell, const QColor& top, const QColor& bottom) {
    QImage image = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(cell * kButtonWidth + 4, 6, kButtonWidth - 8, 20);
        p.fillPath(Rounded(r, 4), Vertical(r.top(), r.bottom(), top, bottom));
    }
    straight = Straight(image);
}

QImage CloseStrip(const QImage& frame, bool hover) {
    QImage strip = CaptionBand(frame, kButtonWidth);
    if (hover)
        Pill(strip, 0, kCloseRed.lighter(108), kCloseRed.darker(104));
    return strip;
}

QImage ThreeButtonStrip(const QImage& frame, bool hover) {
    QImage strip = CaptionBand(frame, 3 * kButtonWidth);
    if (hover) {
        Pill(strip, 0, Hls(214, 21), Hls(200, 21));
        Pill(strip, 1, Hls(214, 21), Hls(200, 21));
        Pill(strip, 2, kCloseRed.lighter(108), kCloseRed.darker(104));
    }
    return strip;
}

// Four 12 × 12 frames: minimise, restore, maximise, close. Window glyphs carry a two-pixel title bar, so
// even the minimise bar is two rows high.
QImage Glyphs(const QColor& window, const QColor& close) {
    constexpr int cell = 12;
    QImage image = Blank(4 * cell, cell);
    QPainter p(&image);
    auto box = [&](int ox, int x, int y, int w, int h) {
        p.fillRect(ox + x, y, w, 2, window);                 // title bar
        p.fillRect(ox + x, y + h - 1, w, 1, window);         // bottom
        p.fillRect(ox + x, y + 2, 1, h - 3, window);         // left
        p.fillRect(ox + x + w - 1, y + 2, 1, h - 3, window); // right
    };
    p.fillRect(0 * cell + 1, 5, 10, 2, window);
    // Restore: the front window, and of the back one only what shows above and right of it.
    box(1 * cell, 1, 3, 8, 8);
    p.fillRect(1 * cell + 3, 1, 8, 2, window);
    p.fillRect(1 * cell + 10, 3, 1, 5, window);
    box(2 * cell, 1, 1, 10, 10);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(close, 1.5, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(QPointF(3 * cell + 1.5, 1.5), QPointF(3 * cell + 10.5, 10.5));
    p.drawLine(QPointF(3 * cell + 10.5, 1.5), QPointF(3 * cell + 1.5, 10.5));
    p.end();
    return Straight(image);
}

// ---------------------------------------------------------------------------------------------------------
// Tabs: 91 × 25, caps of 8 columns; the middle is stretched, so it is the same in every column. They stand
// on the strip's base line (kLineBlue) over the white page.

struct TabLook {
    QColor outline, top, bottom;
    int capRows; // rows of outline colour at the top (an accent for the selected tab)
};

QImage Tab(const TabLook& look) {
    QImage image = Blank(91, 25);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(0, 0, 91, 25);
        p.fillPath(TopRounded(r, 5), look.outline);
        const QRectF inner = r.adjusted(1, look.capRows, -1, 0);
        p.fillPath(TopRounded(inner, look.capRows > 1 ? 3 : 4),
                   Vertical(inner.top(), r.bottom(), look.top, look.bottom));
    }
    QImage out = Straight(image);
    OpaqueOver(out, kWhite, 24);
    MirrorLeftHalf(out, out.rect());
    return out;
}

// 8 × 8: a crisp six-pixel cross with soft shoulders; the hot one white on a red disc.
QImage TabClose(bool hot) {
    QImage image = Blank(8, 8);
    {
        QPainter p(&image);
        if (hot) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kCloseRed);
            p.drawEllipse(QRectF(0, 0, 8, 8));
        }
        const QColor ink = hot ? kWhite : Hls(107, 21);
        QColor shoulder = ink;
        shoulder.setAlpha(64);
        const int from = hot ? 2 : 1, to = 7 - from;
        for (int i = from; i <= to; ++i) {
            for (int x : {i, 7 - i})
                p.fillRect(x, i, 1, 1, ink);
        }
        if (!hot)
            for (int i = from; i < to; ++i)
                for (QPoint q : {QPoint(i + 1, i), QPoint(i, i + 1), QPoint(6 - i, i), QPoint(7 - i, i + 1)})
                    if (q.x() != q.y() && q.x() != 7 - q.y())
                        p.fillRect(q.x(), q.y(), 1, 1, shoulder);
    }
    return Straight(image);
}

// ---------------------------------------------------------------------------------------------------------
// Popup menu background: stretched with 30-pixel fixed margins, so the middle rows and columns repeat.
// Items start 25 pixels in (the icon column, a light green band) and 5 from the top; the shadow therefore
// stays within a few pixels of the body.

QImage MenuBackground() {
    constexpr int size = 64;
    const QRectF body(1, 2, size - 6, size - 8);
    QImage image = Blank(size, size);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Rounded(body, 3), Hls(190, 40));
        const QRectF inner = body.adjusted(1, 1, -1, -1);
        p.fillPath(Rounded(inner, 2), kWhite);
        p.setClipPath(Rounded(inner, 2));
        p.fillRect(QRectF(inner.left(), inner.top(), 25 - inner.left(), inner.height()), kMenuBand);
        p.fillRect(QRectF(24, inner.top(), 1, inner.height()), Hls(214, 60));
    }
    QImage out = Straight(image);
    std::vector<float> shadow = Shadow(size, size, Rounded(body, 3), 1, 2, 1.5, 0.5);
    // Under the body's own anti-aliased rim too, so that the edge stays soft against the shadow.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            QRgb c = out.pixel(x, y);
            int a = qAlpha(c);
            double s = shadow[static_cast<size_t>(y) * size + x] / 255.0;
            if (a == 255 || s <= 0)
                continue;
            double top = a / 255.0, total = top + s * (1 - top);
            auto mix = [&](int t, int u) {
                return static_cast<int>(std::lround((t * top + u * s * (1 - top)) / total));
            };
            out.setPixel(x, y,
                         qRgba(mix(qRed(c), kShadow.red()), mix(qGreen(c), kShadow.green()),
                               mix(qBlue(c), kShadow.blue()), static_cast<int>(std::lround(total * 255))));
        }
    return out;
}

QImage ClientBackground() {
    QImage image = Blank(64, 64);
    {
        QPainter p(&image);
        p.fillRect(image.rect(), Vertical(0, 64, kWhite, Hls(235, 21)));
    }
    return Straight(image);
}

// ---------------------------------------------------------------------------------------------------------
// Icons: a database drum half full of water, a tide wave at its surface.

void Drum(QPainter& p, double size) {
    const double s = size / 16.0;
    // Outlines on pixel centres, so that the small icon keeps crisp sides.
    const double left = 2 * s + 0.5, right = 14 * s - 0.5, top = 4 * s, bottom = 12.5 * s, ry = 2 * s;
    const QColor rim(48, 82, 134), body(122, 166, 199), bodyDark(78, 118, 166), lid(214, 228, 240);
    const QColor water(Hls(120, 130)), waterDark(Hls(92, 130)), crest(kMenuMint);
    const double midX = (left + right) / 2, rx = (right - left) / 2;

    QPainterPath shell;
    shell.moveTo(left, top);
    shell.lineTo(left, bottom);
    shell.arcTo(QRectF(left, bottom - ry, 2 * rx, 2 * ry), 180, 180);
    shell.lineTo(right, top);
    shell.arcTo(QRectF(left, top - ry, 2 * rx, 2 * ry), 0, 180);
    shell.closeSubpath();

    QLinearGradient side(left, 0, right, 0);
    side.setColorAt(0, body.lighter(112));
    side.setColorAt(1, bodyDark);
    p.fillPath(shell, side);

    // Water from the wave down, clipped to the drum.
    p.save();
    p.setClipPath(shell);
    const double level = 8.2 * s, amp = 0.9 * s;
    QPainterPath wave;
    wave.moveTo(left - s, level);
    wave.cubicTo(left + 2 * s, level - 2 * amp, midX - s, level + 1.5 * amp, midX + s, level);
    wave.cubicTo(midX + 3 * s, level - 1.5 * amp, right - s, level + amp, right + s, level - 0.5 * amp);
    QPainterPath sea = wave;
    sea.lineTo(right + s, bottom + 2 * ry);
    sea.lineTo(left - s, bottom + 2 * ry);
    sea.closeSubpath();
    QLinearGradient deep(left, 0, right, 0);
    deep.setColorAt(0, water);
    deep.setColorAt(1, waterDark);
    p.fillPath(sea, deep);
    p.strokePath(wave, QPen(crest, std::max(1.0, 0.9 * s), Qt::SolidLine, Qt::RoundCap));
    p.restore();

    QPainterPath lidPath;
    lidPath.addEllipse(QPointF(midX, top), rx, ry);
    p.fillPath(lidPath, lid);
    const double pen = std::max(1.0, 0.5 * s);
    p.strokePath(lidPath, QPen(rim, pen));
    p.strokePath(shell, QPen(rim, pen, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
}

QImage Icon(int size) {
    QImage image = Blank(size, size);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Drum(p, size);
    }
    return Straight(image);
}

} // namespace

QColor Toolkit(int percent) {
    return Hls(153 * percent / 100, 21);
}

QImage Straight(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::vector<Picture> DrawAll() {
    QImage frame = Frame(kActive);
    std::vector<Picture> all = {
        {149, "png/149-frame.png", frame},
        {150, "png/150-frame-inactive.png", Frame(kInactive)},
        {140, "png/140-close-strip-hover.png", CloseStrip(frame, true)},
        {141, "png/141-close-strip.png", CloseStrip(frame, false)},
        {142, "png/142-button-strip-hover.png", ThreeButtonStrip(frame, true)},
        {147, "png/147-button-strip.png", ThreeButtonStrip(frame, false)},
        {145, "png/145-glyphs-hover.png", Glyphs(Hls(60, 21), kWhite)},
        {148, "png/148-glyphs.png", Glyphs(Hls(76, 21), Hls(76, 21))},
        {151, "png/151-client-background.png", ClientBackground()},
        {137, "png/137-menu-background.png", MenuBackground()},
        {139, "png/139-tab-normal.png", Tab({kLineBlue, Hls(236, 21), Hls(218, 21), 1})},
        {146, "png/146-tab-hover.png", Tab({kLineBlue, kWhite, kMenuBand, 1})},
        {144, "png/144-tab-selected.png", Tab({kLineBlue, kWhite, kWhite, 3})},
        {138, "png/138-tab-close.png", TabClose(false)},
        {143, "png/143-tab-close-hot.png", TabClose(true)},
        {135, "png/135-caption-icon.png", Icon(16)},
        {128, "icon/128-application.png", Icon(64)},
    };
    return all;
}

} // namespace tidewell::art
