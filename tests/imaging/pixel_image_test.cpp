/*
 * Checks who owns an image's pixels: arrays it has adopted, arrays it has only borrowed, and what
 * is left after a move. Borrowed pixels can be read but not written, and operations that produce
 * new content switch the image to pixels of its own.
 */
#include "image_ops.h"
#include "nine_slice_image.h"
#include "pixel_image.h"
#include "test_images.h"

#include <array>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::CoordinateImage;
using test::CoordinatePixel;

TEST(PixelImage, StartsEmptyWithFourBytesPerPixel) {
    PixelImage image;
    EXPECT_EQ(image.BytesPerPixel(), 4u);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_FALSE(image.HasPixels());
    // Starting from 9 shows that the sizes are set to 0 even though the call returns false.
    std::uint32_t width = 9, height = 9;
    EXPECT_FALSE(GetImageSize(image, width, height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

// Pixels that live on the stack: freeing them, or writing them, would crash or show here.
TEST(PixelImage, BorrowedPixelsAreNeitherCopiedNorFreedNorWritten) {
    alignas(4) std::array<std::uint8_t, 2 * 2 * 4> store{};
    store.fill(0x80);
    PixelImage image;
    ASSERT_TRUE(image.Borrow(store, 2, 2));
    EXPECT_TRUE(image.IsBorrowed());
    EXPECT_EQ(image.Bytes().data(), store.data());
    // A borrowed image hands out no writable bytes, so code that writes has to take a copy first.
    EXPECT_TRUE(image.MutableBytes().empty());

    // Every operation that gives the image new content forgets the borrowed pixels.
    ResizeImage(image, 3, 3, true);
    EXPECT_FALSE(image.IsBorrowed());
    // Keeping the overlap reads the borrowed pixels before they are let go: (1, 1) is carried
    // over, and (2, 2) is outside the old 2 × 2.
    EXPECT_EQ(image.PixelAt(1, 1), 0x80808080u);
    EXPECT_EQ(image.PixelAt(2, 2), 0u);
    ASSERT_TRUE(image.Borrow(store, 2, 2));
    PixelImage source = CoordinateImage(4, 4);
    ASSERT_TRUE(CropImage(source, Rect{0, 0, 2, 2}, image, false, false));
    EXPECT_FALSE(image.IsBorrowed());
    ASSERT_TRUE(image.Borrow(store, 2, 2));
    image.Clear();
    EXPECT_TRUE(image.IsEmpty());

    // Changing borrowed pixels makes a copy first.
    NineSliceImage slice;
    ASSERT_TRUE(slice.image.Borrow(store, 2, 2));
    slice.FlattenAlpha();
    EXPECT_FALSE(slice.image.IsBorrowed());
    EXPECT_EQ(slice.image.PixelAt(0, 0), 0xFF808080u);
    for (std::uint8_t byte : store)
        EXPECT_EQ(byte, 0x80);
}

TEST(PixelImage, AdoptAndBorrowRefuseArraysOfTheWrongSize) {
    PixelImage image = CoordinateImage(2, 2);
    // A 2 × 2 image needs 16 bytes, so 12 are refused.
    std::array<std::uint8_t, 12> bytes{};
    EXPECT_FALSE(image.Borrow(bytes, 2, 2));
    EXPECT_FALSE(image.Adopt(std::vector<std::uint8_t>(12), 2, 2));
    // With height 0 the empty array has the right length, so it is the side limit that refuses
    // this one.
    EXPECT_FALSE(image.Adopt({}, PixelImage::kMaxSide + 1, 0));
    EXPECT_EQ(image.PixelAt(1, 1), CoordinatePixel(1, 1));
}

TEST(PixelImage, MoveLeavesTheSourceEmpty) {
    PixelImage a = CoordinateImage(3, 2);
    PixelImage b = std::move(a);
    // Reading a moved-from image is intended here: the class promises that it is empty, with its
    // size reset as well.
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Width(), 0u);
    EXPECT_EQ(b.Width(), 3u);
    EXPECT_EQ(b.PixelAt(2, 1), CoordinatePixel(2, 1));
}

} // namespace
} // namespace tidewell
