/*
 * Checks the popup menu from its text definition to its pixels: parsing lines, fitting the window
 * into the work area, choosing by key or mouse, and painting. Table tests run one body over many
 * rows, and most others share a fixture with a skin, a menu and an owner. The owner logs opening,
 * closing and command calls in one list, so tests see their order as well as their presence. Init
 * supplies the definition and the owner and comes before Show, during which the owner may still
 * change items.
 */
#include "application.h"
#include "diy_menu.h"
#include "input_simulation.h"
#include "widget_fixtures.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tidewell {
namespace {

using test::MenuSkin;

// A section's text and the items it must yield. A line has four fields divided by hyphens; a field
// may be empty, but its hyphen must stay.
struct ParseRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const ParseRow& row, std::ostream* out) { *out << row.name; }
    std::u16string section;
    std::vector<std::vector<std::u16string>> items; // caption, letter, shortcut, id; {"-"} a separator
};

class ParseTable : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseTable, ReadsItemLines) {
    std::vector<std::vector<std::u16string>> got;
    // Items are turned back into strings so that one comparison catches a lost, extra or reordered
    // item. The enabled flag is not among the strings, so it is checked here.
    for (const MenuItem& item : ParseMenuItems(GetParam().section)) {
        if (item.separator) {
            EXPECT_FALSE(item.enabled);
            got.push_back({u"-"});
        } else {
            EXPECT_TRUE(item.enabled);
            got.push_back({item.caption, item.letter, item.shortcut, item.idText});
        }
    }
    EXPECT_EQ(got, GetParam().items);
}

