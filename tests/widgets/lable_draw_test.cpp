/*
 * Checks the tab strip engine: cutting tab pictures into caps and middle, measuring captions,
 * sharing the strip's width, and then selecting, closing, hovering and painting. Most tests use
 * the built-in look and a measurer of ten pixels a character, so that expected positions can be
 * worked out by hand. Style changes must be made on the skin before the engine loads it. Where
 * painting matters, a pixel host records both the resulting pixels and the rectangles the engine
 * asked to repaint, since repainting too much counts as a failure as well.
 */
#include "lable_draw.h"
#include "widget_fixtures.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace tidewell {
namespace {

using test::LableSkin;
using test::PixelHost;

// Ten pixels per character: widths that the tables can name exactly.
int TenPerChar(std::u16string_view text) {
    return int(text.size()) * 10;
}

// The built-in look on a strip of the given width whose base line is at 29.
void PrepareStrip(CLableDraw& engine, const std::shared_ptr<LableSkin>& skin, int width = 400) {
    // Bottom and width are set first, then the skin is installed, and LoadStyle comes last because
    // it reads the style and pictures through that skin.
    engine.SetStripBottom(29);
    engine.SetStripWidth(width);
    LableSkin::Install(skin, engine);
    engine.LoadStyle();
}

// An engine with the built-in look on a 400 × 30 strip, measured ten pixels a character.
struct Strip {
    explicit Strip(int width = 400, std::shared_ptr<LableSkin> s = LableSkin::BuiltIn())
        : skin(std::move(s)) {
        PrepareStrip(engine, skin, width);
        engine.SetTextMeasurer(TenPerChar);
    }
    // The captions in strip order, for comparing the whole order at once.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> texts;
        for (int i = 0; i < engine.ItemCount(); ++i)
            texts.push_back(engine.Item(i)->text);
        return texts;
    }
    std::shared_ptr<LableSkin> skin;
    CLableDraw engine;
};

// The fixed part of a tab of the built-in look: max(15, 8) + 3 left, max(20, 8) right.
constexpr int kFixed = 38;

TEST(LableStateLook, CutsThePictureIntoCapsWithTheirShapes) {
    auto skin = LableSkin::BuiltIn();
    // The built-in picture is 91 wide with caps of 8. Hover ignores its own value 3, so its middle
    // is 91 - 8 - 8 = 75; the selected look does use its 0, which leaves 91 - 8 = 83.
    skin->style.hoverCapLeft = 3; // the hover picture is cut with the normal caps all the same
    skin->style.selectedCapRight = 0;
    LableStateLook hover(LableState::Hover), selected(LableState::Selected);
    for (LableStateLook* look : {&hover, &selected})
        look->Load(skin->style, *skin);
    EXPECT_EQ(hover.leftCap.Width(), 8u);
    EXPECT_EQ(hover.middle.Width(), 91u - 16u);
    EXPECT_EQ(hover.rightCap.Width(), 8u);
    EXPECT_EQ(hover.leftCap.Height(), 25u);
    // The rounded top-left corner is transparent, the cap's bottom row is not.
    const PixelImage& picture = skin->pictures[2];
    EXPECT_EQ(picture.PixelAt(0, 0) >> 24, 0u);
    // The shapes follow the picture's transparency: a fully transparent pixel is outside the
    // shape, so the rounded corner is no part of it.
    EXPECT_FALSE(hover.leftCapShape.Contains(Point{0, 0}));
    EXPECT_TRUE(hover.leftCapShape.Contains(Point{0, 24}));
    EXPECT_TRUE(hover.rightCapShape.Contains(Point{7, 24}));
    // The right cap's column 0 is the picture's column 91 - 8 = 83.
    EXPECT_EQ(hover.rightCap.PixelAt(0, 12), picture.PixelAt(83, 12));

    EXPECT_TRUE(selected.rightCap.IsEmpty()) << "a cap width of 0 gives no cap";
    EXPECT_TRUE(selected.rightCapShape.IsEmpty());
    EXPECT_EQ(selected.middle.Width(), 91u - 8u);
}

TEST(LableStateLook, CutsNothingWithoutItsPicture) {
    LableStateLook look(LableState::Normal);
    // A skin without pictures. Style and picture are taken separately, so the cap widths arrive
    // although nothing can be cut.
    test::NullSkin noSkin;
    look.Load(test::BuiltInLable(), noSkin);
    EXPECT_TRUE(look.leftCap.IsEmpty());
    EXPECT_EQ(look.style.normalCapLeft, 8) << "the style came";
    EXPECT_TRUE(look.middle.IsEmpty()) << "the picture did not";
}

