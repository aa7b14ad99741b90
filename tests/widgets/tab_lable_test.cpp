/*
 * Drives a tab strip inside a real host window and checks its layout, selection, keyboard mark and
 * hover. A click or a keyboard step first asks the selection gate; if that agrees, the selection
 * moves and the change callback hears of it. The fixture logs the two calls in asked and changed,
 * and allow is the gate's answer. Results are read from the engine's indices and from grabbed
 * pixels, which are compared with the skin's own pictures. The mapping from keys to steps is
 * tested without a window.
 */
#include "input_simulation.h"
#include "tab_lable.h"
#include "widget_fixtures.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::LableSkin;

// The main window's use: a 30-pixel strip in a dialog's client with the four page tabs added at 0.
struct StripWindow : testing::Test {
    // Declared ahead of the strip, so it is destroyed after it: the engine is handed the skin
    // object itself, not a share in its ownership.
    std::shared_ptr<LableSkin> skin = LableSkin::BuiltIn();
    Window host;
    CManagerLable strip;
    std::vector<std::pair<int, int>> asked;
    std::vector<int> changed;
    bool allow = true;

    void SetUp() override {
        WindowOptions options;
        options.rect = Rect::FromSize(50, 50, 500, 120);
        ASSERT_TRUE(host.Create(options));
        host.Show();
        ASSERT_TRUE(strip.Create(Rect::FromSize(1, 10, 498, 30), host));
        LableSkin::Install(skin, strip.Engine());
        // The style comes from the skin, so the skin has to be installed before this call, and the
        // tabs are added once both are in place.
        strip.Engine().LoadStyle();
        strip.SetSelectionGate([this](int o, int n) {
            asked.emplace_back(o, n);
            return allow;
        });
        strip.SetSelectionChanged([this](int n) { changed.push_back(n); });
        // Each caption is inserted at index 0 and pushes the earlier ones right, so the list is
        // written backwards: the last caption becomes tab 0.
        for (const char16_t* caption : {u"关于我们", u"数据库恢复", u"数据库备份", u"连接参数"})
            strip.AddItem(caption, 0, false, false, true);
    }
    // A point in the strip's own coordinates, halfway across the tab and 15 pixels below its top.
    // It is worked out from the current layout, so take it anew after a resize; the index must
    // name an existing tab.
    Point Inside(int index) {
        const LableItem& tab = *strip.Engine().Item(index);
        return Point{(tab.left + tab.right) / 2, tab.top + 15};
    }
};

TEST_F(StripWindow, TheSizeSetsTheStripAndTheTabsReadLeftToRight) {
    EXPECT_EQ(strip.Engine().StripLeft(), 0);
    // The bottom is the last row inside the strip, not one past it: a height of 30 gives 29.
    EXPECT_EQ(strip.Engine().StripBottom(), 29);
    EXPECT_EQ(strip.Engine().StripWidth(), 498);
    EXPECT_EQ(strip.SelectedIndex(), 0);
    EXPECT_EQ(strip.Engine().Item(0)->text, u"连接参数");
    EXPECT_EQ(strip.Engine().Item(3)->text, u"关于我们");
    // Every caption is shown in full, so 498 pixels are wide enough for the four tabs without
    // shortening.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip.Engine().Item(i)->visibleChars, int(strip.Engine().Item(i)->text.size())) << i;
    EXPECT_TRUE(asked.empty()) << "adding selected tabs asks nobody";
}

TEST_F(StripWindow, AClickAsksTheParentAndTellsItAfterwards) {
    SimulateMouseClick(strip, Inside(2));
    // The gate receives the old index first, then the new one.
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(strip.SelectedIndex(), 2);
    EXPECT_EQ(changed, (std::vector<int>{2}));
    // The selected tab's picture now lies under the pointer.
    Window::Pixels pixels = strip.Grab();
    const LableItem& tab = *strip.Engine().Item(2);
    // Picture 0 must show here although the pointer still rests on the tab: being selected
    // outranks being hovered.
    EXPECT_EQ(pixels.At(tab.left + 3, tab.top + 20), test::ColourAt(skin->pictures[0], 3, 20));
}

TEST_F(StripWindow, ARefusedSwitchLeavesTabAndPictureAsTheyWere) {
    allow = false;
    Window::Pixels before = strip.Grab();
    SimulateMouseClick(strip, Inside(1));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(strip.SelectedIndex(), 0);
    EXPECT_TRUE(changed.empty());
    // Comparing the whole buffer also catches a stray change on tab 1, the one that was clicked.
    EXPECT_EQ(strip.Grab().bgra, before.bgra);
}

