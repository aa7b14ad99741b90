/*
 * Judges a set of skin pictures by cutting them up and testing the parts pixel by pixel. CheckAll
 * takes the whole set: it makes sure that the needed ids are there, passes one Report through the
 * frame, button, tab and menu checks, and adds its text to the caller's. Frames go through
 * FindZones, FlattenAlpha and CutPiece, glyph strips through SplitStrip. A broken rule is recorded
 * and the run goes on, so one pass can list several failures.
 */
#include "checks.h"

#include "art.h"

#include <set>
#include <sstream>

namespace tidewell::art {

namespace {

// Alpha 1 already counts as opaque. Positions outside matter for tiny images: at height 1 the
// middle row is (1 + 1) / 2 = 1, below the picture, and reads as opaque throughout.
bool Opaque(const QImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return true;
    return qAlpha(image.pixel(x, y)) != 0;
}

// One scan line of the zone finder; first, firstEnd, second, secondEnd as x0, x1, x2, x3.
void ScanRuns(int length, auto opaqueAt, int& first, int& firstEnd, int& second, int& secondEnd) {
    // The four results must come in as 0, because an end that is still 0 means not found yet. In a
    // frame's middle row, opaque at 4–9 and 238–243, the scan sets first 4, firstEnd 9, second 238
    // and secondEnd 243, then stops.
    bool inside = false, seen = false;
    for (int i = 0; i < length; ++i) {
        bool opaque = opaqueAt(i);
        if (opaque && !inside) {
            if (!seen) {
                first = i;
                seen = true;
            } else {
                second = i;
            }
            inside = true;
        } else if (!opaque && inside) {
            if (firstEnd == 0) {
                firstEnd = i - 1;
                inside = false;
            } else {
                secondEnd = i - 1;
                break;
            }
        }
    }
    // A run that touches the last pixel meets no transparent one to close it, so its end is set
    // here. A fully opaque line of 91 gives 0, 0, 0, 90, from which CutPiece can cut no middle
    // edge.
    if (secondEnd == 0)
        secondEnd = length - 1;
}

QImage Crop(const QImage& image, int left, int top, int right, int bottom) {
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

// Starts with ok true and only ever lowers it, so a single failure decides the result. Check
// writes nothing for a rule that holds, and Note leaves ok alone.
struct Report {
    std::ostringstream out;
    bool ok = true;
    void Check(bool holds, const std::string& what) {
        if (!holds) {
            out << "FAIL " << what << "\n";
            ok = false;
        }
    }
    void Note(const std::string& what) { out << what << "\n"; }
};

// Compares each pixel with the first of its row, so true means that every row has one colour. A
// picture one column wide, or without pixels, passes.
bool ColumnsEqual(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 1; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, y))
                return false;
    return true;
}

bool RowsEqual(const QImage& image) {
    for (int y = 1; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(x, 0))
                return false;
    return true;
}

int CountAlpha(const QImage& image, auto predicate) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += predicate(qAlpha(image.pixel(x, y))) ? 1 : 0;
    return n;
}

// Alpha above 0 is enough, not just 255, since flattening would turn such a pixel into solid
// black.
bool HasOpaqueBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            if (qAlpha(c) != 0 && (c & 0xFFFFFFu) == 0)
                return true;
        }
    return false;
}

std::string Size(const QImage& image) {
    return std::to_string(image.width()) + " x " + std::to_string(image.height());
}

