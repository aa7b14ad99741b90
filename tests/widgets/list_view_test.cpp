#include "check_list.h"
#include "colour_contrast.h"
#include "input_simulation.h"
#include "list_view.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

class Host : public Window {};

const ListHeadStyle kStyle{u"Arial", 11, {29, 40, 177}, {122, 166, 199}};
constexpr Colour kColourA{29, 40, 177};
constexpr Colour kColourB{122, 166, 199};
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kRed{200, 0, 0};

// How many pixels of the rectangle have exactly the colour.
int Count(const Window::Pixels& pixels, const Rect& area, Colour colour) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += pixels.At(x, y) == colour;
    return n;
}

class ListViewTest : public testing::Test {
protected:
    void SetUp() override {
        WindowOptions options;
        options.rect = Rect::FromSize(50, 50, 400, 300);
        ASSERT_TRUE(host.Create(options));
        host.Show();
        ASSERT_TRUE(list.Create(host, Rect::FromSize(10, 10, 300, 96), kStyle));
        list.Show();
        list.SetColumns({{u"数据库", 100}, {u"时间", 80}, {u"结果", 0}});
    }
    void Fill(int rows) {
        std::vector<ListRow> all;
        for (int i = 0; i < rows; ++i)
            all.push_back({{u"db" + std::u16string(1, char16_t(u'0' + i)), u"02:30", u"完成"}, i == 1});
        list.SetRows(all);
    }
    Host host;
    ListView list;
};

TEST(ListGeometry, RowsColumnsAndHits) {
    ListGeometry g{Size{300, 96}};
    EXPECT_EQ(g.HeadRect(), (Rect{1, 1, 299, 21}));
    EXPECT_EQ(g.VisibleRows(), 4) << "(96 - 2 - 20) / 18";
    EXPECT_EQ(g.RowRect(1), (Rect{1, 39, 299, 57}));
    struct Hit {
        Point at;
        std::optional<int> row;
    };
    for (Hit hit : {Hit{{5, 10}, std::nullopt}, Hit{{5, 21}, 0}, Hit{{298, 38}, 0}, Hit{{5, 39}, 1},
                    Hit{{0, 40}, std::nullopt}, Hit{{5, 92}, 3}, Hit{{5, 93}, std::nullopt}})
        EXPECT_EQ(g.VisibleRowAt(hit.at), hit.row) << hit.at.x << "," << hit.at.y;
    std::vector<ListColumn> columns{{u"a", 100}, {u"b", 250}, {u"c", 0}};
    EXPECT_EQ(g.ColumnSpans(columns), (std::vector<std::pair<int, int>>{{1, 101}, {101, 299}, {299, 299}}));
    EXPECT_EQ((ListGeometry{Size{10, 10}}.VisibleRows()), 0);
}

