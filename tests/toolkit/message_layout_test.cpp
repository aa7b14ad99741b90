#include "message_layout.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Every character 10 pixels wide and 12 high; measured bounds carry the extra pixel as the real ones do.
Size FixedMeasure(std::u16string_view text) {
    if (text.empty())
        return Size{1, 1};
    return Size{static_cast<int>(text.size()) * 10 + 1, 13};
}

TEST(MessageLayout, TwoShortParagraphsAreBothIndented) {
    MessageLayout layout = LayoutMessageLines(u"第一段\r\n第二段", FixedMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, u"第一段");
    EXPECT_EQ(layout.lines[1].text, u"第二段");
    EXPECT_TRUE(layout.lines[0].startsParagraph);
    EXPECT_TRUE(layout.lines[1].startsParagraph);
    std::vector<Point> origins = MessageLineOrigins(layout);
    EXPECT_EQ(origins[0], (Point{35 + 27, 60}));
    EXPECT_EQ(origins[1], (Point{35 + 27, 60 + 13 + 18}));
}

TEST(MessageLayout, OneLineIsNotIndented) {
    MessageLayout layout = LayoutMessageLines(u"数据备份已经完成!", FixedMeasure);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(MessageLineOrigins(layout)[0], (Point{35, 60}));
}

TEST(MessageLayout, LongParagraphWrapsAtTheCharacterThatWouldPass505) {
    // With the 27-pixel indent, 47 characters measure 471 + 27 = 498; the 48th would make 508.
    std::u16string text(60, u'字');
    MessageLayout layout = LayoutMessageLines(text, FixedMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text.size(), 47u);
    EXPECT_EQ(layout.lines[1].text.size(), 13u);
    EXPECT_TRUE(layout.lines[0].startsParagraph);
    EXPECT_FALSE(layout.lines[1].startsParagraph) << "continuation lines are not indented";
    EXPECT_EQ(MessageLineOrigins(layout)[1].x, 35);
    // Without the indent a second line of a later paragraph fits 50 characters.
    MessageLayout two =
        LayoutMessageLines(std::u16string(u"ab\r\n") + std::u16string(100, u'x'), FixedMeasure);
    ASSERT_EQ(two.lines.size(), 4u);
    EXPECT_EQ(two.lines[1].text.size(), 47u);
    EXPECT_EQ(two.lines[2].text.size(), 50u);
    EXPECT_EQ(two.lines[3].text.size(), 3u);
}

TEST(MessageLayout, LatinWordsWrapAtSpacesAndChineseAnywhere) {
    // 47 characters fit the first line (with its indent); the 47th and 48th are inside "yyyy".
    std::u16string text = std::u16string(45, u'x') + u" yyyy zz";
    MessageLayout layout = LayoutMessageLines(text, FixedMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, std::u16string(45, u'x'));
    EXPECT_EQ(layout.lines[0].width, 451) << "measured without the space it broke at";
    EXPECT_EQ(layout.lines[1].text, u"yyyy zz") << "the space starts no line";
    // Chinese before the word: the line may end after any Chinese character.
    MessageLayout mixed = LayoutMessageLines(std::u16string(46, u'字') + u"password: YES", FixedMeasure);
    ASSERT_EQ(mixed.lines.size(), 2u);
    EXPECT_EQ(mixed.lines[0].text, std::u16string(46, u'字'));
    EXPECT_EQ(mixed.lines[1].text, u"password: YES");
    // A word wider than a line is still cut at the character.
    MessageLayout word = LayoutMessageLines(std::u16string(60, u'w'), FixedMeasure);
    ASSERT_EQ(word.lines.size(), 2u);
    EXPECT_EQ(word.lines[0].text.size(), 47u);
}

// 47 characters fit the first line; what would be the 48th decides where it ends.
TEST(MessageLayout, PunctuationKeepsToItsWord) {
    const std::u16string chinese(46, u'字');
    struct Row {
        const char* name;
        std::u16string text;
        std::u16string secondLine;
    } const rows[] = {
        {"a question mark after Chinese", chinese + u"续?", u"续?"},
        {"a full stop after Chinese", chinese + u"了。", u"了。"},
        {"a full-width comma", chinese + u"字，", u"字，"},
        {"an opening bracket before Chinese", chinese + u"(字", u"(字"},
        {"an opening full-width quote", chinese + u"“引", u"“引"},
    };
    for (const Row& row : rows) {
        MessageLayout layout = LayoutMessageLines(row.text, FixedMeasure);
        ASSERT_EQ(layout.lines.size(), 2u) << row.name;
        EXPECT_EQ(layout.lines[1].text, row.secondLine) << row.name;
        EXPECT_EQ(layout.lines[0].text + layout.lines[1].text, row.text) << row.name;
    }
}

TEST(MessageLayout, SizesAndButtons) {
    MessageLayout empty = LayoutMessageLines(u"", FixedMeasure);
    EXPECT_TRUE(empty.lines.empty());
    EXPECT_EQ(MessageClientSize(empty), (Size{320, 60 + 60 + 36}));

    MessageLayout shortText = LayoutMessageLines(u"好", FixedMeasure);
    Size client = MessageClientSize(shortText);
    EXPECT_EQ(client, (Size{320, 60 + 13 + 60 + 36}));
    std::vector<Rect> one = MessageButtonRects(client, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], Rect::FromSize((320 - 80) / 2, client.height - 36 + 6, 80, 24));
    std::vector<Rect> two = MessageButtonRects(client, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].left, (320 - 180) / 2);
    EXPECT_EQ(two[1].left, two[0].right + 20);

    MessageLayout wide = LayoutMessageLines(std::u16string(40, u'x'), FixedMeasure);
    EXPECT_EQ(MessageClientSize(wide).width, 60 + 35 + 401);
}

TEST(MessageLayout, TrailingBreakEndsWithAnEmptyLine) {
    MessageLayout layout = LayoutMessageLines(u"abc\r\n", FixedMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[1].text, u"");
    EXPECT_TRUE(layout.lines[1].startsParagraph);
}

} // namespace
} // namespace tidewell
