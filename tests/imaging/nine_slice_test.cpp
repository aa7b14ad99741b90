/*
 * Checks how a frame picture is divided into zones and cut into corner and edge pieces. The zones
 * are runs of opaque pixels along a row and a column through the middle, held as inclusive
 * positions x0 to x3 and y0 to y3. Cutting a piece looks for the zones if that has not been done
 * and then reuses them, so tests can also set them by hand together with zonesFound. Flattening
 * partial alpha is tested on its own.
 */
#include "image_ops.h"
#include "nine_slice_image.h"
#include "test_images.h"

#include <gtest/gtest.h>
#include <string>

namespace tidewell {
namespace {

using test::SetPixel;

constexpr std::uint32_t kOpaque = 0xFF336699;

// The 600 × 400 frame picture: a transparent drop-shadow margin, borders 6 wide at the sides, a 61-row top
// border and a 6-row bottom border.
NineSliceImage ExampleFrame() {
    // The colour holds the full row number from bit 8 upwards, running into the red byte for rows
    // above 255, and the low eight bits of the column. A piece cut from the wrong row therefore
    // shows a different colour. Pixels inside the borders stay 0, which gives the search its gap
    // between the two runs.
    NineSliceImage slice;
    slice.image = test::FilledImage(600, 400, 0);
    for (std::uint32_t y = 15; y <= 389; ++y)
        for (std::uint32_t x = 14; x <= 592; ++x)
            if (x <= 19 || x >= 587 || y <= 75 || y >= 384)
                SetPixel(slice.image, x, y, 0xFF000000u | (y << 8) | (x & 0xFF));
    return slice;
}

TEST(NineSliceImage, FindZonesOnTheExampleFrame) {
    NineSliceImage slice = ExampleFrame();
    slice.FindZones();
    EXPECT_TRUE(slice.zonesFound);
    EXPECT_EQ((std::array{slice.x0, slice.x1, slice.x2, slice.x3}), (std::array{14, 19, 587, 592}));
    EXPECT_EQ((std::array{slice.y0, slice.y1, slice.y2, slice.y3}), (std::array{15, 75, 384, 389}));
}

TEST(NineSliceImage, CutPieceGivesTheEightPiecesOfTheExampleFrame) {
    NineSliceImage slice = ExampleFrame();
    struct Expected {
        FramePiece piece;
        std::uint32_t width, height, left, top;
    };
    // Corners include both ends of their zones: 19 − 14 + 1 = 6 columns and 75 − 15 + 1 = 61 rows.
    // Edges fill what lies strictly between: Top takes columns 20 to 586, which is 567, and Left
    // takes rows 76 to 383, which is 308. FindZones is not called first, so CutPiece has to do it.
    const Expected pieces[] = {
        {FramePiece::TopLeft, 6, 61, 14, 15},    {FramePiece::TopRight, 6, 61, 587, 15},
        {FramePiece::BottomLeft, 6, 6, 14, 384}, {FramePiece::BottomRight, 6, 6, 587, 384},
        {FramePiece::Top, 567, 61, 20, 15},      {FramePiece::Left, 6, 308, 14, 76},
        {FramePiece::Bottom, 567, 6, 20, 384},   {FramePiece::Right, 6, 308, 587, 76},
    };
    for (const Expected& e : pieces) {
        PixelImage piece;
        ASSERT_TRUE(slice.CutPiece(e.piece, piece)) << int(e.piece);
        EXPECT_EQ(piece.Width(), e.width) << int(e.piece);
        EXPECT_EQ(piece.Height(), e.height) << int(e.piece);
        // The first and last pixels together pin the offset and the extent of the cut.
        EXPECT_EQ(piece.PixelAt(0, 0), slice.image.PixelAt(e.left, e.top)) << int(e.piece);
        EXPECT_EQ(piece.PixelAt(e.width - 1, e.height - 1),
                  slice.image.PixelAt(e.left + e.width - 1, e.top + e.height - 1))
            << int(e.piece);
    }
}

// Zones of the middle row written as a string: '#' opaque, '.' transparent. The picture is three rows high,
// so its middle row is row 2.
struct RowZones {
    const char* name;
    std::string row;
    // The expected x0, x1, x2 and x3: first and last column of the first run, then of the second,
    // all inclusive.
    std::array<std::int32_t, 4> x;
};

TEST(NineSliceImage, FindZonesReadsTheFirstTwoOpaqueRunsOfTheMiddleRow) {
    // Without two runs the result falls back to {0, 0, 0, last column}, and a row with no opaque
    // pixel gives the same as a fully opaque one. A first run made of column 0 alone does not end
    // there: in "#..###..##.." it is stretched to the end of the next run, column 5, and the run
    // at 8 to 9 becomes the second.
    const RowZones cases[] = {
        {"two runs after a margin", "..##...###..", {2, 3, 7, 9}},
        {"no transparent pixel", "########", {0, 0, 0, 7}},
        {"second run reaches the last column", ".##..###", {1, 2, 5, 7}},
        {"first run only column 0", "#..###..##..", {0, 5, 8, 9}},
        {"borders touch", "##.##", {0, 1, 3, 4}},
        {"no opaque pixel", "......", {0, 0, 0, 5}},
    };
    for (const RowZones& c : cases) {
        NineSliceImage slice;
        const auto width = static_cast<std::uint32_t>(c.row.size());
        slice.image = test::FilledImage(width, 3, kOpaque);
        // Only row 2 gets transparent pixels, so reading row 0 or 1 would find a fully opaque row.
        // The transparent colour is white, which shows that alpha decides and not colour.
        for (std::uint32_t x = 0; x < width; ++x)
            if (c.row[x] == '.')
                SetPixel(slice.image, x, 2, 0x00FFFFFF);
        slice.FindZones();
        EXPECT_EQ((std::array{slice.x0, slice.x1, slice.x2, slice.x3}), c.x) << c.name;
    }
}

TEST(NineSliceImage, AOnePixelHighPictureCountsEveryColumnAsOpaque) {
    NineSliceImage slice;
    slice.image = test::FilledImage(5, 1, 0);
    slice.FindZones();
    EXPECT_EQ((std::array{slice.x0, slice.x1, slice.x2, slice.x3}), (std::array{0, 0, 0, 4}));
}

TEST(NineSliceImage, WithoutTransparencyTheEdgesAreRefused) {
    NineSliceImage slice;
    slice.image = test::CoordinateImage(8, 6);
    PixelImage piece = test::FilledImage(1, 1, 0x12345678);
    // An opaque picture has the zones {0, 0, 0, 7} across. The top edge would run from column 1 to
    // column −1, a width of −1, and is refused.
    EXPECT_FALSE(slice.CutPiece(FramePiece::Top, piece));
    EXPECT_FALSE(slice.CutPiece(FramePiece::Bottom, piece));
    EXPECT_EQ(piece.PixelAt(0, 0), 0x12345678u);
    // Column 0 only, and a top-right corner across the whole width.
    ASSERT_TRUE(slice.CutPiece(FramePiece::TopLeft, piece));
    EXPECT_EQ(piece.Width(), 1u);
    ASSERT_TRUE(slice.CutPiece(FramePiece::TopRight, piece));
    EXPECT_EQ(piece.Width(), 8u);
}

TEST(NineSliceImage, TouchingBordersGiveZeroWideEdges) {
    // Runs found in a picture have a gap between them, so touching borders come from zones set by hand.
    NineSliceImage slice;
    slice.image = test::CoordinateImage(5, 5);
    // Setting the flag keeps CutPiece from searching and replacing the positions below.
    slice.zonesFound = true;
    slice.x0 = 0, slice.x1 = 1, slice.x2 = 2, slice.x3 = 4;
    slice.y0 = 0, slice.y1 = 1, slice.y2 = 2, slice.y3 = 4;
    PixelImage top;
    // Columns x1 + 1 = 2 to x2 − 1 = 1 are zero wide, which still counts as success. The piece
    // keeps its height of 2 although it has no pixels.
    ASSERT_TRUE(slice.CutPiece(FramePiece::Top, top));
    EXPECT_EQ(top.Width(), 0u);
    EXPECT_EQ(top.Height(), 2u);
    EXPECT_TRUE(top.IsEmpty());
    PixelImage left;
    ASSERT_TRUE(slice.CutPiece(FramePiece::Left, left));
    EXPECT_EQ(left.Height(), 0u);
    // An inverted range (columns 2 … 0) is refused, not read backwards.
    slice.x2 = 1;
    EXPECT_FALSE(slice.CutPiece(FramePiece::Bottom, top));
    EXPECT_EQ(top.Height(), 2u);
}

TEST(NineSliceImage, ZonesAreFoundOnceAndAnEmptyImageCutsNothing) {
    NineSliceImage slice = ExampleFrame();
    PixelImage piece;
    ASSERT_TRUE(slice.CutPiece(FramePiece::TopLeft, piece));
    slice.x1 = 16; // the zones are not looked for again
    ASSERT_TRUE(slice.CutPiece(FramePiece::TopLeft, piece));
    // Columns 14 to 16 make 3. A second search would have put x1 back to 19 and the width to 6.
    EXPECT_EQ(piece.Width(), 3u);

    NineSliceImage empty;
    EXPECT_FALSE(empty.CutPiece(FramePiece::TopLeft, piece));
    empty.FindZones();
    // The flag stays false, so it does not claim zones for an image that has none.
    EXPECT_FALSE(empty.zonesFound);
}

TEST(NineSliceImage, FlattenAlphaMakesPartialAlphaOpaque) {
    NineSliceImage slice;
    slice.image = test::FilledImage(4, 1, 0);
    // Alpha 0 is left alone, while 1 and 0xFE both become 0xFF; the colour bytes stay the same
    // throughout.
    const std::uint32_t before[] = {0x00112233, 0x01112233, 0xFE112233, 0xFF112233};
    const std::uint32_t after[] = {0x00112233, 0xFF112233, 0xFF112233, 0xFF112233};
    for (std::uint32_t x = 0; x < 4; ++x)
        SetPixel(slice.image, x, 0, before[x]);
    slice.FlattenAlpha();
    for (std::uint32_t x = 0; x < 4; ++x)
        EXPECT_EQ(slice.image.PixelAt(x, 0), after[x]);
}

} // namespace
} // namespace tidewell
