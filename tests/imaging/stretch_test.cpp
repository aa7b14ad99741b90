/*
 * Checks the two ways of enlarging or shrinking a picture while its borders keep their size: along
 * one axis with a head and a tail, and along both axes with four margins. Coordinate pictures let
 * the tests read back which source column or row a result pixel shows. The outer parts must be
 * copied one to one, and the middle must draw on source positions inside the picture, even when
 * the margins leave no middle at all. Refused sizes leave the output as it was.
 */
#include "edge_stretch.h"
#include "image_ops.h"
#include "nine_grid_image.h"
#include "test_images.h"

#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

using test::CoordinateImage;
using test::CoordinatePixel;
using test::SourceX;
using test::SourceY;

bool SameImage(const PixelImage& a, const PixelImage& b) {
    // The sizes are compared first, because 2 × 3 and 3 × 2 pictures can hold the same bytes.
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bytes().begin(), a.Bytes().end(), b.Bytes().begin(), b.Bytes().end());
}

std::vector<std::uint32_t> ColumnsOfRow(const PixelImage& image, std::uint32_t y) {
    std::vector<std::uint32_t> columns;
    for (std::uint32_t x = 0; x < image.Width(); ++x)
        columns.push_back(SourceX(image.PixelAt(x, y)));
    return columns;
}

std::vector<std::uint32_t> RowsOfColumn(const PixelImage& image, std::uint32_t x) {
    std::vector<std::uint32_t> rows;
    for (std::uint32_t y = 0; y < image.Height(); ++y)
        rows.push_back(SourceY(image.PixelAt(x, y)));
    return rows;
}

// One stretch along one axis, used for columns and for rows. Entry i of indexes is the source
// position that target position i shows.
struct EdgeCase {
    const char* name;
    std::uint32_t from, to, head, tail;
    std::vector<std::uint32_t> indexes;
};

// Both stretches anchor on head plus half of the whole size; StretchWidth clamps into the span before the
// tail, StretchHeight only to the last source row, so with a tail the two part ways.
TEST(EdgeStretch, StretchWidthColumnMaps) {
    // Target position head + to / 2 shows source position head + from / 2. From 5 to 9 without
    // borders, 4 shows 2; with head 1, 5 shows 3. With tail 2 the source span ends at column 2, so
    // the 3 is pulled back to 2. When the new size is exactly head plus tail, there is no middle:
    // 9 to 5 with 2 and 3 gives columns 0, 1 and then 6, 7, 8.
    const EdgeCase cases[] = {
        {"no head or tail", 5, 9, 0, 0, {0, 1, 1, 2, 2, 2, 3, 3, 4}},
        {"head and tail 1", 5, 9, 1, 1, {0, 1, 2, 2, 3, 3, 3, 3, 4}},
        {"anchor past the span", 5, 9, 1, 2, {0, 1, 2, 2, 2, 2, 2, 3, 4}},
        {"shrink", 9, 5, 0, 0, {0, 2, 4, 6, 8}},
        {"exactly head and tail", 9, 5, 2, 3, {0, 1, 6, 7, 8}},
    };
    for (const EdgeCase& c : cases) {
        PixelImage out;
        ASSERT_TRUE(StretchWidth(CoordinateImage(c.from, 3), out, c.to, c.head, c.tail)) << c.name;
        ASSERT_EQ(out.Height(), 3u) << c.name;
        for (std::uint32_t y = 0; y < 3; ++y)
            EXPECT_EQ(ColumnsOfRow(out, y), c.indexes) << c.name;
    }
}

TEST(EdgeStretch, StretchHeightRowMaps) {
    // In the case with tail 2, target rows 4 and 5 show source row 3, which belongs to the tail,
    // where StretchWidth shows 2. The last middle row, 6, goes back to 2, the last row before the
    // tail, so the indexes are not in rising order.
    const EdgeCase cases[] = {
        {"no head or tail", 5, 9, 0, 0, {0, 1, 1, 2, 2, 2, 3, 3, 4}},
        {"head and tail 1", 5, 9, 1, 1, {0, 1, 2, 2, 3, 3, 3, 3, 4}},
        {"anchor past the span reaches into the tail", 5, 9, 1, 2, {0, 1, 2, 2, 3, 3, 2, 3, 4}},
        {"exactly head and tail", 9, 5, 2, 3, {0, 1, 6, 7, 8}},
    };
    for (const EdgeCase& c : cases) {
        PixelImage out;
        ASSERT_TRUE(StretchHeight(CoordinateImage(3, c.from), out, c.to, c.head, c.tail)) << c.name;
        ASSERT_EQ(out.Width(), 3u) << c.name;
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(RowsOfColumn(out, x), c.indexes) << c.name;
    }
}

