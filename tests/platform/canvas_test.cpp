/*
 * Checks the drawing operations by rendering into small images in memory and reading single pixels
 * back. Image owns the bytes and lends the canvas a view of them, so it has to outlive the canvas.
 * Each canvas lives in a block of its own and is destroyed before the pixels are examined. Text is
 * checked by its set of colours and by relative sizes, because exact shapes depend on the
 * installed font.
 */
#include "canvas.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace tidewell {
namespace {

// Four bytes per pixel in the order blue, green, red, alpha, and rows without padding: in an image
// 4 wide, pixel (1, 1) starts at byte (1 * 4 + 1) * 4 = 20.
struct Image {
    Image(int w, int h, Colour fill = Colour{0, 0, 0, 0}) : width(w), height(h), pixels(size_t(w) * h * 4) {
        for (int i = 0; i < w * h; ++i) {
            pixels[i * 4 + 0] = fill.blue;
            pixels[i * 4 + 1] = fill.green;
            pixels[i * 4 + 2] = fill.red;
            pixels[i * 4 + 3] = fill.alpha;
        }
    }
    // The view points into pixels and is valid only as long as this image.
    MutableImageView View() { return MutableImageView{pixels.data(), width, height}; }
    // Coordinates are not checked; x must be below width and y below height.
    Colour At(int x, int y) const {
        const std::uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
        // Colour takes red first, so the stored bytes are read in reverse.
        return Colour{p[2], p[1], p[0], p[3]};
    }
    void Set(int x, int y, Colour c) {
        std::uint8_t* p = pixels.data() + (size_t(y) * width + x) * 4;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.alpha;
    }
    int width, height;
    std::vector<std::uint8_t> pixels;
};

constexpr Colour kRed{255, 0, 0};
constexpr Colour kBlue{0, 0, 255};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};

TEST(Canvas, PixelsKeepTheSkinLayoutAndStraightAlpha) {
    Image target(4, 4);
    {
        Canvas canvas(target.View());
        canvas.FillRect(Rect{1, 1, 3, 3}, Colour{10, 20, 30, 128});
    }
    // With premultiplied alpha the red would be stored as 10 * 128 / 255, about 5, instead of 10.
    EXPECT_EQ(target.At(1, 1), (Colour{10, 20, 30, 128})) << "not premultiplied";
    EXPECT_EQ(target.pixels[(1 * 4 + 1) * 4 + 0], 30) << "blue first";
    EXPECT_EQ(target.At(0, 0), (Colour{0, 0, 0, 0}));
}

TEST(Canvas, ClipLimitsEveryOperation) {
    Image target(10, 10, kWhite);
    {
        Canvas canvas(target.View());
        // The right and bottom edges are exclusive: this clip covers 2 to 4 in both directions, so
        // (4, 4) is still painted and (5, 5) is not.
        canvas.SetClip(Rect{2, 2, 5, 5});
        canvas.FillRect(Rect{0, 0, 10, 10}, kRed);
    }
    EXPECT_EQ(target.At(2, 2), kRed);
    EXPECT_EQ(target.At(4, 4), kRed);
    EXPECT_EQ(target.At(5, 5), kWhite);
    EXPECT_EQ(target.At(1, 2), kWhite);
}

TEST(Canvas, DrawImageBlendsStraightAlphaOrCopies) {
    Image source(2, 1);
    source.Set(0, 0, Colour{255, 0, 0, 255});
    source.Set(1, 0, Colour{255, 0, 0, 0});
    // Both targets start out blue, so any difference between them comes from the blend mode alone.
    Image over(2, 1, kBlue), copy(2, 1, kBlue);
    {
        Canvas canvas(over.View());
        canvas.DrawImage(source.View(), Point{0, 0});
    }
    {
        Canvas canvas(copy.View());
        canvas.DrawImage(source.View(), Point{0, 0}, BlendMode::Copy);
    }
    EXPECT_EQ(over.At(0, 0), kRed);
    EXPECT_EQ(over.At(1, 0), kBlue) << "a transparent pixel leaves the target";
    EXPECT_EQ(copy.At(1, 0).alpha, 0) << "a copy takes the transparency along";
}

TEST(Canvas, CopyKeyedSkipsExactlyTheKeyColour) {
    Image source(3, 1);
    source.Set(0, 0, Colour{0, 0, 1, 255}); // the key
    source.Set(1, 0, Colour{0, 0, 0, 255}); // black is not the key here
    source.Set(2, 0, Colour{0, 0, 1, 0});   // key colour with any alpha is still the key
    Image target(3, 1, kWhite);
    {
        Canvas canvas(target.View());
        canvas.CopyKeyed(source.View(), Rect{0, 0, 3, 1}, Rect{0, 0, 3, 1}, Colour{0, 0, 1});
    }
    EXPECT_EQ(target.At(0, 0), kWhite);
    EXPECT_EQ(target.At(1, 0), kBlack);
    EXPECT_EQ(target.At(2, 0), kWhite);

    Image plain(3, 1, kWhite);
    // The same rule without a canvas; here the target is given by a point instead of a rectangle.
    CopyKeyedPixels(source.View(), Rect{0, 0, 3, 1}, plain.View(), Point{0, 0}, Colour{0, 0, 1});
    EXPECT_EQ(plain.At(0, 0), kWhite);
    EXPECT_EQ(plain.At(1, 0), kBlack);
}

TEST(Canvas, SingleBitTextHasNoInBetweenColours) {
    Image target(80, 30, kWhite);
    Font font(u"Arial", 15);
    {
        Canvas canvas(target.View());
        canvas.DrawText(font, Point{2, 2}, u"Tidewell 备份", kBlack);
    }
    std::set<unsigned> colours;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            colours.insert(target.At(x, y).Packed());
    // Smoothed edges would add greys to the set. Text that was not drawn fails too, since only
    // white would be left.
    EXPECT_EQ(colours, (std::set<unsigned>{0x000000, 0xFFFFFF}));
}

TEST(Canvas, MeasureText) {
    Font font(u"Arial", 15);
    // Empty text still has a size of 1 by 1, not 0.
    EXPECT_EQ(MeasureText(font, u""), (Size{1, 1}));
    Size a = MeasureText(font, u"ab");
    Size spaced = MeasureText(font, u"ab", 1);
    EXPECT_GT(a.width, 1);
    EXPECT_GT(a.height, 10);
    // Two characters at a spacing of 1 add 2, so the gap after the last one counts as well.
    EXPECT_EQ(spaced.width, a.width + 2) << "one pixel after every character";
}

TEST(Canvas, FillRoundRectCutsItsCornersAndOutlinesTheEdge) {
    Image target(20, 12, kBlack);
    {
        Canvas canvas(target.View());
        // The rectangle stops one pixel short of the image on the right and at the bottom, which
        // is why (19, 11) has to stay black.
        canvas.FillRoundRect(Rect{0, 0, 19, 11}, 5, 5, kWhite, kRed);
    }
    EXPECT_EQ(target.At(0, 0), kBlack) << "outside the rounded corner";
    EXPECT_EQ(target.At(10, 0), kRed) << "the top edge is outlined";
    EXPECT_EQ(target.At(10, 5), kWhite) << "inside is filled";
    EXPECT_EQ(target.At(19, 11), kBlack);
}

} // namespace
} // namespace tidewell