TEST(CLableDraw, LoadStyleMakesTheFontAndBorrowsTheCloseButtons) {
    auto skin = LableSkin::BuiltIn();
    // Cleared before the strip is built, because the constructor already loads the style.
    skin->style.fontName.clear();
    Strip strip(400, skin);
    EXPECT_EQ(strip.engine.TabFont().Face(), u"Arial") << "an empty face is Arial";
    EXPECT_EQ(strip.engine.TabFont().PixelSize(), 11);
    // The last two arguments make the tab closable and select it. Its close button is 8 × 8, 20
    // pixels in from the right edge and 5 below the top.
    strip.engine.AddItem(u"AB", 0, false, true, true);
    const LableItem& tab = *strip.engine.Item(0);
    EXPECT_EQ(tab.closeRect, Rect::FromSize(tab.right - 20, tab.top + 5, 8, 8));
}

// A sequence of insertions and the strip it must leave. Since each tab is added selected, the last
// one added must end up as the selected one.
struct AddRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const AddRow& row, std::ostream* out) { *out << row.name; }
    std::vector<std::pair<std::u16string, int>> adds; // text, position; every one added selected
    std::vector<std::u16string> order;
    int selected;
};

class AddItemTable : public testing::TestWithParam<AddRow> {};

TEST_P(AddItemTable, PlacesTabsAndKeepsOneSelected) {
    Strip strip;
    for (const auto& [text, position] : GetParam().adds)
        EXPECT_TRUE(strip.engine.AddItem(text, position, false, false, true));
    EXPECT_EQ(strip.Texts(), GetParam().order);
    EXPECT_EQ(strip.engine.SelectedIndex(), GetParam().selected);
    // Counts the tabs' own flags, which must agree with SelectedIndex(): adding a selected tab has
    // to clear the flag of the one before.
    int selectedCount = 0;
    for (int i = 0; i < strip.engine.ItemCount(); ++i)
        selectedCount += strip.engine.Item(i)->selected;
    EXPECT_EQ(selectedCount, 1);
}

