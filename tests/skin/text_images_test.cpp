/*
 * Checks how menu texts become stored pictures and how they are found again. RenderTextImages
 * draws a text in three states, adds the pictures to the store as image records and enters their
 * ids in the index that TextImages returns. FindTextImageId looks in that index, while
 * FindTextImage goes on to the record and, if allowed, renders what is missing. The fixture gives
 * each test a new store that already holds a menu style, which rendering on demand depends on.
 */
#include "canvas.h"
#include "menu_import.h"
#include "skin_store.h"
#include "test_support.h"
#include "text_images.h"

#include <gtest/gtest.h>
#include <set>

namespace tidewell {
namespace {

using test::TempFolder;

constexpr std::uint32_t Alpha(std::uint32_t pixel) {
    return pixel >> 24;
}
// Pixels are 0xAARRGGBB, so the colour 213, 55, 28 becomes 0xFFD5371C.
constexpr std::uint32_t Opaque(const StyleColour& c) {
    return 0xFF000000u | (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) | std::uint32_t(c.blue);
}

// A store with the built-in menu style, ready to render into.
class TextImages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store_.CreateStore(folder_ / "a.skin", "tt", 1, true, false));
        ASSERT_NE(store_.AddMenuStyle(style_), nullptr);
    }
    // A record that is no image gives null from Image(), so that test comes first. Text pictures
    // are the images of skin type 6, and each match adds 1.
    std::size_t TextImageRecords(SkinStore& store) const {
        std::size_t count = 0;
        for (const SkinRecord& record : store.Records())
            count += record.Image() != nullptr && record.Image()->skinType == 6;
        return count;
    }

    TempFolder folder_;
    SkinStore store_;
    MenuStyle style_ = BuiltInMenuStyle();
};

TEST_F(TextImages, ThreeStatesGetConsecutiveIdsOnce) {
    ASSERT_TRUE(RenderTextImages(store_, style_, u"复制", u"C"));
    EXPECT_EQ(store_.TextImages().lastImageId, 3);
    // States 0, 1 and 2 get the ids 1, 2 and 3; state 3 does not exist and is answered with -1.
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(FindTextImageId(store_.TextImages(), u"复制(C)", state), state + 1) << state;
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"复制(C)", 3), -1);
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"复制", 1), -1) << "the key holds the letter";
    EXPECT_EQ(TextImageRecords(store_), 3u);

    const std::string before = test::ReadFile(folder_ / "a.skin");
    EXPECT_TRUE(RenderTextImages(store_, style_, u"复制", u"C"));
    EXPECT_EQ(test::ReadFile(folder_ / "a.skin"), before) << "a second call stores nothing";
    EXPECT_FALSE(RenderTextImages(store_, style_, u"", u"C"));
    EXPECT_EQ(TextImageRecords(store_), 3u);
}

TEST_F(TextImages, PicturesAreTheStateColourOnTransparency) {
    ASSERT_TRUE(RenderTextImages(store_, style_, u"粘贴", u"P"));
    // The place in this array is the state number: 0 disabled, 1 normal, 2 hot.
    const StyleColour colours[] = {style_.disabledTextColour, style_.normalTextColour, style_.hotTextColour};
    const Size measured = MeasureText(MenuFont(style_), u"粘贴(P)");
    for (int state = 0; state < 3; ++state) {
        PixelImage picture;
        ASSERT_TRUE(FindTextImage(store_, u"粘贴", u"P", picture, state, false)) << state;
        EXPECT_TRUE(picture.IsBorrowed());
        EXPECT_EQ(int(picture.Width()), measured.width);
        EXPECT_EQ(int(picture.Height()), measured.height);
        // Colour bytes under a zero alpha do not show, so all such pixels count as 0. Comparing
        // whole sets also fails a picture that is blank or has no transparent pixel.
        std::set<std::uint32_t> seen;
        for (std::uint32_t y = 0; y < picture.Height(); ++y)
            for (std::uint32_t x = 0; x < picture.Width(); ++x)
                seen.insert(Alpha(picture.PixelAt(x, y)) == 0 ? 0u : picture.PixelAt(x, y));
        // Single-bit text: nothing but the colour and full transparency.
        EXPECT_EQ(seen, (std::set<std::uint32_t>{0u, Opaque(colours[state])})) << state;
    }
}