void CheckFrame(Report& r, int id, const QImage& frame) {
    const std::string name = "frame " + std::to_string(id) + ": ";
    const FrameGeometry& g = kFrame;
    const QRect box = g.Window();
    // Measured before flattening, which would not move the zones: the scan and FlattenAlpha both
    // divide pixels at alpha 0. The window of kFrame is 240 x 174 at (4, 4), so x 4 9 238 243 and
    // y 4 35 172 177 are expected.
    Zones z = FindZones(frame);
    std::ostringstream zones;
    zones << name << "zones x " << z.x0 << " " << z.x1 << " " << z.x2 << " " << z.x3 << ", y " << z.y0 << " "
          << z.y1 << " " << z.y2 << " " << z.y3;
    r.Note(zones.str());
    r.Check(z.x0 == box.left() && z.x1 == box.left() + g.border - 1,
            name + "left border at the window's edge");
    r.Check(z.x2 == box.right() - g.border + 1 && z.x3 == box.right(), name + "right border");
    r.Check(z.y0 == box.top() && z.y1 == box.top() + g.caption - 1, name + "caption band is the top border");
    r.Check(z.y2 == box.bottom() - g.border + 1 && z.y3 == box.bottom(), name + "bottom border");

    QImage flat = FlattenAlpha(frame);
    QImage piece[8];
    const char* names[8] = {"top-left", "top-right", "bottom-left", "bottom-right",
                            "top",      "left",      "bottom",      "right"};
    for (int i = 0; i < 8; ++i) {
        r.Check(CutPiece(flat, z, i, piece[i]), name + "piece " + names[i] + " cuts");
        r.Note(name + names[i] + " " + Size(piece[i]));
    }
    auto transparent = [](int a) { return a == 0; };
    auto partial = [](int a) { return a != 0 && a != 255; };
    for (int i = 0; i < 8; ++i)
        r.Check(CountAlpha(piece[i], partial) == 0,
                name + names[i] + " has only alpha 0 and 255 after flattening");
    for (int i = 4; i < 8; ++i)
        r.Check(CountAlpha(piece[i], transparent) == 0, name + names[i] + " edge is opaque (no black holes)");
    for (int i = 2; i < 4; ++i)
        r.Check(CountAlpha(piece[i], transparent) == 0, name + names[i] + " corner is square and opaque");
    // Rounded top corners: their outermost pixel is transparent, so the window shape is cut there.
    r.Check(qAlpha(piece[0].pixel(0, 0)) == 0 && qAlpha(piece[1].pixel(piece[1].width() - 1, 0)) == 0,
            name + "top corners are rounded");
    // The corner is as wide as the border, 6 pixels, so fewer than 6 * 3 = 18 of its pixels may be
    // transparent.
    r.Check(CountAlpha(piece[0], transparent) == CountAlpha(piece[1], transparent) &&
                CountAlpha(piece[0], transparent) < piece[0].width() * 3,
            name + "top corners cut the same few pixels");
    r.Check(piece[0].mirrored(true, false) == piece[1], name + "top corners mirror each other");
    r.Check(ColumnsEqual(piece[4]) && ColumnsEqual(piece[6]), name + "top and bottom edges repeat along x");
    r.Check(RowsEqual(piece[5]) && RowsEqual(piece[7]), name + "left and right edges repeat along y");
    int shadow = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            shadow += (!box.contains(x, y) && qAlpha(frame.pixel(x, y)) != 0) ? 1 : 0;
    r.Check(shadow > 0, name + "has a shadow in its margin");
}

void CheckButtons(Report& r, const std::map<int, QImage>& p) {
    const QImage& frame = p.at(149);
    const QRect box = kFrame.Window();
    for (int id : {140, 141, 142, 147}) {
        const QImage& strip = p.at(id);
        r.Note("strip " + std::to_string(id) + " " + Size(strip));
        r.Check(strip.height() <= kFrame.caption, "strip " + std::to_string(id) + " fits the caption");
        r.Check(CountAlpha(strip, [](int a) { return a != 255; }) == 0 && !HasOpaqueBlack(strip),
                "strip " + std::to_string(id) + " is opaque and never the black key");
    }
    r.Check(p.at(140).size() == p.at(141).size() && p.at(142).size() == p.at(147).size(),
            "hover and normal strips have the same sizes");
    // The normal strip is the caption band itself, so the button shows no seam.
    bool seamless = true;
    // Strip row y is compared with frame row 4 + y, in the window's middle column 4 + 240 / 2 =
    // 124. One column is enough, because CheckFrame tests that the top edge is the same in all its
    // columns.
    const QImage& normal = p.at(141);
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            seamless &= normal.pixel(x, y) == frame.pixel(box.left() + box.width() / 2, box.top() + y);
    r.Check(seamless, "strip 141 equals the caption band of frame 149");

    for (int id : {145, 148}) {
        std::vector<QImage> parts;
        const QImage& strip = p.at(id);
        r.Check(SplitStrip(strip, 4, parts), "glyphs " + std::to_string(id) + " split into 4");
        std::string sizes;
        // The parts are already cropped, so the visible glyph, not its whole cell, has to fit the
        // single button of strip 140.
        for (const QImage& part : parts) {
            sizes += " " + Size(part);
            r.Check(part.width() <= p.at(140).width() && part.height() <= p.at(140).height(),
                    "glyph of " + std::to_string(id) + " fits the button");
            r.Check(!HasOpaqueBlack(part), "glyph of " + std::to_string(id) + " never the black key");
        }
        r.Note("glyphs " + std::to_string(id) + " " + Size(strip) + ":" + sizes);
    }
}

