/*
 * Runs pixel operations on small pictures whose colours encode their own coordinates, so a result
 * pixel tells which source pixel it came from. Resizing, copying from a bitmap view, cropping,
 * stretching, decoding and building alpha regions are checked for exact output and for refused or
 * odd input. Targets often start with a known colour or size, because a refused call has to leave
 * them as they were. Column maps and crop sizes are written out as literals, so a change in
 * rounding or in the meaning of a bound shows up here.
 */
#include "image_codec.h"
#include "image_ops.h"
#include "test_images.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::CoordinateImage;
using test::CoordinatePixel;
using test::FilledImage;

std::vector<std::uint32_t> Row(const PixelImage& image, std::uint32_t y) {
    std::vector<std::uint32_t> row;
    for (std::uint32_t x = 0; x < image.Width(); ++x)
        row.push_back(image.PixelAt(x, y));
    return row;
}

TEST(ResizeImage, TheCurrentSizeOrAZeroSideLeavesThePixels) {
    PixelImage image = CoordinateImage(4, 3);
    // The address of the pixel array is remembered as well as a pixel: a resize that rebuilt the
    // same contents in a new array would pass the pixel check but fail this one.
    const std::uint8_t* before = image.Bytes().data();
    ResizeImage(image, 4, 3, false);
    ResizeImage(image, 0, 7, false);
    ResizeImage(image, 7, 0, true);
    EXPECT_EQ(image.Bytes().data(), before);
    EXPECT_EQ(image.PixelAt(3, 2), CoordinatePixel(3, 2));
}