TEST(ContrastRatio, FollowsRelativeLuminance) {
    EXPECT_NEAR(ContrastRatio(Colour{0, 0, 0}, Colour{255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Colour{255, 255, 255}, Colour{0, 0, 0}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(kColourB, kColourB), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Colour{118, 118, 118}, Colour{255, 255, 255}), 4.54, 0.01);
    // Already readable: unchanged; else the least darkening that reaches the ratio.
    EXPECT_EQ(WithContrast(Colour{0, 0, 0}, kWhite), (Colour{0, 0, 0}));
    EXPECT_EQ(WithContrast(Colour{118, 118, 118}, kWhite), (Colour{118, 118, 118}));
    Colour darkened = WithContrast(kColourB, kWhite);
    EXPECT_GE(ContrastRatio(darkened, kWhite), 4.5);
    EXPECT_LT(ContrastRatio(Colour{static_cast<unsigned char>(darkened.red + 2),
                                   static_cast<unsigned char>(darkened.green + 2),
                                   static_cast<unsigned char>(darkened.blue + 2)},
                            kWhite),
              4.6);
}

// The skin's colours, except where they would be hard to read: the built-in titles on their band and the
// grid's shade on white are below 4.5:1, and are darkened until they reach it.
TEST(ListLook, ComesFromTheListHeadStyleAndKeepsItsTextReadable) {
    ListLook look = ListLook::FromStyle(kStyle);
    EXPECT_EQ(look.head, kColourB);
    EXPECT_EQ(look.grid, kColourB);
    EXPECT_EQ(look.selection, kColourA);
    EXPECT_LT(ContrastRatio(kColourA, kColourB), 4.5) << "the fixture shows the fault";
    EXPECT_GE(ContrastRatio(look.headText, look.head), 4.5);
    EXPECT_GE(ContrastRatio(look.emptyText, look.background), 4.5);
    ListHeadStyle dark = kStyle;
    dark.colourA = {0, 0, 90};
    EXPECT_EQ(ListLook::FromStyle(dark).headText, (Colour{0, 0, 90})) << "readable colours stay as they are";
    EXPECT_EQ(look.faceName, u"Arial");
    Font font(u"Arial", 12);
    std::u16string fitted = FitText(font, u"/a/very/long/folder/name/that/does/not/fit", 80);
    EXPECT_TRUE(fitted.ends_with(u"...")) << fitted.size();
    EXPECT_LE(MeasureText(font, fitted).width, 80);
    EXPECT_EQ(FitText(font, u"short", 80), u"short");
    EXPECT_EQ(FitText(font, u"whatever", 2), u"");
}

TEST_F(ListViewTest, PaintsHeadRowsSelectionAndMarks) {
    Fill(3);
    list.Select(2);
    Window::Pixels p = list.Grab();
    ASSERT_EQ(p.width, 300);
    ListGeometry g = list.Geometry();
    EXPECT_EQ(p.At(0, 0), kColourB) << "border";
    EXPECT_EQ(p.At(299, 95), kColourB);
    // The head band in colour B with its titles in colour A, white between columns.
    Rect head = g.HeadRect();
    EXPECT_EQ(p.At(head.right - 2, head.top + 1), kColourB);
    Colour title = ListLook::FromStyle(kStyle).headText;
    EXPECT_GT(Count(p, Rect{1, head.top, 101, head.bottom}, title), 10) << "the first title";
    EXPECT_EQ(Count(p, Rect{101, head.top, 102, head.bottom}, kWhite), head.Height()) << "column edge";
    // Row 0 plain black on white with a grid line, row 1 marked red, row 2 selected.
    Rect row0 = g.RowRect(0);
    EXPECT_GT(Count(p, Rect{1, row0.top, 101, row0.bottom - 1}, Colour{0, 0, 0}), 10);
    EXPECT_EQ(Count(p, Rect{row0.left, row0.bottom - 1, row0.right, row0.bottom}, kColourB), row0.Width());
    Rect row1 = g.RowRect(1);
    EXPECT_GT(Count(p, Rect{1, row1.top, 101, row1.bottom}, kRed), 10);
    EXPECT_EQ(Count(p, Rect{1, row1.top, 299, row1.bottom}, Colour{0, 0, 0}), 0);
    Rect row2 = g.RowRect(2);
    EXPECT_EQ(p.At(row2.right - 2, row2.top + 1), kColourA);
    EXPECT_GT(Count(p, Rect{1, row2.top, 101, row2.bottom}, kWhite), 10) << "the selected row's text";
    // Below the rows: nothing but white.
    Rect rest{1, g.RowRect(3).top, 299, 95};
    EXPECT_EQ(Count(p, rest, kWhite), rest.Width() * rest.Height());
}

TEST_F(ListViewTest, AnEmptyListShowsItsText) {
    Fill(0);
    Window::Pixels blank = list.Grab();
    list.SetEmptyText(u"尚无定时备份");
    Window::Pixels p = list.Grab();
    Rect body{1, list.Geometry().HeadRect().bottom, 299, 95};
    // The darkest pixel of the text against the white around it.
    Colour darkest = kWhite;
    for (int y = body.top; y < body.bottom; ++y)
        for (int x = body.left; x < body.right; ++x)
            if (ContrastRatio(p.At(x, y), kWhite) > ContrastRatio(darkest, kWhite))
                darkest = p.At(x, y);
    EXPECT_EQ(Count(blank, body, darkest), 0);
    EXPECT_GT(Count(p, body, darkest), 20);
    EXPECT_GE(ContrastRatio(darkest, kWhite), 4.5);
}

TEST_F(ListViewTest, MouseAndKeysChooseScrollAndActivate) {
    Fill(7);
    std::vector<int> changes, activations;
    list.SetSelectionChanged([&](int row) { changes.push_back(row); });
    list.SetActivated([&](int row) { activations.push_back(row); });
    ListGeometry g = list.Geometry();
    SimulateMouseClick(list, Point{20, g.RowRect(1).top + 3});
    EXPECT_EQ(list.Selected(), 1);
    SimulateMouseClick(list, Point{20, 5}); // the head chooses nothing
    EXPECT_EQ(list.Selected(), 1);
    SimulateKey(list, Key::End);
    EXPECT_EQ(list.Selected(), 6);
    EXPECT_EQ(list.FirstVisible(), 3) << "the last row scrolled into view";
    SimulateKey(list, Key::Up);
    SimulateKey(list, Key::Home);
    EXPECT_EQ(list.FirstVisible(), 0);
    SimulateKey(list, Key::PageDown);
    EXPECT_EQ(list.Selected(), 4);
    EXPECT_EQ(changes, (std::vector<int>{1, 6, 5, 0, 4}));
    SimulateDoubleClick(list, Point{20, g.RowRect(0).top + 3});
    SimulateKey(list, Key::Enter);
    EXPECT_EQ(activations, (std::vector<int>{1, 1}));

    // Fewer rows: a selection beyond them goes, the scroll position stays within them.
    list.SetRows({{{u"x"}, false}});
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(list.FirstVisible(), 0);
}

// The list draws no scroll bar: the wheel brings the rows below the visible ones into view, three a
// notch, and a click then chooses the row shown there; the selection stays until then.
TEST_F(ListViewTest, TheWheelScrollsTheRowsAClickThenChooses) {
    Fill(12);
    ListGeometry g = list.Geometry();
    int lastFirst = 12 - g.VisibleRows();
    ASSERT_GT(lastFirst, 3);
    list.Select(0);
    Point inside{20, g.RowRect(1).top + 3};
    SimulateMouseWheel(list, inside, -1); // one notch towards the user
    EXPECT_EQ(list.FirstVisible(), 3);
    SimulateMouseWheel(list, inside, -5);
    EXPECT_EQ(list.FirstVisible(), lastFirst) << "no further than the last row";
    SimulateMouseWheel(list, inside, 1);
    EXPECT_EQ(list.FirstVisible(), lastFirst - 3);
    EXPECT_EQ(list.Selected(), 0);
    SimulateMouseClick(list, Point{20, g.RowRect(0).top + 3});
    EXPECT_EQ(list.Selected(), lastFirst - 3);
    SimulateMouseWheel(list, inside, 9);
    EXPECT_EQ(list.FirstVisible(), 0) << "no further than the first row";
}

TEST(CheckList, BoxesAskToToggleAndShowTheTicks) {
    Host host;
    WindowOptions options;
    options.rect = Rect::FromSize(50, 50, 400, 300);
    ASSERT_TRUE(host.Create(options));
    host.Show();
    CheckList list;
    ASSERT_TRUE(list.Create(host, Rect::FromSize(10, 10, 300, 96), kStyle));
    list.Show();
    list.SetColumns({{u"", kTickColumnWidth}, {u"名称", 0}});
    list.SetRows({{{u"", u"a"}, false}, {{u"", u"b"}, false}, {{u"", u"c"}, false}});
    list.SetTicks({true, false, true});
    std::vector<int> asked;
    list.SetToggleAsked([&](int row) { asked.push_back(row); });

    ListGeometry g = list.Geometry();
    Window::Pixels p = list.Grab();
    for (int row = 0; row < 3; ++row) {
        Rect box = TickBoxRect(g.RowRect(row));
        EXPECT_EQ(p.At(box.left, box.top), kColourA) << "the frame, row " << row;
        EXPECT_EQ(p.At(box.left + 1, box.top + 1), kWhite) << row;
        EXPECT_EQ(p.At(box.left + kTickBoxSize / 2, box.top + kTickBoxSize / 2), row == 1 ? kWhite : kColourA)
            << row;
    }
    // A click on the name selects the row only; one on the box asks to toggle it, Space the selected one.
    SimulateMouseClick(list, Point{100, g.RowRect(1).top + 3});
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_TRUE(asked.empty());
    Rect box = TickBoxRect(g.RowRect(2));
    SimulateMouseClick(list, Point{box.left + 2, box.top + 2});
    SimulateKey(list, Key::Space);
    EXPECT_EQ(asked, (std::vector<int>{2, 2})) << "the click selects row 2 as well";
    // The selected row's box stays white inside, so that a tick reads on the selection colour.
    list.SetTicks({true, false, false});
    p = list.Grab();
    EXPECT_EQ(p.At(box.left + kTickBoxSize / 2, box.top + kTickBoxSize / 2), kWhite);
}

} // namespace
} // namespace tidewell