// In 删除-D--1203 the doubled hyphen encloses an empty shortcut. Among the bad lines, abc and A-B-1
// have too few fields, -T--1200 lacks a caption and NoId-N-- lacks an id, so only 关闭---9 survives:
// letter and shortcut may be empty, caption and id may not.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParseTable,
    testing::Values(ParseRow{"CaptionLetterAndId", u"删除-D--1203\r\n", {{u"删除", u"D", u"", u"1203"}}},
                    ParseRow{
                        "SeparatorAndShortcut",
                        u"\r\n立即备份-B-Ctrl+B-1301\r\n-\r\n退出-X--1303\r\n",
                        {{u"立即备份", u"B", u"Ctrl+B", u"1301"}, {u"-"}, {u"退出", u"X", u"", u"1303"}}},
                    ParseRow{"BadLinesAreSkipped",
                             u"abc\r\n\r\n\r\nA-B-1\r\n-T--1200\r\nNoId-N--\r\n关闭---9\r\n",
                             {{u"关闭", u"", u"", u"9"}}},
                    ParseRow{"LastLineWithoutLineEnd", u"复制-C--1201", {{u"复制", u"C", u"", u"1201"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuDefinitions, FindTheEditMenuExactlyByNameAndLanguage) {
    EXPECT_EQ(BuiltInMenuSection(u"COMMEDITMENU", u"CN"),
              u"\r\n剪切-T--1200\r\n复制-C--1201\r\n粘贴-P--1202\r\n删除-D--1203\r\n");
    // An unknown language, or a name in the wrong case, gives an empty section and not an error.
    EXPECT_EQ(BuiltInMenuSection(u"COMMEDITMENU", u"EN"), u"");
    EXPECT_EQ(BuiltInMenuSection(u"commeditmenu", u"CN"), u"");
    MenuItem item;
    // Id() reads the leading digits and stops at the first other character.
    item.idText = u"12x";
    EXPECT_EQ(item.Id(), 12);
    item.idText = u"x";
    EXPECT_EQ(item.Id(), 0) << "an id that is no number is 0";
}

struct FitRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const FitRow& row, std::ostream* out) { *out << row.name; }
    Point at;
    Point origin;
};

class FitTable : public testing::TestWithParam<FitRow> {};

TEST_P(FitTable, OpensWhereTheMenuFits) {
    const Rect work{0, 0, 1280, 760}; // a 40-pixel panel below
    EXPECT_EQ(FitMenuOrigin(GetParam().at, Size{120, 118}, work), GetParam().origin);
}

// The menu is 120 × 118 in a 1280 × 760 area. At x 1270 it would end at 1390, so it opens left, at
// 1270 - 120 = 1150; at 1155 it ends at 1275 and stays. At y 700 it would end at 818, so it opens
// up, at 700 - 118 = 582. Each direction is decided on its own, as the corner row shows.
INSTANTIATE_TEST_SUITE_P(Rows, FitTable,
                         testing::Values(FitRow{"RoomEverywhere", {500, 300}, {500, 300}},
                                         FitRow{"NearTheRightEdgeOpensLeft", {1270, 300}, {1150, 300}},
                                         FitRow{"JustFitsOnTheRight", {1155, 300}, {1155, 300}},
                                         FitRow{"AboveThePanelOpensUp", {500, 700}, {500, 582}},
                                         FitRow{"CornerOpensLeftAndUp", {1270, 750}, {1150, 632}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Logs the menu's calls as text. The number after "closed" is the MenuClose value: 3 when an item
// was chosen, 0 for Escape or lost focus.
class Owner : public DiyMenuOwner {
public:
    std::vector<std::string> events;
    std::function<void(CDiyMenu&)> opening;
    void OnMenuCommand(int id) override { events.push_back("command " + std::to_string(id)); }
    void OnMenuOpening(CDiyMenu& menu) override {
        events.push_back("opening");
        // Calling an empty std::function would throw, and many tests set no hook.
        if (opening)
            opening(menu);
    }
    void OnMenuClosed(CDiyMenu&, MenuClose how) override {
        events.push_back("closed " + std::to_string(static_cast<int>(how)));
    }
    // The two offsets differ, so swapped or unconverted coordinates would show in the result.
    Point MenuClientToScreen(Point p) override { return Point{p.x + 100, p.y + 50}; }
};

// The skin comes before the menu because the menu's constructor takes a reference to it; members
// are built in this order and destroyed in reverse.
struct MenuFixture : testing::Test {
    std::shared_ptr<MenuSkin> skin = std::make_shared<MenuSkin>();
    CDiyMenu menu{*skin};
    Owner owner;
    // Clears the log after Show, so a test sees only what follows the opening. Tests that set a
    // hook or check the opening itself call Init and Show directly.
    void Open(std::u16string_view name, Point at = {200, 150}) {
        menu.Init(name, u"CN", &owner);
        menu.Show(at.x, at.y, false);
        owner.events.clear();
    }
};

TEST_F(MenuFixture, TheEditMenuIs118PixelsHighWithItemsInAColumn) {
    Open(u"COMMEDITMENU");
    ASSERT_EQ(menu.Items().size(), 4u);
    EXPECT_EQ(menu.ClientRect().Height(), 118) << "5 + 4 × 25 + 3 × 1 + 10";
    int widest = 0;
    for (const MenuItem& item : menu.Items())
        widest = std::max(widest, item.width);
    // The width follows the widest item; the 25 pixels are the column left of the items, where the
    // next check finds their left edge.
    EXPECT_EQ(menu.ClientRect().Width(), 25 + widest);
    EXPECT_EQ(menu.ScreenRect(), Rect::FromSize(200, 150, 25 + widest, 118));
    const MenuItem& second = menu.Items()[1];
    // The second item starts at 5 + 25 + 1 = 31, one pixel below the first one's bottom, and ends
    // 25 lower at 56.
    EXPECT_EQ((Rect{second.left, second.top, second.right, second.bottom}),
              (Rect{25, 31, menu.ClientRect().Width() - 5, 56}));
    EXPECT_TRUE(menu.IsVisible());
    EXPECT_EQ(menu.WindowRect(), menu.ScreenRect());
}

TEST_F(MenuFixture, OpensLeftOfAndAboveAPointNearTheWorkAreasEdges) {
    Rect work = ScreenWorkArea();
    // With 10 pixels to the right and 20 below, the menu fits neither way, so its bottom right
    // corner must land on the point.
    Open(u"COMMEDITMENU", Point{work.right - 10, work.bottom - 20});
    Rect r = menu.ScreenRect();
    EXPECT_EQ(r.right, work.right - 10);
    EXPECT_EQ(r.bottom, work.bottom - 20);
}

TEST_F(MenuFixture, ShowTellsTheOwnerFirstAndConvertsClientPoints) {
    menu.Init(u"COMMEDITMENU", u"CN", &owner);
    // The hook runs inside Show, before the menu is up. ItemById's result is used unchecked, so
    // the id must exist in the chosen menu.
    owner.opening = [](CDiyMenu& m) { m.ItemById(u"1203")->enabled = false; };
    // The last argument marks the point as client coordinates, which go through the owner: (10,
    // 20) becomes (110, 70).
    menu.Show(10, 20, true);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"opening"}));
    EXPECT_EQ(menu.ScreenRect().left, 110);
    EXPECT_EQ(menu.ScreenRect().top, 70);
    EXPECT_FALSE(menu.Items()[3].enabled);
}

struct KeyRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }
    const char16_t* menu;
    std::vector<std::u16string> disabled; // id texts
    Key key;
    char16_t letter;
    KeyModifiers modifiers;
    std::vector<std::string> events; // empty: nothing happens and the menu stays open
};