TEST(EdgeStretch, TheSourceSizeGivesACopy) {
    const PixelImage source = CoordinateImage(7, 4);
    PixelImage out;
    // At an unchanged size the head and tail make no difference: the bytes have to match exactly,
    // the middle included.
    ASSERT_TRUE(StretchWidth(source, out, 7, 2, 2));
    EXPECT_TRUE(SameImage(out, source));
    ASSERT_TRUE(StretchHeight(source, out, 4, 1, 1));
    EXPECT_TRUE(SameImage(out, source));
}

TEST(EdgeStretch, RefusalsLeaveTheOutput) {
    const PixelImage source = CoordinateImage(6, 6);
    PixelImage out = test::FilledImage(1, 1, 0x12345678);
    EXPECT_FALSE(StretchWidth(source, out, 0, 0, 0));
    EXPECT_FALSE(StretchHeight(source, out, 0, 0, 0));
    EXPECT_FALSE(StretchWidth(PixelImage{}, out, 5, 0, 0));
    // A head of 4 and a tail of 3 need 7 source columns and there are 6. The new width of 10 would
    // have held them, so the source is checked separately from the target.
    EXPECT_FALSE(StretchWidth(source, out, 10, 4, 3)); // head and tail wider than the source
    EXPECT_FALSE(StretchHeight(source, out, 4, 3, 2)); // and higher than the new size
    EXPECT_FALSE(StretchWidth(source, out, PixelImage::kMaxSide + 1, 0, 0));
    EXPECT_EQ(out.PixelAt(0, 0), 0x12345678u);
}

TEST(EdgeStretch, AHeadAndTailFillingTheSourceStretchInsideIt) {
    // No source column between head and tail: the middle shows columns of the picture, never past its end.
    PixelImage out;
    // The head takes all four source columns, so target columns 4 to 8 have no source span and
    // repeat column 3, the last one.
    ASSERT_TRUE(StretchWidth(CoordinateImage(4, 1), out, 9, 4, 0));
    for (std::uint32_t x = 4; x < 9; ++x)
        EXPECT_EQ(SourceX(out.PixelAt(x, 0)), 3u);
}

// The margins are given as left, right, top, bottom, and not in the left, top, right, bottom order
// of a rectangle.
NineGridImage Grid(std::uint32_t width, std::uint32_t height, std::uint32_t l, std::uint32_t r,
                   std::uint32_t t, std::uint32_t b) {
    NineGridImage grid;
    grid.image = CoordinateImage(width, height);
    grid.left = l;
    grid.right = r;
    grid.top = t;
    grid.bottom = b;
    return grid;
}

TEST(NineGridImage, TheSourceSizeGivesAnExactCopy) {
    const NineGridImage grid = Grid(12, 10, 3, 2, 4, 1);
    PixelImage out;
    ASSERT_TRUE(grid.StretchNineGrid(12, 10, out));
    EXPECT_TRUE(SameImage(out, grid.image));
}

TEST(NineGridImage, AtOneMiddleColumnEveryRowShowsTheMiddleSourceColumn) {
    const NineGridImage grid = Grid(20, 9, 4, 3, 2, 2);
    PixelImage out;
    // Margins of 4 and 3 leave one column, target column 4. It shows 4 + 13 / 2 = 10, the middle
    // of source columns 4 to 16.
    ASSERT_TRUE(grid.StretchNineGrid(4 + 3 + 1, 15, out));
    for (std::uint32_t y = 0; y < out.Height(); ++y)
        EXPECT_EQ(SourceX(out.PixelAt(4, y)), 4u + (20 - 3 - 4) / 2) << y;
}