void CheckTabs(Report& r, const std::map<int, QImage>& p) {
    for (int id : {139, 144, 146}) {
        const QImage& tab = p.at(id);
        const std::string name = "tab " + std::to_string(id) + ": ";
        r.Check(tab.width() == 91 && tab.height() == 25, name + "91 x 25");
        r.Check(qAlpha(tab.pixel(0, 0)) == 0 && qAlpha(tab.pixel(90, 0)) == 0, name + "rounded top corners");
        r.Check(CountAlpha(tab, [](int a) { return a != 0 && a != 255; }) == 0, name + "alpha only 0 or 255");
        r.Check(CountAlpha(tab.copy(0, 24, 91, 1), [](int a) { return a != 255; }) == 0,
                name + "stands on the whole bottom row");
        // Caps of 8 columns at both ends leave 91 - 2 * 8 = 75 to repeat, and the right cap starts
        // at column 83.
        r.Check(ColumnsEqual(tab.copy(8, 0, 75, 25)), name + "middle repeats along x");
        r.Check(tab.copy(0, 0, 8, 25).mirrored(true, false) == tab.copy(83, 0, 8, 25), name + "caps mirror");
    }
    r.Check(HoverFitsNormal(p.at(146), p.at(139)), "hoverFitsNormal is 1");
    for (int id : {138, 143})
        r.Check(p.at(id).width() == 8 && p.at(id).height() == 8 &&
                    CountAlpha(p.at(id), [](int a) { return a != 0; }) > 8,
                "close cross " + std::to_string(id) + " is 8 x 8");
    // The tab painter keys black out and builds its key colour from every colour its pictures use.
    std::set<QRgb> colours;
    // One set serves all five pictures, so a shared colour counts once. Alpha is masked off, as
    // pixels that differ only in alpha have the same colour here.
    for (int id : {139, 144, 146, 138, 143}) {
        r.Check(!HasOpaqueBlack(p.at(id)), "tab picture " + std::to_string(id) + " never black");
        const QImage& image = p.at(id);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    colours.insert(image.pixel(x, y) & 0xFFFFFFu);
    }
    r.Note("tab colour table: " + std::to_string(colours.size()) + " colours from the pictures");
    // The largest count that passes is 21839, for 21839 * 3 + 18 = 65535.
    r.Check(colours.size() * 3 + 18 < 65536, "tab colour table fits its 16-bit length");
}

void CheckMenu(Report& r, const QImage& menu) {
    r.Note("menu background " + Size(menu));
    constexpr int m = 30;
    const int w = menu.width(), h = menu.height();
    r.Check(w >= 2 * m + 1 && h >= 2 * m + 1, "menu background leaves a middle between its 30-pixel margins");
    r.Check(ColumnsEqual(menu.copy(m, 0, w - 2 * m, m)) && ColumnsEqual(menu.copy(m, h - m, w - 2 * m, m)),
            "menu top and bottom margins repeat along x");
    r.Check(RowsEqual(menu.copy(0, m, m, h - 2 * m)) && RowsEqual(menu.copy(w - m, m, m, h - 2 * m)),
            "menu side margins repeat along y");
    QImage centre = menu.copy(m, m, w - 2 * m, h - 2 * m);
    // Equal columns give each row one colour and equal rows give each column one, so only both
    // together prove a single colour.
    r.Check(ColumnsEqual(centre) && RowsEqual(centre), "menu centre is one colour");
    // Icons lie from x 4, the highlight up to the width − 8; items from y 5 to the height − 10.
    r.Check(CountAlpha(menu.copy(3, 3, w - 10, h - 12), [](int a) { return a != 255; }) == 0,
            "menu body under the items is opaque");
    // Samples the middle of the bottom and right sides, at (32, 60) and (60, 32) in a 64 x 64
    // picture. Alpha 0 there would mean that no shadow reaches the spot, 255 that something solid
    // does.
    const int below = qAlpha(menu.pixel(w / 2, h - 4)), beside = qAlpha(menu.pixel(w - 4, h / 2));
    r.Check(below > 0 && below < 255 && beside > 0 && beside < 255, "menu has a soft shadow");
    r.Check(qAlpha(menu.pixel(0, 0)) == 0, "menu's outer corner is clear");
}

} // namespace

Zones FindZones(const QImage& image) {
    Zones z;
    // Row 96 and column 128 for a 256 x 192 frame. The shadow must have alpha 0 along these two
    // lines, or the margin would be taken for part of the border.
    const int row = (image.height() + 1) / 2, column = (image.width() + 1) / 2;
    ScanRuns(
        image.width(), [&](int x) { return Opaque(image, x, row); }, z.x0, z.x1, z.x2, z.x3);
    ScanRuns(
        image.height(), [&](int y) { return Opaque(image, column, y); }, z.y0, z.y1, z.y2, z.y3);
    return z;
}