TEST_F(TextImages, BlackTextIsKeptOnItsOtherKeyColour) {
    // This style is not the one in the store: rendering takes the style it is passed. With black
    // as the transparent colour too, the text would vanish along with its background.
    MenuStyle black = style_;
    black.normalTextColour = {0, 0, 0};
    ASSERT_TRUE(RenderTextImages(store_, black, u"OK", u""));
    PixelImage picture;
    ASSERT_TRUE(FindTextImage(store_, u"OK", u"", picture, 1, false));
    std::size_t blackPixels = 0, other = 0;
    for (std::uint32_t y = 0; y < picture.Height(); ++y)
        for (std::uint32_t x = 0; x < picture.Width(); ++x) {
            const std::uint32_t pixel = picture.PixelAt(x, y);
            blackPixels += pixel == 0xFF000000u;
            other += Alpha(pixel) != 0 && pixel != 0xFF000000u;
        }
    EXPECT_GT(blackPixels, 10u);
    EXPECT_EQ(other, 0u) << "the (0, 0, 1) background is all transparent";
}

// The underline is what a letter adds to the same key drawn without one: a run on one row under the letter.
TEST_F(TextImages, TheAccessLetterIsUnderlinedAndAShortcutIsNot) {
    // Both calls lead to the key "删除(D)", so in one store the second would find the pictures of
    // the first and draw nothing. A store of its own keeps the version without a letter apart.
    SkinStore plain;
    ASSERT_TRUE(plain.CreateStore(folder_ / "b.skin", "tt", 1, true, false));
    ASSERT_TRUE(RenderTextImages(store_, style_, u"删除", u"D"));
    ASSERT_TRUE(RenderTextImages(plain, style_, u"删除(D)", u""));
    PixelImage underlined, bare;
    ASSERT_TRUE(FindTextImage(store_, u"删除", u"D", underlined, 1, false));
    ASSERT_TRUE(FindTextImage(plain, u"删除(D)", u"", bare, 1, false));
    ASSERT_EQ(underlined.Width(), bare.Width());
    ASSERT_EQ(underlined.Height(), bare.Height());

    const Font font = MenuFont(style_);
    // Both widths are measured from the start of the text, so they bracket the letter D: a changed
    // pixel may lie from letterStart up to, but not including, letterEnd.
    const int letterStart = MeasureText(font, u"删除(").width - 1;
    const int letterEnd = MeasureText(font, u"删除(D").width - 1;
    std::set<std::uint32_t> rows;
    std::size_t added = 0;
    for (std::uint32_t y = 0; y < bare.Height(); ++y)
        for (std::uint32_t x = 0; x < bare.Width(); ++x) {
            if (underlined.PixelAt(x, y) == bare.PixelAt(x, y))
                continue;
            EXPECT_EQ(Alpha(bare.PixelAt(x, y)), 0u) << "only adds: " << x << "," << y;
            EXPECT_GE(int(x), letterStart) << y;
            EXPECT_LT(int(x), letterEnd) << y;
            rows.insert(y);
            ++added;
        }
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_GE(added, 3u);
    // A failed EXPECT lets the test run on, and an empty set has no first element to read.
    if (!rows.empty()) {
        EXPECT_GE(*rows.begin(), bare.Height() - 3) << "at the foot of the line";
    }
}

