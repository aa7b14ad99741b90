// Contact sheets: the pictures enlarged on a checkerboard, and a mock-up of the main window put together
// the way the skin's painters put it together (pieces cut from their zones, strips keyed over black, text
// in single-bit glyphs), so that the look can be judged as a whole.
#include "preview.h"

#include "art.h"
#include "checks.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace tidewell::art {

using namespace palette;

namespace {

// Nearest-neighbour scaling turns each source pixel into a scale x scale block with no blending,
// so single pixels and hard edges can be judged on the sheet.
QImage Enlarge(const QImage& image, int scale) {
    return image.scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

void Checkerboard(QPainter& p, const QRect& r) {
    p.save();
    // The last square of a row or column may reach past r: at 20 wide the squares start at 0, 8
    // and 16 and the third would end at 24. The clip cuts it off, and the save and restore around
    // it keep the clip from affecting later drawing.
    p.setClipRect(r);
    for (int y = r.top(); y <= r.bottom(); y += 8)
        for (int x = r.left(); x <= r.right(); x += 8)
            p.fillRect(x, y, 8, 8,
                       ((x - r.left()) / 8 + (y - r.top()) / 8) % 2 ? QColor(214, 218, 222)
                                                                    : QColor(236, 238, 240));
    p.restore();
}

// The size is in pixels, not points, so text measures do not depend on the screen's resolution.
// Without antialiasing glyph edges do not blend with the background.
QFont Font(int pixels, bool antialias) {
    QFont font("Arial");
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(antialias ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// Copies every pixel of src that is not the key onto dst at (x, y), as the keyed blits do.
void Keyed(QImage& dst, const QImage& src, int x, int y, QRgb key) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i) {
            // Alpha is forced to opaque and left out of the comparison, so a pixel counts as the
            // key by its RGB alone. Pixels that would land outside dst are skipped, since setPixel
            // needs valid coordinates.
            QRgb c = src.pixel(i, j) | 0xFF000000u;
            if ((c & 0xFFFFFFu) != (key & 0xFFFFFFu) && dst.rect().contains(x + i, y + j))
                dst.setPixel(x + i, y + j, c);
        }
}

// Stretches by repeating the middle column of piece, so detail elsewhere in the piece is lost;
// piece must not be empty. RepeatY does the same with the middle row.
QImage RepeatX(const QImage& piece, int width) {
    QImage out(width, piece.height(), QImage::Format_ARGB32);
    for (int y = 0; y < piece.height(); ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, piece.pixel(piece.width() / 2, y));
    return out;
}

QImage RepeatY(const QImage& piece, int height) {
    QImage out(piece.width(), height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < piece.width(); ++x)
            out.setPixel(x, y, piece.pixel(x, piece.height() / 2));
    return out;
}

// Nine-grid with fixed margins m; valid for our pictures, whose margins' middles repeat.
QImage NineGrid(const QImage& src, int width, int height, int m) {
    QImage out(width, height, QImage::Format_ARGB32);
    // Maps a target column to a source column: the outer m columns keep their distance from the
    // nearer edge and the rest read the centre. With a source 100 wide, a target 200 wide and m =
    // 30, column 10 reads 10, column 100 reads 50 and column 199 reads 99.
    auto sx = [&](int x) { return x < m ? x : x >= width - m ? src.width() - (width - x) : src.width() / 2; };
    auto sy = [&](int y) {
        return y < m ? y : y >= height - m ? src.height() - (height - y) : src.height() / 2;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(x, y, src.pixel(sx(x), sy(y)));
    return out;
}

// A text image as the skin renders it: single-bit glyphs on a key colour, the access letter underlined.
void MenuText(QPainter& p, int x, int y, const QString& caption, const QString& letter,
              const QColor& colour) {
    QFont font = Font(11, false);
    QFontMetrics fm(font);
    const QString key = letter.isEmpty() ? caption : caption + "(" + letter + ")";
    p.setFont(font);
    p.setPen(colour);
    // drawText takes the baseline, so the ascent is added to make y the top of the text.
    p.drawText(x, y + fm.ascent(), key);
    if (!letter.isEmpty()) {
        // The underline's place comes from the text widths before and after the letter. With w1 =
        // 30 and w2 = 37 it starts at x + 29 and is 37 - 5 - 27 - 1 = 4 pixels wide, on the last
        // row of the font's height.
        int w1 = fm.horizontalAdvance(caption + "(");
        int w2 = fm.horizontalAdvance(caption + "(" + letter);
        int h2 = fm.height() + 1;
        p.fillRect(x + w1 - 3 + 2, y + h2 - 2, w2 - 5 - (w1 - 3) - 1, 1, colour);
    }
}

// Paints the window first, then cuts its corners, sets it on a desktop 20 pixels larger on each
// side and lays the menu on top. Each picture is fetched with at(), which throws when the id is
// absent, and Load leaves out files it cannot read.
QImage MockWindow(const std::map<int, QImage>& pictures, bool hoverClose) {
    const int W = 480, H = 300;
    const QImage& frame = pictures.at(149);
    Zones z = FindZones(frame);
    QImage flat = FlattenAlpha(frame);
    // As placed below, 0 to 3 are the top-left, top-right, bottom-left and bottom-right corners,
    // and 4 to 7 the top, left, bottom and right edges.
    QImage piece[8];
    for (int i = 0; i < 8; ++i)
        CutPiece(flat, z, i, piece[i]);

    QImage desk(W + 40, H + 40, QImage::Format_ARGB32);
    {
        QPainter p(&desk);
        p.fillRect(desk.rect(), QLinearGradient(0, 0, desk.width(), desk.height()));
        QLinearGradient g(0, 0, desk.width(), desk.height());
        g.setColorAt(0, QColor(58, 84, 112));
        g.setColorAt(1, QColor(110, 138, 150));
        p.fillRect(desk.rect(), g);
    }
    QImage win(W, H, QImage::Format_ARGB32);
    win.fill(kWhite);
    const int tlw = piece[0].width(), tlh = piece[0].height(), blh = piece[2].height();
    QImage top = RepeatX(piece[4], W - tlw - piece[1].width());
    QImage bottom = RepeatX(piece[6], W - piece[2].width() - piece[3].width());
    // Both sides take their height from the left corners, so the right corners must be as tall as
    // the left ones for the frame to close.
    QImage left = RepeatY(piece[5], H - tlh - blh), right = RepeatY(piece[7], H - tlh - blh);
    QPainter p(&win);
    p.drawImage(0, 0, piece[0]);
    p.drawImage(tlw, 0, top);
    p.drawImage(tlw + top.width(), 0, piece[1]);
    p.drawImage(0, tlh, left);
    p.drawImage(tlw + top.width(), tlh, right);
    p.drawImage(0, tlh + left.height(), piece[2]);
    p.drawImage(piece[2].width(), tlh + left.height(), bottom);
    p.drawImage(piece[2].width() + bottom.width(), piece[1].height() + right.height(), piece[3]);

    // Close button: strip and glyph over black, then keyed.
    std::vector<QImage> glyphs;
    SplitStrip(pictures.at(hoverClose ? 145 : 148), 4, glyphs);
    const QImage& strip = pictures.at(hoverClose ? 140 : 141);
    QImage button(strip.size(), QImage::Format_ARGB32);
    button.fill(Qt::black);
    {
        QPainter b(&button);
        b.drawImage(0, 0, strip);
        b.drawImage((strip.width() - glyphs[3].width()) / 2, (strip.height() - glyphs[3].height()) / 2,
                    glyphs[3]);
    }
    const int closeLeft = W - 6 - strip.width();
    // The key 0 matches the black fill, because Keyed ignores alpha. Black pixels of the strip or
    // glyph drop out too and show the frame beneath.
    Keyed(win, button, closeLeft, 0, 0);

    p.drawImage(8, (tlh - pictures.at(135).height()) / 2, pictures.at(135));
    {
        QFont font = Font(11, false);
        QFontMetrics fm(font);
        p.setFont(font);
        p.setPen(kCaptionBlue);
        int textHeight = fm.height() + 1;
        p.drawText(28, (31 - textHeight) / 2 + fm.ascent(),
                   QString::fromUtf8("MySQL - 数据库备份、恢复工具"));
    }

    // Tab strip: 30 high, 10 below the client top, 1 in from each side.
    const int clientLeft = piece[5].width() + 1, clientTop = tlh + 1;
    const int stripLeft = clientLeft + 1, stripTop = clientTop + 10, stripWidth = W - 2 * clientLeft - 2;
    // Tabs are 25 high and start 2 below stripTop, so they fill rows 2 to 26 and this line runs
    // directly under them at 27.
    const int baseLine = stripTop + 27;
    p.fillRect(stripLeft, baseLine, stripWidth, 1, kLineBlue);
    const QString tabs[4] = {QString::fromUtf8("连接参数"), QString::fromUtf8("数据库备份"),
                             QString::fromUtf8("数据库恢复"), QString::fromUtf8("关于我们")};
    QFont tabFont = Font(11, false);
    QFontMetrics tfm(tabFont);
    int x = stripLeft;
    for (int i = 0; i < 4; ++i) {
        // Tab 0 is shown as selected, with its own picture, red text one pixel lower and an open
        // base line. Tab 2 has another picture plus the small image 138; the other two share 139.
        const int id = i == 0 ? 144 : i == 2 ? 146 : 139;
        const QImage& pic = pictures.at(id);
        // Text starts at 15 and the small image at w - 20, which leaves 4 pixels between them: a
        // text 44 wide gives w = 83, ends at 59, and the image starts at 63.
        const int w = 38 + tfm.horizontalAdvance(tabs[i]) + 1;
        QImage tab(w, 25, QImage::Format_ARGB32);
        tab.fill(Qt::black);
        {
            QPainter t(&tab);
            t.drawImage(0, 0, pic.copy(0, 0, 8, 25));
            // The tab pictures are cut as 8 + 75 + 8 = 91 columns. Only the middle part stretches,
            // to w - 16, so the ends keep their shape at any caption length.
            t.drawImage(8, 0, RepeatX(pic.copy(8, 0, 75, 25), w - 16));
            t.drawImage(w - 8, 0, pic.copy(83, 0, 8, 25));
            t.setFont(tabFont);
            t.setPen(i == 0 ? QColor(255, 0, 0) : QColor(1, 0, 0));
            t.drawText(15, (i == 0 ? 7 : 6) + tfm.ascent(), tabs[i]);
            if (i == 2)
                t.drawImage(w - 20, 5, pictures.at(138));
        }
        // Outside the tab's shape stays the strip's white.
        for (int j = 0; j < 25; ++j)
            for (int k = 0; k < w; ++k) {
                // The test reads the picture's own alpha, since tab was filled with opaque black.
                // The right end maps back to columns 83 to 90, and the middle uses column 45, the
                // one RepeatX repeated (8 + 75 / 2).
                bool inShape = k < 8        ? qAlpha(pic.pixel(k, j)) != 0
                               : k >= w - 8 ? qAlpha(pic.pixel(91 - (w - k), j)) != 0
                                            : qAlpha(pic.pixel(45, j)) != 0;
                if (inShape)
                    win.setPixel(x + k, stripTop + 2 + j, tab.pixel(k, j));
            }
        // Paints over the base line under the selected tab, so that the tab runs into the page
        // below. It has to follow the drawing of the line.
        if (i == 0)
            p.fillRect(x, baseLine, w, 1, kWhite);
        x += w + 1;
    }
    p.setFont(Font(12, true));
    p.setPen(QColor(50, 50, 50));
    p.drawText(clientLeft + 30, stripTop + 70, QString::fromUtf8("主机地址:"));
    p.end();

    // Window shape: the transparent pixels of the top corners are cut out.
    QPainter d(&desk);
    // The copy shares its pixels with win until the first setPixel detaches it, so win keeps its
    // square corners.
    QImage shaped = win;
    for (int j = 0; j < tlh; ++j)
        for (int i = 0; i < tlw; ++i) {
            if (qAlpha(piece[0].pixel(i, j)) == 0)
                shaped.setPixel(i, j, 0);
            // The right corner is scanned with the left corner's width and height, so both top
            // corners must have the same size.
            if (qAlpha(piece[1].pixel(i, j)) == 0)
                shaped.setPixel(W - tlw + i, j, 0);
        }
    d.drawImage(20, 20, shaped);

    // The edit box's context menu over it, with "复制" highlighted.
    const QString captions[4] = {QString::fromUtf8("剪切"), QString::fromUtf8("复制"),
                                 QString::fromUtf8("粘贴"), QString::fromUtf8("删除")};
    const QString letters[4] = {"T", "C", "P", "D"};
    QFontMetrics mfm(Font(11, false));
    int maxWidth = 0;
    // Measures the same caption and letter string that MenuText draws, so the widest item sets the
    // menu's width.
    for (int i = 0; i < 4; ++i)
        maxWidth = std::max(maxWidth, mfm.horizontalAdvance(captions[i] + "(" + letters[i] + ")") + 1 + 40);
    // The height is 5 + 10 + 100 + 3 = 118. Rows start at 5, 31, 57 and 83, and the last one ends
    // at 108.
    const int mw = 25 + maxWidth, mh = 5 + 10 + 4 * 25 + 3;
    QImage menu = NineGrid(pictures.at(137), mw, mh, 30);
    {
        QPainter m(&menu);
        // Smooths the highlight's rounded outline only; MenuText's font turns antialiasing off for
        // its glyphs.
        m.setRenderHint(QPainter::Antialiasing);
        int t = 5;
        for (int i = 0; i < 4; ++i) {
            if (i == 1) {
                QPainterPath path;
                // The half-pixel offset centres the one-pixel pen on whole pixels, which keeps
                // straight edges sharp. For the row at 31 the outline covers rows 31 and 56, just
                // short of the next item at 57.
                path.addRoundedRect(QRectF(25.5, t + 0.5, mw - 5 - 3 - 25, 25), 2.5, 2.5);
                m.fillPath(path, kMenuMint);
                m.strokePath(path, QPen(kMenuGreen, 1));
            }
            const QColor colour = i == 1   ? QColor(213, 55, 28)
                                  : i == 3 ? QColor(184, 181, 173)
                                           : QColor(58, 55, 50);
            MenuText(m, 35, t + (25 - mfm.height() - 1) / 2, captions[i], letters[i], colour);
            t += 26;
        }
    }
    d.drawImage(20 + 200, 20 + 120, menu);
    return desk;
}

} // namespace

// The tiles show the images held in pictures, while the mock-ups are built from byId, which Write
// fills from the saved files. Positions are worked out before painting because the sheet's size
// depends on them.
QImage ContactSheet(const std::vector<Picture>& pictures, const std::map<int, QImage>& byId) {
    struct Tile {
        QString label;
        QImage image;
    };
    std::vector<Tile> tiles;
    for (const Picture& picture : pictures) {
        const QImage& img = picture.image;
        // Smaller pictures are enlarged more: one 91 wide is shown at x4, 364 pixels across.
        int scale = img.width() >= 200 ? 2 : img.width() >= 60 ? 4 : 8;
        tiles.push_back({QString::number(picture.id) + "  " + QString::number(img.width()) + " x " +
                             QString::number(img.height()) + "  x" + QString::number(scale),
                         Enlarge(img, scale)});
    }
    tiles.push_back({"mock-up, close button normal", MockWindow(byId, false)});
    // The crop is the top right of the 520 x 340 mock-up, where the close button sits; it ends
    // above the menu, which starts at row 140.
    tiles.push_back(
        {"mock-up x3, close button hovered", Enlarge(MockWindow(byId, true).copy(300, 0, 220, 140), 3)});

    const int maxWidth = 1600, gap = 16, labelHeight = 18;
    int x = gap, y = gap, rowHeight = 0, width = 0;
    std::vector<QPoint> at;
    for (const Tile& t : tiles) {
        // The second condition keeps a tile too wide for the limit from wrapping when it is
        // already first in its row, which would leave an empty row. Such a tile widens the sheet
        // beyond maxWidth instead.
        if (x + t.image.width() + gap > maxWidth && x > gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        at.push_back(QPoint(x, y));
        x += t.image.width() + gap;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, t.image.height() + labelHeight);
    }
    // Here y is still the top of the last row, so that row's height and a bottom gap are added;
    // width already includes the right gap.
    QImage sheet(width, y + rowHeight + gap, QImage::Format_ARGB32);
    sheet.fill(QColor(236, 236, 236));
    QPainter p(&sheet);
    p.setFont(Font(12, true));
    for (size_t i = 0; i < tiles.size(); ++i) {
        p.setPen(QColor(40, 40, 40));
        p.drawText(at[i].x(), at[i].y() + 12, tiles[i].label);
        QRect r(at[i].x(), at[i].y() + labelHeight, tiles[i].image.width(), tiles[i].image.height());
        Checkerboard(p, r);
        p.drawImage(r.topLeft(), tiles[i].image);
    }
    return sheet;
}

} // namespace tidewell::art