TEST(NineGridImage, CornersStayAndEdgesStretchAlongOneAxis) {
    // With these margins the source middle is columns 3 to 7 and rows 2 to 4. At 25 × 19 it has to
    // fill columns 3 to 22 and rows 2 to 15, while the corners keep their size. Target column 13
    // is the middle of that span and shows source column 5.
    const NineGridImage grid = Grid(10, 8, 3, 2, 2, 3);
    PixelImage out;
    ASSERT_TRUE(grid.StretchNineGrid(25, 19, out));
    ASSERT_EQ(out.Width(), 25u);
    ASSERT_EQ(out.Height(), 19u);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(out.PixelAt(x, y), CoordinatePixel(x, y));          // top-left
            // Counted from the bottom edges: target row 18 shows source row 7, and row 17 shows
            // row 6.
            EXPECT_EQ(out.PixelAt(x, 18 - y), CoordinatePixel(x, 7 - y)); // bottom-left
        }
    for (std::uint32_t x = 0; x < 2; ++x)
        EXPECT_EQ(out.PixelAt(24 - x, 0), CoordinatePixel(9 - x, 0)); // top-right
    // The top rows keep their source row; the left columns keep their source column.
    for (std::uint32_t x = 3; x < 23; ++x)
        EXPECT_EQ(SourceY(out.PixelAt(x, 1)), 1u);
    for (std::uint32_t y = 2; y < 16; ++y) {
        EXPECT_EQ(SourceX(out.PixelAt(1, y)), 1u);
        const std::uint32_t sy = SourceY(out.PixelAt(1, y));
        EXPECT_GE(sy, 2u);
        EXPECT_LE(sy, 4u);
        // Column 12 lies in the centre and column 1 in the left border. If they chose rows
        // differently, the picture would break along the border.
        EXPECT_EQ(SourceY(out.PixelAt(12, y)), sy); // the centre uses the same rows
    }
    // The middle of the destination span shows the middle of the source span.
    EXPECT_EQ(SourceX(out.PixelAt(3 + 20 / 2, 0)), 3u + 5 / 2);
}

TEST(NineGridImage, MarginsWithoutAMiddleStayInsideThePicture) {
    // Top margin the whole height, no bottom margin: the middle rows can only repeat the last row.
    const NineGridImage grid = Grid(6, 4, 1, 1, 4, 0);
    PixelImage out;
    ASSERT_TRUE(grid.StretchNineGrid(6, 9, out));
    for (std::uint32_t y = 4; y < 9; ++y)
        EXPECT_EQ(RowsOfColumn(out, 0)[y], 3u) << y;
    // The right margin covers the full width, so five target columns have no source span. Only the
    // bound is checked: whichever column they repeat, it must not be past column 5.
    const NineGridImage wide = Grid(6, 4, 0, 6, 1, 1);
    ASSERT_TRUE(wide.StretchNineGrid(11, 4, out));
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t column : ColumnsOfRow(out, y))
            EXPECT_LE(column, 5u);
}

TEST(NineGridImage, RefusalsLeaveTheOutput) {
    // The margins add up to 8 on both axes, so 7 is too small in either direction. The last line
    // accepts exactly 8 × 8, where the corners meet and there is no middle.
    const NineGridImage grid = Grid(10, 10, 4, 4, 4, 4);
    PixelImage out = test::FilledImage(1, 1, 0x12345678);
    EXPECT_FALSE(grid.StretchNineGrid(0, 10, out));
    EXPECT_FALSE(grid.StretchNineGrid(10, 0, out));
    EXPECT_FALSE(grid.StretchNineGrid(7, 20, out)); // below left + right
    EXPECT_FALSE(grid.StretchNineGrid(20, 7, out)); // below top + bottom
    // Here the margins need 6 + 5 = 11 of the 10 source columns, so even a large target is
    // refused.
    EXPECT_FALSE(Grid(10, 10, 6, 5, 0, 0).StretchNineGrid(20, 20, out));
    EXPECT_FALSE(Grid(10, 10, 0, 0, 6, 5).StretchNineGrid(20, 20, out));
    EXPECT_FALSE(NineGridImage{}.StretchNineGrid(20, 20, out));
    EXPECT_EQ(out.PixelAt(0, 0), 0x12345678u);
    EXPECT_TRUE(grid.StretchNineGrid(8, 8, out));
}

} // namespace
} // namespace tidewell