TEST_F(TextImages, KeysAreFoundIgnoringCaseAndBlanks) {
    ASSERT_TRUE(RenderTextImages(store_, style_, u"OK", u""));
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"ok", 2), 3);
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u" Ok ", 0), 1);
    PixelImage picture;
    EXPECT_TRUE(FindTextImage(store_, u"ok", u"", picture, 1, true));
    EXPECT_EQ(TextImageRecords(store_), 3u) << "found, not rendered again";

    // Keys that a condition line could not carry are found like any other.
    ASSERT_TRUE(RenderTextImages(store_, style_, u"a=b", u""));
    // OK took the ids 1 to 3, so a=b gets 4 to 6 and the last key 7 to 9, with 9 for its state 2.
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"a=b", 0), 4);
    ASSERT_TRUE(RenderTextImages(store_, style_, u"<&\"'>", u""));
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"<&\"'>", 2), 9);
}

TEST_F(TextImages, FindingRendersOnlyWhenAllowed) {
    PixelImage picture;
    EXPECT_FALSE(FindTextImage(store_, u"保存", u"S", picture, 1, false));
    EXPECT_EQ(TextImageRecords(store_), 0u);
    // Asking for state 1 alone still stores the pictures of all three states.
    EXPECT_TRUE(FindTextImage(store_, u"保存", u"S", picture, 1, true));
    EXPECT_EQ(TextImageRecords(store_), 3u);
    EXPECT_FALSE(picture.IsEmpty());
    // The picture still holds the last result here, and a failed search has to empty it.
    EXPECT_FALSE(FindTextImage(store_, u"", u"", picture, 1, true));
    EXPECT_TRUE(picture.IsEmpty());

    // Without a menu style of its own a store has nothing to render with.
    SkinStore bare;
    ASSERT_TRUE(bare.CreateStore(folder_ / "b.skin", "tt", 1, true, false));
    EXPECT_FALSE(FindTextImage(bare, u"保存", u"S", picture, 1, true));
    EXPECT_TRUE(bare.Records().empty());
}

TEST_F(TextImages, AnIndexedPictureWhoseRecordIsMissingIsNotFound) {
    // Id 77 is in the index but no record carries it. The search below may render, yet the text
    // counts as known, so nothing is drawn in its place.
    LoadTextImageIndex(store_.TextImages(),
                       u"<TextImage><Text Value=\"丢失\"><Image State=\"1\">77</Image></Text>"
                       u"</TextImage>");
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"丢失", 1), 77);
    PixelImage picture;
    EXPECT_FALSE(FindTextImage(store_, u"丢失", u"", picture, 1, true));
    EXPECT_TRUE(picture.IsEmpty());
}

TEST_F(TextImages, LoadingASmallerIndexKeepsTheLargerLastId) {
    // New ids go on from lastImageId. Falling back to 12 would give out 13 to 20 again; kept at
    // 20, the next three are 21, 22 and 23.
    store_.TextImages().lastImageId = 20;
    LoadTextImageIndex(store_.TextImages(),
                       u"<TextImage><Text Value=\"x\"><Image State=\"0\">12</Image></Text>"
                       u"</TextImage>");
    EXPECT_EQ(store_.TextImages().lastImageId, 20);
    ASSERT_TRUE(RenderTextImages(store_, style_, u"新", u""));
    for (int state = 0; state < 3; ++state)
        EXPECT_EQ(FindTextImageId(store_.TextImages(), u"新", state), 21 + state);
}

TEST_F(TextImages, RenderingKeepsTheIndexInMemoryWhileItsAppendsReread) {
    // A store whose file holds an index: rendering must not let its own appends load that one back.
    ASSERT_NE(
        store_.AddMenuText(u"<TextImage><Text Value=\"旧\"><Image State=\"0\">1</Image></Text></TextImage>"),
        nullptr);
    // Has to be on beforehand, or the test would prove nothing: an index read again from the file
    // during rendering would lack the entries just made.
    ASSERT_TRUE(store_.IndexReload());
    ASSERT_TRUE(RenderTextImages(store_, style_, u"新", u""));
    // The index in the file used up id 1, so the three new pictures get 2, 3 and 4.
    EXPECT_EQ(FindTextImageId(store_.TextImages(), u"新", 2), 4);
    EXPECT_TRUE(store_.IndexReload()) << "restored";
}

} // namespace
} // namespace tidewell