// QImage copies share their pixels until one is written, so the first setPixel gives out its own
// data and the caller's picture keeps its partial alpha.
QImage FlattenAlpha(const QImage& image) {
    QImage out = image;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            QRgb c = out.pixel(x, y);
            if (qAlpha(c) != 0)
                out.setPixel(x, y, c | 0xFF000000u);
        }
    return out;
}

bool CutPiece(const QImage& image, const Zones& z, int piece, QImage& out) {
    // Ranges by piece index, which must be 0 to 7. Edges lie strictly between the borders: with x
    // 4 9 238 243 and y 4 35 172 177, piece 4 takes columns 10–237 and rows 4–35, so 228 x 32, and
    // piece 5 is 6 x 136.
    const int columns[8][2] = {{z.x0, z.x1},         {z.x2, z.x3}, {z.x0, z.x1},         {z.x2, z.x3},
                               {z.x1 + 1, z.x2 - 1}, {z.x0, z.x1}, {z.x1 + 1, z.x2 - 1}, {z.x2, z.x3}};
    const int rows[8][2] = {{z.y0, z.y1}, {z.y0, z.y1},         {z.y2, z.y3}, {z.y2, z.y3},
                            {z.y0, z.y1}, {z.y1 + 1, z.y2 - 1}, {z.y2, z.y3}, {z.y1 + 1, z.y2 - 1}};
    const int left = columns[piece][0], right = columns[piece][1], top = rows[piece][0],
              bottom = rows[piece][1];
    // Borders that touch leave an inverted edge: x1 = 9 and x2 = 10 ask for columns 10 to 9. On
    // failure out stays as it was.
    if (left < 0 || top < 0 || right < left || bottom < top || right >= image.width() ||
        bottom >= image.height())
        return false;
    out = Crop(image, left, top, right, bottom);
    return true;
}

bool SplitStrip(const QImage& strip, int count, std::vector<QImage>& parts) {
    parts.clear();
    if (strip.isNull() || strip.width() == 0 || strip.height() == 0 || count <= 0)
        return false;
    // Rounds down, so leftover columns at the right end are not looked at. With fewer columns than
    // frames the width is 0 and the first frame fails as empty.
    const int frameWidth = strip.width() / count;
    for (int i = 0; i < count; ++i) {
        int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = i * frameWidth; x < (i + 1) * frameWidth; ++x)
                if (qAlpha(strip.pixel(x, y)) != 0) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        // maxX is still -1 when the frame had no visible pixel. The >= tests refuse a box one
        // pixel wide or high, while a bar over columns 1–10 and rows 5–6 passes as 10 x 2. On
        // failure, parts keeps the frames cut so far.
        if (maxX < 0 || minX >= maxX || minY >= maxY)
            return false;
        parts.push_back(Crop(strip, minX, minY, maxX, maxY));
    }
    return true;
}

bool HoverFitsNormal(const QImage& hover, const QImage& normal) {
    bool hoverAny = false, normalAny = false;
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x)
            normalAny |= qAlpha(normal.pixel(x, y)) != 0;
    for (int y = 0; y < hover.height(); ++y)
        for (int x = 0; x < hover.width(); ++x) {
            if (qAlpha(hover.pixel(x, y)) == 0)
                continue;
            hoverAny = true;
            // The bounds are tested first, so a visible hover pixel beyond the normal picture
            // fails without being looked up there. A larger hover picture still passes if the
            // excess is transparent.
            if (x >= normal.width() || y >= normal.height() || qAlpha(normal.pixel(x, y)) == 0)
                return false;
        }
    return hoverAny && normalAny;
}

bool CheckAll(const std::map<int, QImage>& pictures, std::string& report) {
    Report r;
    // Has to come first: the checks below fetch pictures with at(), which throws for an absent id.
    // It stops at the first picture that is missing or null.
    for (int id : {128, 135, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151})
        if (pictures.count(id) == 0 || pictures.at(id).isNull()) {
            report += "FAIL picture " + std::to_string(id) + " is missing\n";
            return false;
        }
    CheckFrame(r, 149, pictures.at(149));
    CheckFrame(r, 150, pictures.at(150));
    CheckButtons(r, pictures);
    CheckTabs(r, pictures);
    CheckMenu(r, pictures.at(137));
    r.Check(pictures.at(135).size() == QSize(16, 16), "caption icon is 16 x 16");
    r.Check(pictures.at(128).size() == QSize(64, 64), "application icon is 64 x 64");
    r.Check(CountAlpha(pictures.at(151), [](int a) { return a != 255; }) == 0, "client background is opaque");
    report += r.out.str();
    return r.ok;
}

} // namespace tidewell::art