TEST(TabStepForKey, ControlTabAndControlPageKeysStepThroughTheTabs) {
    struct Case {
        const char* name;
        Key key;
        KeyModifiers modifiers;
        int step;
    };
    // The modifier flags stand in the order Shift, Ctrl, Alt. A step of 0 means the key does not
    // switch tabs; Shift reverses Ctrl+Tab but makes Ctrl+PageDown no tab key at all.
    const Case cases[] = {
        {"Ctrl+Tab", Key::Tab, {false, true, false}, 1},
        {"Ctrl+Shift+Tab", Key::Tab, {true, true, false}, -1},
        {"Ctrl+Shift+Tab as Backtab", Key::Backtab, {true, true, false}, -1},
        {"Ctrl+PageDown", Key::PageDown, {false, true, false}, 1},
        {"Ctrl+PageUp", Key::PageUp, {false, true, false}, -1},
        {"plain Tab moves the focus, not the page", Key::Tab, {}, 0},
        {"plain PageDown", Key::PageDown, {}, 0},
        {"Ctrl+Alt+Tab", Key::Tab, {false, true, true}, 0},
        {"Ctrl+Shift+PageDown", Key::PageDown, {true, true, false}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TabStepForKey(KeyEvent{c.key, 0, c.modifiers, {}, false}), c.step) << c.name;
}

// The keyboard goes through the same gate as a click, wraps at both ends, and marks the tab it is on in the
// tab's own text colour; a refused step leaves the mark on the tab that stays; a click takes the mark away.
TEST_F(StripWindow, TheKeyboardStepsThroughTheGateAndMarksItsTab) {
    auto marked = [&](int index) {
        const LableItem& tab = *strip.Engine().Item(index);
        Window::Pixels pixels = strip.Grab();
        Colour ink = ToColour(index == strip.SelectedIndex() ? strip.Engine().Style().selectedTextColour
                                                             : strip.Engine().Style().normalTextColour);
        int dots = 0;
        // The mark's top edge runs one pixel above the text's cell, across the text.
        int y = tab.top + strip.Engine().Style().selectedTextY - 1;
        for (int x = tab.left; x < tab.right; ++x)
            dots += pixels.At(x, y) == ink;
        return dots;
    };
    // The tab's picture may hold pixels of the text colour in that row already, so the count
    // without a mark is kept as the baseline for the last check.
    int unmarked = marked(0);
    EXPECT_TRUE(strip.Engine().MoveSelectionBy(-1));
    EXPECT_EQ(strip.SelectedIndex(), 3) << "wrapped to the last tab";
    EXPECT_TRUE(strip.Engine().MoveSelectionBy(1));
    EXPECT_EQ(strip.SelectedIndex(), 0) << "wrapped to the first";
    EXPECT_TRUE(strip.Engine().MoveSelectionBy(1));
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{0, 3}, {3, 0}, {0, 1}}));
    EXPECT_EQ(changed, (std::vector<int>{3, 0, 1}));
    EXPECT_EQ(strip.Engine().KeyboardIndex(), 1);
    EXPECT_GT(marked(1), 10) << "a dotted line across the text";

    allow = false;
    // The gate is asked about going from 1 to 2 and refuses, which the return value reports.
    EXPECT_FALSE(strip.Engine().MoveSelectionBy(1));
    EXPECT_EQ(strip.SelectedIndex(), 1);
    EXPECT_EQ(strip.Engine().KeyboardIndex(), 1);

    allow = true;
    SimulateMouseClick(strip, Inside(0));
    EXPECT_EQ(strip.SelectedIndex(), 0);
    // -1 stands for no tab carrying the keyboard mark.
    EXPECT_EQ(strip.Engine().KeyboardIndex(), -1);
    EXPECT_EQ(marked(0), unmarked) << "the click took the mark away";
}

TEST_F(StripWindow, HoverFollowsThePointerIntoAndOutOfTheStrip) {
    SimulateMouseMove(strip, Inside(3));
    EXPECT_EQ(strip.Engine().HoverIndex(), 3);
    Window::Pixels pixels = strip.Grab();
    const LableItem& tab = *strip.Engine().Item(3);
    // Tab 3 is not selected, so hovering shows picture 2 on it.
    EXPECT_EQ(pixels.At(tab.left + 12, tab.top + 3), test::ColourAt(skin->pictures[2], 12, 3));
    // The strip covers rows 10 to 39 of the host, so row 100 lies below it.
    SimulateMouseMove(host, Point{200, 100}); // off the strip
    EXPECT_EQ(strip.Engine().HoverIndex(), -1);
}

TEST_F(StripWindow, ASizeThatChangesNothingLaysOutNothing) {
    int measured = 0;
    // Counts the measurements as a sign of layout work. The tabs were laid out in SetUp, so the
    // count starts from a settled strip.
    strip.Engine().SetTextMeasurer([&](std::u16string_view text) {
        ++measured;
        return int(text.size()) * 12;
    });
    strip.Move(Rect::FromSize(1, 10, 498, 30));
    EXPECT_EQ(measured, 0);
    strip.Move(Rect::FromSize(1, 10, 300, 30));
    EXPECT_EQ(strip.Engine().StripWidth(), 300);
    // Four tabs need at least one measurement each; the exact number is left open.
    EXPECT_GE(measured, 4) << "a new width lays the tabs out again";
    measured = 0;
    strip.Move(Rect::FromSize(1, 10, 300, 40));
    EXPECT_EQ(strip.Engine().StripBottom(), 39);
    EXPECT_GE(measured, 4) << "so does a new height";
}

} // namespace
} // namespace tidewell