TEST(ResizeImage, KeepCopiesTheOverlapAndLeavesTheRestTransparentBlack) {
    PixelImage image = CoordinateImage(4, 3);
    // From 4 × 3 to 2 × 5 the overlap is 2 × 3, so rows 3 and 4 have no source and must read 0.
    ResizeImage(image, 2, 5, true);
    ASSERT_EQ(image.Width(), 2u);
    ASSERT_EQ(image.Height(), 5u);
    for (std::uint32_t y = 0; y < 5; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            EXPECT_EQ(image.PixelAt(x, y), y < 3 ? CoordinatePixel(x, y) : 0u) << x << "," << y;

    // Without keep, even row 0, which lies in the overlap and held coordinate pixels, comes back
    // as 0.
    ResizeImage(image, 3, 3, false);
    EXPECT_EQ(Row(image, 0), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(CopyPixels, NeedsTheImageSizeAndMakesUnreadablePixelsOpaqueBlack) {
    // A 2 × 2 bitmap with a stride of 3 pixels; the image asks for 3 × 2.
    std::vector<std::uint8_t> bitmapBytes = test::PixelBytes(3, 2, CoordinatePixel);
    // The stride is in bytes: 12 is three pixels of 4 bytes, while the view is only two pixels
    // wide. The third pixel of each row holds a coordinate colour in memory, so reading past the
    // view's width would show as that colour instead of opaque black.
    BitmapView bitmap{bitmapBytes.data(), 2, 2, 12};
    PixelImage image;
    ResizeImage(image, 3, 2, false);
    // The size passed in has to equal the image's 3 × 2. The bitmap's own 2 × 2 is refused, and
    // the image keeps its zero pixels.
    EXPECT_FALSE(CopyPixels(image, bitmap, 2, 2));
    EXPECT_FALSE(CopyPixels(image, bitmap, 0, 0));
    EXPECT_EQ(image.PixelAt(0, 0), 0u);
    ASSERT_TRUE(CopyPixels(image, bitmap, 3, 2));
    EXPECT_EQ(Row(image, 1),
              (std::vector<std::uint32_t>{CoordinatePixel(0, 1), CoordinatePixel(1, 1), 0xFF000000}));
}

TEST(CopyPixelsKeyed, SkipsTheKeyColourOnly) {
    const std::uint32_t blue = 0xFF0000FF;
    const std::uint32_t almostBlue = 0xFF0000FE;
    const std::uint32_t translucentBlue = 0x800000FF;
    std::vector<std::uint8_t> bytes(4 * 4);
    // The key passed below, 0x00FF0000, has blue in its third byte, whereas a pixel has blue in
    // its lowest. It therefore matches 0xFF0000FF and not the red 0xFFFF0000. Alpha counts too:
    // the same blue at alpha 0x80 is copied.
    const std::uint32_t values[] = {blue, almostBlue, translucentBlue, 0xFFFF0000};
    for (int i = 0; i < 4; ++i)
        std::memcpy(bytes.data() + i * 4, &values[i], 4);
    BitmapView bitmap{bytes.data(), 4, 1, 16};

    PixelImage image = FilledImage(4, 1, 0x11223344);
    CopyPixelsKeyed(image, bitmap, 0x00FF0000, 4, 1);
    EXPECT_EQ(Row(image, 0),
              (std::vector<std::uint32_t>{0x11223344, almostBlue, translucentBlue, 0xFFFF0000}));

    // The copy covers only the smaller of the image and the given columns and rows.
    PixelImage small = FilledImage(4, 1, 0);
    // Two columns and five rows are asked of a 4 × 1 image, so columns 0 and 1 of its single row
    // are visited. Column 0 is the key colour and stays 0, column 1 is copied, and columns 2 and 3
    // are not reached.
    CopyPixelsKeyed(small, bitmap, 0x00FF0000, 2, 5);
    EXPECT_EQ(Row(small, 0), (std::vector<std::uint32_t>{0, almostBlue, 0, 0}));
    CopyPixelsKeyed(small, bitmap, 0x00FF0000, 0, 1);
    EXPECT_EQ(Row(small, 0), (std::vector<std::uint32_t>{0, almostBlue, 0, 0}));
}

TEST(CropImage, HalfOpenAndInclusiveRectangles) {
    const PixelImage source = CoordinateImage(4, 4);
    struct Case {
        const char* name;
        Rect rectangle;
        bool inclusive;
        bool succeeds;
        std::uint32_t width, height;
    };
    // A half-open width is right − left, an inclusive one right − left + 1. So {1, 2, 3, 4}
    // half-open and {1, 2, 2, 3} inclusive both cut 2 × 2. An inclusive {2, 0, 1, 3} is 1 − 2 + 1
    // = 0 wide and still succeeds, while {3, 0, 1, 3} comes to −1 and is refused. The inclusive
    // whole image would need column 4 of a picture whose last column is 3.
    const Case cases[] = {
        {"whole image, half-open", {0, 0, 4, 4}, false, true, 4, 4},
        {"whole image, inclusive, one past the edge", {0, 0, 4, 4}, true, false, 0, 0},
        {"inclusive inner block", {1, 2, 2, 3}, true, true, 2, 2},
        {"half-open inner block", {1, 2, 3, 4}, false, true, 2, 2},
        {"last column -1", {0, 0, 0, 2}, false, false, 0, 0},
        {"zero-wide inclusive range", {2, 0, 1, 3}, true, true, 0, 4},
        {"inverted rectangle", {3, 0, 1, 3}, true, false, 0, 0},
        {"left of the image", {-1, 0, 2, 2}, false, false, 0, 0},
        {"above the image", {0, -2, 2, 2}, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A 1 × 1 target in a marker colour shows whether a refused crop touched it.
        PixelImage target = FilledImage(1, 1, 0x12345678);
        // The same value goes to both flags, so mixed bounds are not exercised here.
        bool result = CropImage(source, c.rectangle, target, c.inclusive, c.inclusive);
        EXPECT_EQ(result, c.succeeds) << c.name;
        if (!c.succeeds) {
            EXPECT_EQ(target.Width(), 1u) << c.name;
            EXPECT_EQ(target.PixelAt(0, 0), 0x12345678u) << c.name;
            continue;
        }
        // For the zero-wide case the pixel loops below do not run, which leaves the size, 0 × 4,
        // as the whole check.
        EXPECT_EQ(target.Width(), c.width) << c.name;
        EXPECT_EQ(target.Height(), c.height) << c.name;
        for (std::uint32_t y = 0; y < target.Height(); ++y)
            for (std::uint32_t x = 0; x < target.Width(); ++x)
                EXPECT_EQ(target.PixelAt(x, y), CoordinatePixel(c.rectangle.left + x, c.rectangle.top + y))
                    << c.name;
    }
    PixelImage target;
    EXPECT_FALSE(CropImage(PixelImage{}, Rect{0, 0, 1, 1}, target, false, false));
}

// Which source column each target column shows, read from the stretched coordinate image.
std::vector<std::uint32_t> StretchedColumns(std::uint32_t from, std::uint32_t to) {
    PixelImage target;
    // One row is enough, since the blue byte of each result pixel holds the source column it was
    // read from.
    EXPECT_TRUE(StretchImage(CoordinateImage(from, 1), to, 1, target));
    std::vector<std::uint32_t> columns;
    for (std::uint32_t x = 0; x < target.Width(); ++x)
        columns.push_back(test::SourceX(target.PixelAt(x, 0)));
    return columns;
}

TEST(StretchImage, ColumnMapsAnchorTheMiddleOnTheMiddle) {
    struct Case {
        std::uint32_t from, to;
        std::vector<std::uint32_t> columns;
    };
    // Growing repeats columns near the middle and shows the outer ones once: from 5 to 9, column 1
    // appears four times, column 2 twice, and 0, 3 and 4 once each. Shrinking skips columns: from
    // 9 to 5, columns 1, 2, 5 and 7 are gone. A single target column shows column 3 of 9, neither
    // the first nor the exact middle.
    const Case cases[] = {
        {5, 9, {0, 1, 1, 1, 1, 2, 2, 3, 4}},
        {9, 5, {0, 3, 4, 6, 8}},
        {9, 2, {3, 8}},
        {1, 3, {0, 0, 0}},
        {4, 4, {0, 1, 2, 3}},
        {9, 1, {3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StretchedColumns(c.from, c.to), c.columns) << c.from << " to " << c.to;
}

TEST(StretchImage, RowsMapLikeColumnsAndTheSourceStays) {
    const PixelImage source = CoordinateImage(9, 5);
    PixelImage target = FilledImage(1, 1, 7);
    // The width shrinks from 9 to 5 while the height grows from 5 to 9, so the two axes need
    // different maps and swapping them would fail. The lists are the 5 to 9 and 9 to 5 maps of the
    // column test.
    ASSERT_TRUE(StretchImage(source, 5, 9, target));
    ASSERT_EQ(target.Width(), 5u);
    ASSERT_EQ(target.Height(), 9u);
    const std::uint32_t rows[] = {0, 1, 1, 1, 1, 2, 2, 3, 4};
    const std::uint32_t columns[] = {0, 3, 4, 6, 8};
    for (std::uint32_t y = 0; y < 9; ++y)
        for (std::uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(target.PixelAt(x, y), CoordinatePixel(columns[x], rows[y]));
    EXPECT_EQ(source.PixelAt(8, 4), CoordinatePixel(8, 4));

    // An empty source, a zero side or a side above kMaxSide is refused, and the target still has
    // the width of the stretch that succeeded.
    EXPECT_FALSE(StretchImage(PixelImage{}, 3, 3, target));
    EXPECT_FALSE(StretchImage(source, 0, 3, target));
    EXPECT_FALSE(StretchImage(source, 3, 0, target));
    EXPECT_FALSE(StretchImage(source, PixelImage::kMaxSide + 1, 1, target));
    EXPECT_EQ(target.Width(), 5u);
}

TEST(DecodeImage, PngBecomesStraightAlphaBgra) {
    // Half-transparent colours would change if anything premultiplied them.
    const std::uint32_t pixels[] = {0x80C86432, 0x00FFFFFF, 0xFF010203, 0x01FF00FF, 0x40102030, 0xFFFFFFFF};
    std::vector<std::uint8_t> bytes(sizeof pixels);
    // On a little-endian machine this lays each value out as blue, green, red, alpha: 0x80C86432
    // becomes the bytes 32, 64, C8, 80.
    std::memcpy(bytes.data(), pixels, sizeof pixels);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(EncodePng(bytes, 3, 2, png));

    PixelImage image;
    ASSERT_TRUE(DecodeImage(png, image));
    ASSERT_EQ(image.Width(), 3u);
    ASSERT_EQ(image.Height(), 2u);
    // Fully transparent pixels may lose their colour in the encoder; every other one comes back exactly.
    for (std::uint32_t i = 0; i < 6; ++i) {
        if (pixels[i] >> 24 != 0) {
            EXPECT_EQ(image.PixelAt(i % 3, i / 3), pixels[i]) << i;
        }
    }
}

TEST(DecodeImage, NoBytesFailAndBytesThatAreNoPictureChangeNothing) {
    PixelImage image;
    EXPECT_FALSE(DecodeImage({}, image));
    const std::string junk = "certainly not a picture";
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
    // True does not mean that a picture was read. Only the empty input fails; unreadable bytes
    // report success and leave the image as it was, whether empty or holding pixels.
    EXPECT_TRUE(DecodeImage(bytes, image));
    EXPECT_TRUE(image.IsEmpty());

    PixelImage kept = CoordinateImage(2, 2);
    EXPECT_TRUE(DecodeImage(bytes, kept));
    EXPECT_EQ(kept.PixelAt(1, 1), CoordinatePixel(1, 1));
}

TEST(AlphaRegion, RowRunsOfThePixelsInTheAlphaRange) {
    PixelImage image;
    // The two pixels that are not set below, (0, 0) and (2, 1), rely on the new image having alpha
    // 0.
    ResizeImage(image, 4, 2, false);
    // Replaces one alpha byte by copying the array, changing it and handing it back. Alpha is the
    // last of a pixel's four bytes: for (3, 1) the index is (1 * 4 + 3) * 4 + 3 = 31, the end of
    // the 32-byte array.
    auto set = [&](std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
        std::vector<std::uint8_t> bytes(image.Bytes().begin(), image.Bytes().end());
        bytes[(y * 4 + x) * 4 + 3] = alpha;
        image.Adopt(std::move(bytes), 4, 2);
    };
    // Row 0: 0, 200, 255, 100; row 1: 128, 128, 0, 1.
    set(1, 0, 200);
    set(2, 0, 255);
    set(3, 0, 100);
    set(0, 1, 128);
    set(1, 1, 128);
    set(3, 1, 1);
    // Both ends of the range belong to it: the pixels with alpha 128 lie in 128 to 255, and the
    // one with 255 lies in it as well.
    Region opaque = AlphaRegion(image, 1, 255);
    Region clear = AlphaRegion(image, 0, 0);
    Region half = AlphaRegion(image, 128, 255);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) {
            std::uint32_t alpha = image.PixelAt(x, y) >> 24;
            Point p{int(x), int(y)};
            EXPECT_EQ(opaque.Contains(p), alpha != 0) << x << "," << y;
            EXPECT_EQ(clear.Contains(p), alpha == 0) << x << "," << y;
            EXPECT_EQ(half.Contains(p), alpha >= 128) << x << "," << y;
        }
    EXPECT_TRUE(AlphaRegion(PixelImage{}, 0, 255).IsEmpty());
}

} // namespace
} // namespace tidewell