// TestWithParam would bring in a second testing::Test beside the fixture's, so only the parameter
// interface is added.
class KeyTable : public MenuFixture, public testing::WithParamInterface<KeyRow> {};

TEST_P(KeyTable, ChoosesByLetterOrCombination) {
    const KeyRow& row = GetParam();
    menu.Init(row.menu, u"CN", &owner);
    owner.opening = [&](CDiyMenu& m) {
        for (const auto& id : row.disabled)
            m.ItemById(id)->enabled = false;
    };
    menu.Show(200, 150, false);
    // Drops "opening", which the rows do not list.
    owner.events.clear();
    SimulateKey(menu, row.key, row.modifiers, row.letter);
    EXPECT_EQ(owner.events, row.events);
    EXPECT_EQ(menu.IsShown(), row.events.empty());
}

// The choosing rows expect "closed 3" before the command: a command handler runs when the menu is
// already closed. Control+C finds nothing in COMMEDITMENU although 复制 has the letter C, because a
// bare letter counts only without modifiers; Control+R in TRAYMENU matches a shortcut field
// instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyTable,
    testing::Values(
        KeyRow{"LetterChoosesTheEnabledItem",
               u"COMMEDITMENU",
               {},
               Key::Letter,
               u'D',
               {},
               {"closed 3", "command 1203"}},
        KeyRow{"LetterOfADisabledItemDoesNothing", u"COMMEDITMENU", {u"1203"}, Key::Letter, u'D', {}, {}},
        KeyRow{"ControlCMatchesNoItem", u"COMMEDITMENU", {}, Key::Letter, u'C', {false, true, false}, {}},
        KeyRow{"ShortcutCombination",
               u"TRAYMENU",
               {},
               Key::Letter,
               u'R',
               {false, true, false},
               {"closed 3", "command 1302"}},
        KeyRow{"TwoModifiersInOrder",
               u"LISTMENU",
               {},
               Key::Letter,
               u'C',
               {true, true, false},
               {"closed 3", "command 1401"}},
        KeyRow{"ALetterNoItemHas", u"COMMEDITMENU", {}, Key::Letter, u'Q', {}, {}},
        KeyRow{"EscapeDismisses", u"COMMEDITMENU", {}, Key::Escape, 0, {}, {"closed 0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The items to disable, the keys to press and the highlighted index after each; -1 means none. The
// separator counts as an index.
struct MoveRow {
    const char* name;
    // Listed and reported under its name, not its bytes.
    friend void PrintTo(const MoveRow& row, std::ostream* out) { *out << row.name; }
    std::vector<std::u16string> disabled;
    std::vector<Key> keys;
    std::vector<int> hot; // after each key
};

class MoveTable : public MenuFixture, public testing::WithParamInterface<MoveRow> {};

TEST_P(MoveTable, ArrowsWrapAndSkip) {
    // TRAYMENU: 1300, 1301, 1302, separator, 1303.
    menu.Init(u"TRAYMENU", u"CN", &owner);
    owner.opening = [&](CDiyMenu& m) {
        for (const auto& id : GetParam().disabled)
            m.ItemById(id)->enabled = false;
    };
    menu.Show(200, 150, false);
    std::vector<int> hot;
    for (Key key : GetParam().keys) {
        SimulateKey(menu, key);
        hot.push_back(menu.HotIndex());
    }
    EXPECT_EQ(hot, GetParam().hot);
}

// Up from nothing takes 4, then passes the separator at 3 to reach 2. With 1300 and 1302 disabled,
// Down goes 1, then over 2 and 3 to 4. When 4 is the only choice, a further Down finds no other
// item and the highlight goes to -1.
INSTANTIATE_TEST_SUITE_P(
    Rows, MoveTable,
    testing::Values(
        MoveRow{"DownFromNothingTakesTheFirst", {}, {Key::Down, Key::Down}, {0, 1}},
        MoveRow{"UpFromNothingTakesTheLast", {}, {Key::Up, Key::Up}, {4, 2}},
        MoveRow{"DownSkipsTheSeparatorAndWraps",
                {},
                {Key::Down, Key::Down, Key::Down, Key::Down, Key::Down},
                {0, 1, 2, 4, 0}},
        MoveRow{"DisabledItemsAreSkipped", {u"1300", u"1302"}, {Key::Down, Key::Down, Key::Up}, {1, 4, 1}},
        MoveRow{"TheOnlySelectableItemLosesTheHighlight",
                {u"1300", u"1301", u"1302"},
                {Key::Up, Key::Down},
                {4, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuFixture, EnterChoosesTheHighlightedItem) {
    Open(u"COMMEDITMENU");
    SimulateKey(menu, Key::Enter);
    EXPECT_TRUE(owner.events.empty()) << "nothing highlighted, nothing chosen";
    // Two steps down reach index 1, which is 复制 with id 1201.
    SimulateKey(menu, Key::Down);
    SimulateKey(menu, Key::Down);
    SimulateKey(menu, Key::Enter);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"closed 3", "command 1201"}));
    EXPECT_EQ(menu.HotIndex(), -1) << "closing clears the highlight";
}

TEST_F(MenuFixture, MouseHighlightsAndClicksChooseOnlySelectableItems) {
    menu.Init(u"TRAYMENU", u"CN", &owner);
    owner.opening = [](CDiyMenu& m) { m.ItemById(u"1301")->enabled = false; };
    menu.Show(200, 150, false);
    owner.events.clear();
    // Taken after Show, since the clicks need the items' laid-out positions.
    const auto& items = menu.Items();
    SimulateMouseMove(menu, Point{40, items[0].top + 3});
    EXPECT_EQ(menu.HotIndex(), 0);
    SimulateMouseMove(menu, Point{40, items[1].top + 3});
    EXPECT_EQ(menu.HotIndex(), -1) << "a disabled item is never hot";
    SimulateMouseClick(menu, Point{40, items[1].top + 3});
    SimulateMouseClick(menu, Point{40, items[3].top + 1});
    EXPECT_TRUE(owner.events.empty()) << "a disabled item or a separator does nothing";
    EXPECT_TRUE(menu.IsShown());
    // The bottom row still belongs to the item, so a click exactly there chooses it.
    SimulateMouseClick(menu, Point{40, items[4].bottom});
    EXPECT_EQ(owner.events, (std::vector<std::string>{"closed 3", "command 1303"}));
}

TEST_F(MenuFixture, LosingTheFocusClosesWithCode0) {
    Open(u"COMMEDITMENU");
    SimulateCloseRequest(menu); // what the platform does on a click elsewhere
    EXPECT_EQ(owner.events, (std::vector<std::string>{"closed 0"}));
    EXPECT_FALSE(menu.IsVisible());
    // Shown again, it works as before.
    menu.Show(200, 150, false);
    // The second Show needs no new Init. The log was not cleared, so it holds both rounds, and
    // losing the focus has added no command.
    SimulateKey(menu, Key::Letter, {}, u'T');
    EXPECT_EQ(owner.events, (std::vector<std::string>{"closed 0", "opening", "closed 3", "command 1200"}));
}

TEST_F(MenuFixture, OwnerlessKeyChoicesArePostedAndClicksOnlyClose) {
    menu.Init(u"COMMEDITMENU", u"CN", nullptr);
    std::vector<int> posted;
    // The callback keeps a reference to posted, which must live until the events have been
    // processed.
    menu.SetOwnerlessCommand([&](int id) { posted.push_back(id); });
    menu.Show(200, 150, false);
    SimulateMouseClick(menu, Point{40, menu.Items()[0].top + 3});
    EXPECT_FALSE(menu.IsShown());
    menu.Show(200, 150, false);
    SimulateKey(menu, Key::Letter, {}, u'P');
    EXPECT_FALSE(menu.IsShown());
    EXPECT_TRUE(posted.empty()) << "posted, not called";
    // Runs the queued call. Only the key's id 1202 arrives, which also proves that the earlier
    // click queued nothing.
    Application::ProcessEvents(50);
    EXPECT_EQ(posted, (std::vector<int>{1202}));
}

TEST_F(MenuFixture, PaintsBackgroundHighlightAndTextPictures) {
    menu.Init(u"COMMEDITMENU", u"CN", &owner);
    // Puts the menu in all three text states at once: item 0 highlighted, item 1 normal, item 2
    // disabled.
    owner.opening = [](CDiyMenu& m) { m.ItemById(u"1202")->enabled = false; };
    menu.Show(200, 150, false);
    SimulateKey(menu, Key::Down); // 剪切 highlighted
    const PixelImage& picture = menu.Picture();
    Rect client = menu.ClientRect();
    ASSERT_EQ(picture.Width(), std::uint32_t(client.Width()));
    PixelImage background;
    ASSERT_TRUE(skin->MenuBackgroundLookUp(background, client.Width(), client.Height()));
    // Picture() is the menu's own image and Grab() what its window shows; the background is
    // checked in both.
    Window::Pixels screen = menu.Grab();
    ASSERT_EQ(screen.width, client.Width());
    // The background where no item reaches: the icon column and the body below the last item.
    for (Point p : {Point{10, 60}, Point{60, client.Height() - 12}}) {
        EXPECT_EQ(test::ColourAt(picture, p.x, p.y), test::ColourAt(background, p.x, p.y));
        EXPECT_EQ(screen.At(p.x, p.y), test::ColourAt(background, p.x, p.y));
    }
    const MenuItem& hot = menu.Items()[0];
    // Both samples lie about halfway down the item: one well inside the right edge for the fill,
    // one on the left edge for the outline.
    EXPECT_EQ(screen.At(hot.right - 6, hot.top + 12), (Colour{239, 249, 238})) << "the highlight's fill";
    EXPECT_EQ(screen.At(hot.left, hot.top + 12), (Colour{74, 198, 99})) << "and its outline";
    // Counts exact matches only, bottom row included. Blended glyph edges do not count, so the
    // checks ask for more than 20 pixels and not for a fixed number.
    auto count = [&](const MenuItem& item, Colour c) {
        int n = 0;
        for (int y = item.top; y <= item.bottom; ++y)
            for (int x = item.left; x < item.right; ++x)
                n += screen.At(x, y) == c;
        return n;
    };
    EXPECT_GT(count(menu.Items()[0], skin->TextColour(2)), 20) << "the highlighted caption";
    EXPECT_GT(count(menu.Items()[1], skin->TextColour(1)), 20);
    EXPECT_GT(count(menu.Items()[2], skin->TextColour(0)), 20) << "the disabled caption";
    // The highlight colour must not spill into a neighbour. The text request looked for next is
    // that of the disabled item, caption and letter joined as 粘贴(P), with 0, the index of its
    // colour above.
    EXPECT_EQ(count(menu.Items()[1], skin->TextColour(2)), 0);
    // The texts were asked for with their letters.
    EXPECT_NE(std::find(skin->textRequests.begin(), skin->textRequests.end(),
                        std::make_pair(std::u16string(u"粘贴(P)"), 0)),
              skin->textRequests.end());
    // Outside the menu's shape nothing of the window shows.
    EXPECT_EQ(picture.PixelAt(0, 0) >> 24, test::ColourAt(background, 0, 0).alpha);
}

} // namespace
} // namespace tidewell