// Inserting at 0 pushes the others right, so four insertions come out reversed. Position 7 with
// two tabs present means the end, index 2. In the last row C goes in at 1 and moves B to 2.
INSTANTIATE_TEST_SUITE_P(
    Rows, AddItemTable,
    testing::Values(
        AddRow{"FourAtZeroReverseTheirOrder",
               {{u"关于我们", 0}, {u"数据库恢复", 0}, {u"数据库备份", 0}, {u"连接参数", 0}},
               {u"连接参数", u"数据库备份", u"数据库恢复", u"关于我们"},
               0},
        AddRow{"PositionPastTheEndAppends", {{u"A", 0}, {u"B", 0}, {u"C", 7}}, {u"B", u"A", u"C"}, 2},
        AddRow{"PositionInTheMiddle", {{u"A", 0}, {u"B", 1}, {u"C", 1}}, {u"A", u"C", u"B"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLableDraw, MeasuresEmptyCaptionsFiveAndCapsWideOnesAt260) {
    // 2000 pixels are far more than the three tabs need, so only the limits on a single caption
    // are at work, not the sharing.
    Strip strip(2000);
    strip.engine.AddItem(u"", 0, false, false, false);
    strip.engine.AddItem(std::u16string(40, u'W'), 1, false, false, false); // 400 pixels
    strip.engine.AddItem(u"ABC", 2, false, false, false);
    EXPECT_EQ(strip.engine.Item(0)->textWidth, 5);
    EXPECT_EQ(strip.engine.Item(1)->textWidth, 260);
    EXPECT_EQ(strip.engine.Item(2)->textWidth, 30);
    EXPECT_EQ(strip.engine.Item(1)->textSpace, 260) << "room enough: every tab gets its width";
    EXPECT_EQ(strip.engine.Item(1)->visibleChars, 26) << "the capped text shows what fits in 260";
}

// Wanted widths, the pixels to share out, and what each tab gets.
struct DistributeRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const DistributeRow& row, std::ostream* out) { *out << row.name; }
    std::vector<int> widths;
    int budget;
    std::vector<int> spaces;
};

class DistributeTable : public testing::TestWithParam<DistributeRow> {};

TEST_P(DistributeTable, SharesTheBudget) {
    const DistributeRow& row = GetParam();
    std::vector<int> spaces(row.widths.size(), 0);
    // The last argument is the smallest width, where the sharing begins. It is read through
    // min_element, so a row needs at least one width.
    Distribute(row.widths, spaces, 0, row.budget, *std::min_element(row.widths.begin(), row.widths.end()));
    EXPECT_EQ(spaces, row.spaces);
}

// With 60 for {10, 40, 40}, all three first get 10; the 30 left give the two wide ones 15 more
// each, so 25. With 10 for three equal widths each gets 3 and the last also takes the odd pixel.
// No tab gets more than it wants, and the widths need not be sorted.
INSTANTIATE_TEST_SUITE_P(
    Rows, DistributeTable,
    testing::Values(DistributeRow{"RestGoesToTheLast", {10, 40, 40}, 60, {10, 25, 25}},
                    DistributeRow{"EnoughForAll", {10, 40, 40}, 200, {10, 40, 40}},
                    DistributeRow{"EvenSplitBelowTheSmallest", {20, 20, 20}, 10, {3, 3, 4}},
                    DistributeRow{"SmallerWidthAfterALargerOne", {40, 10, 25}, 200, {40, 10, 25}},
                    DistributeRow{"NothingToShare", {30, 50}, 0, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CLableDraw, LayoutSharesTheStripAndPlacesTabsSideBySide) {
    // Widths 10, 40, 40 with 60 pixels for the texts.
    Strip strip(2 + 3 * kFixed + 2 * 1 + 60);
    strip.engine.AddItem(u"A", 0, false, false, true);
    strip.engine.AddItem(u"BCDE", 1, false, false, false);
    strip.engine.AddItem(u"FGHI", 2, false, false, false);
    std::vector<int> spaces, visible;
    for (int i = 0; i < 3; ++i) {
        spaces.push_back(strip.engine.Item(i)->textSpace);
        visible.push_back(strip.engine.Item(i)->visibleChars);
    }
    EXPECT_EQ(spaces, (std::vector<int>{10, 25, 25}));
    // 25 pixels hold two characters of ten; the remaining five stay unused.
    EXPECT_EQ(visible, (std::vector<int>{1, 2, 2})) << "shortened from the end, no ellipsis";
    const LableItem& a = *strip.engine.Item(0);
    const LableItem& b = *strip.engine.Item(1);
    // The first tab starts at 0 and is 10 + 38 = 48 wide, so the second starts at 49. The 25-pixel
    // height runs from row 2 up to the base line at 27.
    EXPECT_EQ(a.Bounds(), (Rect{0, 2, 10 + kFixed, 27})) << "tabs stand on the upper base line";
    EXPECT_EQ(b.left, a.right + 1);
    EXPECT_EQ(b.right - b.left, 25 + kFixed);
}

TEST(CLableDraw, AStripTooNarrowShowsTabsWithoutText) {
    // The fixed parts alone use up the 76 pixels, and the gap makes it worse. Text space stops at
    // 0 instead of going negative, and the tabs keep their 38 pixels even though the second one
    // then ends at 77, past the strip.
    Strip strip(2 * kFixed);
    strip.engine.AddItem(u"连接参数", 0, false, false, true);
    strip.engine.AddItem(u"关于我们", 1, false, false, false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(strip.engine.Item(i)->textSpace, 0);
        EXPECT_EQ(strip.engine.Item(i)->visibleChars, 0);
        EXPECT_EQ(strip.engine.Item(i)->right - strip.engine.Item(i)->left, kFixed);
    }
}

TEST(CLableDraw, ASingleCharacterThatDoesNotFitShowsNothing) {
    // The captions want 5, 10 and 20. The first level gives each 5 and uses up the 15, so W has
    // half of what it needs, and XY loses first Y and then X.
    Strip strip(2 + 3 * kFixed + 2 + 3 * 5);          // five pixels of text for each
    strip.engine.AddItem(u"", 0, false, false, true); // 5 wide: the smallest, the first level
    strip.engine.AddItem(u"W", 1, false, false, false);
    strip.engine.AddItem(u"XY", 2, false, false, false);
    EXPECT_EQ(strip.engine.Item(1)->textSpace, 5);
    EXPECT_EQ(strip.engine.Item(1)->visibleChars, 0);
    EXPECT_EQ(strip.engine.Item(2)->visibleChars, 0) << "both characters dropped";
}

struct RemoveRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const RemoveRow& row, std::ostream* out) { *out << row.name; }
    int selected; // before
    int remove;   // index closed
    int answer;   // what OnItemClosing stores in newSelection
    int expected; // selected afterwards
};

// Allows every closing and passes a chosen index back as the next selection. The default -1
// expresses no wish and leaves the choice to the engine.
class ClosingEngine : public CLableDraw {
public:
    int answer = -1;
    std::vector<int> asked;
    bool OnItemClosing(int index, int& newSelection) override {
        asked.push_back(index);
        newSelection = answer;
        return true;
    }
};

class RemoveTable : public testing::TestWithParam<RemoveRow> {};

TEST_P(RemoveTable, ClosingMovesTheSelection) {
    const RemoveRow& row = GetParam();
    auto skin = LableSkin::BuiltIn();
    ClosingEngine engine;
    PrepareStrip(engine, skin, 600);
    // Position 9 is past the end each time, so the tabs stand in the order of the list.
    for (const char16_t* t : {u"A", u"B", u"C", u"D"})
        engine.AddItem(t, 9, false, true, false);
    engine.SelectItem(row.selected);
    // Set after the selection and before the removal, which is when OnItemClosing reads it.
    engine.answer = row.answer;
    EXPECT_TRUE(engine.RemoveItem(row.remove));
    EXPECT_EQ(engine.ItemCount(), 3);
    EXPECT_EQ(engine.SelectedIndex(), row.expected);
}

// With no answer, closing B at 1 selects C, which moves into index 1, and closing the last tab
// falls back to 2. Closing A below a selected 2 shifts it to 1, still the same tab. Answer 3 names
// D before the removal, so it becomes 2; answer 0 lies below the removed tab and stays. 9 and -7
// name no tab, so the usual rule applies.
INSTANTIATE_TEST_SUITE_P(Rows, RemoveTable,
                         testing::Values(RemoveRow{"SelectedGoesToItsRightNeighbour", 1, 1, -1, 1},
                                         RemoveRow{"LastSelectedGoesLeft", 3, 3, -1, 2},
                                         RemoveRow{"UnselectedKeepsTheSelection", 2, 0, -1, 1},
                                         RemoveRow{"TheAnswerIsCountedBeforeTheRemoval", 0, 0, 3, 2},
                                         RemoveRow{"AnAnswerBelowTheRemovedOne", 3, 2, 0, 0},
                                         RemoveRow{"AnAnswerPastTheEndIsIgnored", 1, 1, 9, 1},
                                         RemoveRow{"ANegativeAnswerIsIgnored", 1, 1, -7, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CLableDraw, RemovingNoTabIsRefused) {
    Strip strip;
    strip.engine.AddItem(u"A", 0, false, true, true);
    // Index 1 equals the count and is the first invalid one; both refusals must leave the tab in
    // place.
    EXPECT_FALSE(strip.engine.RemoveItem(1));
    EXPECT_FALSE(strip.engine.RemoveItem(-1));
    EXPECT_EQ(strip.engine.ItemCount(), 1);
}

TEST(CLableDraw, AClickOnACloseButtonClosesEvenAnUnselectedTab) {
    Strip strip;
    strip.engine.AddItem(u"AB", 0, false, true, true);
    strip.engine.AddItem(u"CD", 1, false, true, false);
    strip.engine.AddItem(u"EF", 2, false, false, false);
    // A copy, because the tab it belongs to is gone after the click.
    Rect close = strip.engine.Item(1)->closeRect;
    strip.engine.OnLButtonDown(Point{close.left + 2, close.top + 2});
    EXPECT_EQ(strip.Texts(), (std::vector<std::u16string>{u"AB", u"EF"}));
    EXPECT_EQ(strip.engine.SelectedIndex(), 0);
    // A tab that cannot close treats the same place as a click on itself.
    Rect other = strip.engine.Item(1)->closeRect;
    strip.engine.OnLButtonDown(Point{other.left + 2, other.top + 2});
    EXPECT_EQ(strip.engine.ItemCount(), 2);
    EXPECT_EQ(strip.engine.SelectedIndex(), 1);
}

TEST(CLableDraw, ADoubleClickClosesOnlyClosableTabs) {
    Strip strip;
    strip.engine.AddItem(u"AB", 0, false, false, true);
    strip.engine.AddItem(u"CD", 1, false, true, false);
    // Row 20 lies inside the tabs, and ten pixels from the left edge is well away from the close
    // button, so it is the tab itself that is double-clicked.
    strip.engine.OnLButtonDblClk(Point{strip.engine.Item(0)->left + 10, 20});
    EXPECT_EQ(strip.engine.ItemCount(), 2);
    strip.engine.OnLButtonDblClk(Point{strip.engine.Item(1)->left + 10, 20});
    EXPECT_EQ(strip.Texts(), (std::vector<std::u16string>{u"AB"}));
}

// The drawing order, the selected tab or -1 for none, and which tab must own each of the two
// overlaps.
struct OverlapRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const OverlapRow& row, std::ostream* out) { *out << row.name; }
    int overlapOrder;
    int selected;      // of three tabs
    int ownerOfFirst;  // which tab owns the overlap of tabs 0 and 1
    int ownerOfSecond; // which owns that of tabs 1 and 2
};

class OverlapTable : public testing::TestWithParam<OverlapRow> {};

TEST_P(OverlapTable, TheOverlapBelongsToOneTab) {
    const OverlapRow& row = GetParam();
    auto skin = LableSkin::BuiltIn();
    // A negative spacing makes each tab start five pixels before its left neighbour ends.
    skin->style.itemSpacing = -5;
    skin->style.overlapOrder = row.overlapOrder;
    Strip strip(600, skin);
    for (const char16_t* t : {u"AB", u"CD", u"EF"})
        strip.engine.AddItem(t, 9, false, false, false);
    strip.engine.SelectItem(row.selected);
    const LableItem* tabs[] = {strip.engine.Item(0), strip.engine.Item(1), strip.engine.Item(2)};
    EXPECT_EQ(tabs[0]->right - tabs[1]->left, 5) << "neighbours overlap by five pixels";
    for (int pair = 0; pair < 2; ++pair) {
        int owner = pair == 0 ? row.ownerOfFirst : row.ownerOfSecond;
        // Two pixels into the five shared ones, so the point is within the bounds of both tabs and
        // only their regions can tell them apart.
        Point inside{tabs[pair + 1]->left + 2, 20};
        EXPECT_TRUE(tabs[owner]->region.Contains(inside)) << "pair " << pair;
        // The index picks the other tab of the pair: if the owner is the left one, its right
        // neighbour, otherwise the left one.
        EXPECT_FALSE(tabs[pair + (owner == pair ? 1 : 0)]->region.Contains(inside)) << "pair " << pair;
    }
}

// Order 0 gives an overlap to the left tab, order 1 to the right one, but a selected tab wins both
// its sides. With tab 2 selected under order 0, the first pair still goes to tab 0 while the
// second goes to 2.
INSTANTIATE_TEST_SUITE_P(Rows, OverlapTable,
                         testing::Values(OverlapRow{"LeftWinsWithOrder0", 0, -1, 0, 1},
                                         OverlapRow{"RightWinsWithOrder1", 1, -1, 1, 2},
                                         OverlapRow{"SelectedWinsAgainstOrder0", 0, 2, 0, 2},
                                         OverlapRow{"SelectedWinsAgainstOrder1", 1, 0, 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Refuses every change of selection and notes the old and new index it was asked about.
class VetoEngine : public CLableDraw {
public:
    std::vector<std::pair<int, int>> asked;
    bool OnSelChanging(int oldIndex, int newIndex) override {
        asked.emplace_back(oldIndex, newIndex);
        return false;
    }
};

TEST(CLableDraw, AVetoLeavesSelectionAndPictureUnchanged) {
    auto skin = LableSkin::BuiltIn();
    VetoEngine engine;
    // Attached before the strip is prepared, so the pixels copied below already show both tabs.
    PixelHost host(engine, 400, 30);
    PrepareStrip(engine, skin);
    engine.AddItem(u"连接参数", 0, false, false, true);
    engine.AddItem(u"数据库备份", 1, false, false, false);
    std::vector<std::uint8_t> before = host.pixels;
    std::size_t repaints = host.repaints.size();
    const LableItem& second = *engine.Item(1);
    engine.OnLButtonDown(Point{second.left + 20, 15});
    // Just this one question: selecting the first tab through AddItem did not ask.
    EXPECT_EQ(engine.asked, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(engine.SelectedIndex(), 0);
    EXPECT_EQ(host.repaints.size(), repaints);
    EXPECT_EQ(host.pixels, before);
    // A click on the selected tab does not even ask.
    engine.OnLButtonDown(Point{engine.Item(0)->left + 20, 15});
    EXPECT_EQ(engine.asked.size(), 1u);
}

TEST(CLableDraw, SelectingRepaintsTheSpanOfOldAndNewTab) {
    auto skin = LableSkin::BuiltIn();
    CLableDraw engine;
    PixelHost host(engine, 400, 30);
    PrepareStrip(engine, skin);
    for (const char16_t* t : {u"A", u"B", u"C", u"D"})
        engine.AddItem(t, 9, false, false, false);
    engine.SelectItem(0);
    // Leaves out the repaints from adding and from the first selection.
    host.repaints.clear();
    engine.SelectItem(2);
    ASSERT_EQ(host.repaints.size(), 1u);
    // One rectangle from the old tab to the new, including B between them. It reaches to 28, one
    // row below the tabs, because the gap in the base line at row 27 moves with the selection.
    EXPECT_EQ(host.repaints[0], (Rect{engine.Item(0)->left, 2, engine.Item(2)->right, 28}));
    EXPECT_FALSE(engine.Item(0)->selected);
    EXPECT_TRUE(engine.Item(2)->selected);
    engine.SelectItem(7); // no such tab: the old selection only goes
    EXPECT_EQ(engine.SelectedIndex(), -1);
}

TEST(CLableDraw, PaintsTabsOnTheBaseLineWithTheKeyColourLeftOut) {
    auto skin = LableSkin::BuiltIn();
    CLableDraw engine;
    PixelHost host(engine, 400, 30);
    PrepareStrip(engine, skin);
    engine.AddItem(u"数据库备份", 0, false, false, false);
    // Also inserted at 0, so the selected tab is item 0 and the normal one item 1.
    engine.AddItem(u"连接参数", 0, false, false, true);
    const LableItem& sel = *engine.Item(0);
    const LableItem& normal = *engine.Item(1);
    const PixelImage& selPicture = skin->pictures[0];
    const PixelImage& normalPicture = skin->pictures[1];
    const Colour white{255, 255, 255};
    // Caps drawn as they are; the middle stretched from the picture's middle columns.
    EXPECT_EQ(host.At(sel.left + 3, sel.top + 20), test::ColourAt(selPicture, 3, 20));
    // Caps are not stretched, so the tab's second column from the right is the picture's column 91
    // - 2 = 89.
    EXPECT_EQ(host.At(sel.right - 2, sel.top + 20), test::ColourAt(selPicture, 89, 20));
    // Ten pixels in is past the 8-pixel cap. The stretched middle is compared with the picture's
    // centre column, 45.
    EXPECT_EQ(host.At(normal.left + 10, normal.top + 2), test::ColourAt(normalPicture, 45, 2));
    // The transparent rounded corner shows the window behind.
    EXPECT_EQ(host.At(sel.left, sel.top), white);
    EXPECT_EQ(host.At(200, 1), white) << "above the tabs";
    // The upper base line, opened under the selected tab; the lower one below it.
    EXPECT_EQ(host.At(300, 27), (Colour{122, 166, 199}));
    EXPECT_EQ(host.At(normal.left + 10, 27), (Colour{122, 166, 199}));
    EXPECT_EQ(host.At(sel.left + 10, 27), white);
    EXPECT_EQ(host.At(300, 28), white);
    // The selected caption in its colour, the normal one in its own.
    auto count = [&](const LableItem& tab, Colour c) {
        int n = 0;
        for (int y = tab.top; y < tab.bottom; ++y)
            for (int x = tab.left; x < tab.right; ++x)
                n += host.At(x, y) == c;
        return n;
    };
    EXPECT_GT(count(sel, Colour{255, 0, 0}), 20);
    // {1, 0, 0} is just beside the key colour {0, 0, 0}, so only an exact comparison tells the
    // caption from pixels that should have been left out.
    EXPECT_GT(count(normal, Colour{1, 0, 0}), 20);
    EXPECT_EQ(count(sel, Colour{0, 0, 0}), 0) << "the key colour never reaches the window";
}

TEST(CLableDraw, HoverRepaintsOnlyTheTabsItConcerns) {
    auto skin = LableSkin::BuiltIn();
    CLableDraw engine;
    PixelHost host(engine, 400, 30);
    PrepareStrip(engine, skin);
    for (const char16_t* t : {u"A", u"B", u"C"})
        engine.AddItem(t, 9, false, true, false);
    engine.SelectItem(0);
    // These references stay usable through the test because no tab is added or removed after this
    // point.
    const LableItem& b = *engine.Item(1);
    const LableItem& c = *engine.Item(2);
    host.repaints.clear();
    engine.OnMouseMove(Point{b.left + 10, 20});
    EXPECT_EQ(engine.HoverIndex(), 1);
    // A hover does not touch the base line, so the rectangle is the tab's own bounds and not the
    // taller span that a selection repaints.
    EXPECT_EQ(host.repaints, (std::vector<Rect>{b.Bounds()}));
    Colour hoverMiddle = test::ColourAt(skin->pictures[2], 45, 3);
    EXPECT_EQ(host.At(b.left + 12, b.top + 3), hoverMiddle);
    // Onto the close button: the same tab, its close button hot, drawn hot.
    host.repaints.clear();
    engine.OnMouseMove(Point{b.closeRect.left + 3, b.closeRect.top + 3});
    EXPECT_TRUE(b.closeHot);
    // The hover index stays the same, yet the tab is painted once more because its close button
    // changed.
    EXPECT_EQ(host.repaints.size(), 1u);
    engine.OnMouseMove(Point{b.closeRect.left + 3, b.closeRect.top + 3});
    EXPECT_EQ(host.repaints.size(), 1u) << "nothing changed, nothing painted";
    // To the next tab: the old one and the new one.
    host.repaints.clear();
    engine.OnMouseMove(Point{c.left + 10, 20});
    // The old tab comes first, then the new one, as two rectangles and not one span.
    EXPECT_EQ(host.repaints, (std::vector<Rect>{b.Bounds(), c.Bounds()}));
    EXPECT_FALSE(b.hover);
    EXPECT_FALSE(b.closeHot);
    // Onto the selected tab, whose close button is not under the pointer: only the old one.
    host.repaints.clear();
    engine.OnMouseMove(Point{engine.Item(0)->left + 10, 20});
    EXPECT_EQ(host.repaints, (std::vector<Rect>{c.Bounds()}));
    engine.OnMouseLeave();
    EXPECT_EQ(engine.HoverIndex(), -1);
}

TEST(CLableDraw, HoverThatDoesNotFitRepaintsTheSpan) {
    auto skin = LableSkin::BuiltIn();
    // With this flag at 0 the engine may not assume that the hover look covers the same area as
    // the normal one, so it repaints the whole span down to row 28.
    skin->style.hoverFitsNormal = 0;
    CLableDraw engine;
    PixelHost host(engine, 400, 30);
    PrepareStrip(engine, skin);
    for (const char16_t* t : {u"A", u"B", u"C"})
        engine.AddItem(t, 9, false, false, false);
    // Gives the next move an old hovered tab; its own repaint is then cleared away.
    engine.OnMouseMove(Point{engine.Item(0)->left + 10, 20});
    host.repaints.clear();
    engine.OnMouseMove(Point{engine.Item(2)->left + 10, 20});
    ASSERT_EQ(host.repaints.size(), 1u);
    EXPECT_EQ(host.repaints[0], (Rect{engine.Item(0)->left, 2, engine.Item(2)->right, 28}));
    host.repaints.clear();
    engine.OnMouseLeave();
    // With no new tab the span shrinks to the one being left.
    EXPECT_EQ(host.repaints, (std::vector<Rect>{Rect{engine.Item(2)->left, 2, engine.Item(2)->right, 28}}));
}

TEST(CLableDraw, WithoutAFontLayoutLeavesTabsAsTheyWere) {
    CLableDraw engine; // no loaders, no font, no measurer
    engine.SetStripWidth(400);
    // Adding and selecting work without a font; only the layout is skipped, so width and region
    // keep their initial values.
    engine.AddItem(u"连接参数", 0, false, false, true);
    EXPECT_EQ(engine.Item(0)->textWidth, 0);
    EXPECT_TRUE(engine.Item(0)->region.IsEmpty());
    // An empty region contains no point, so the click finds no tab and the selection stays at 0.
    engine.OnLButtonDown(Point{5, 5}); // nothing to hit, nothing breaks
    EXPECT_EQ(engine.SelectedIndex(), 0);
}

} // namespace
} // namespace tidewell
