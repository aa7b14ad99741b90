/*
 * Shows a dialog with a skin of solid colours and checks the painted frame pixel by pixel, along
 * with the window shape, the caption, the close button, maximising and the number of skin lookups.
 * Each test builds a Shown, which owns both skin and dialog and has already run the first events,
 * then reads the painter's layout or grabs the window. As every piece has its own colour, one
 * pixel is enough to tell which piece was drawn there. Coordinates are window coordinates, with
 * 0,0 at the frame's outer corner.
 */
#include "application.h"
#include "fake_skin.h"
#include "input_simulation.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::FakeSkin;
using test::ShownDialog;

// The skin is declared before the dialog because members are built in that order and destroyed in
// reverse: the dialog takes a reference to the skin, which must exist first and go last. The
// dialog is given the member, as the parameter has been moved from by then.
struct Shown {
    explicit Shown(std::shared_ptr<FakeSkin> s, Rect r = Rect::FromSize(40, 40, 300, 200))
        : skin(std::move(s)), dialog(*skin) {
        dialog.ShowAt(r);
        Application::ProcessEvents(20);
    }
    std::shared_ptr<FakeSkin> skin;
    ShownDialog dialog;
};

// In the standard skin the top-left corner is see-through at 0,0 and has a separate hole at 5,5,
// so both are cut out of the window. The top-right corner has a hole at 3,3 but an opaque
// outermost pixel; in a 300-wide window that hole is at x 300 - 8 + 3 = 295 and stays part of the
// shape.
TEST(FramePainter, CornerShapeComesFromTheOutermostPixel) {
    Shown s(FakeSkin::Standard());
    Region shape = s.dialog.WindowRegion();
    EXPECT_FALSE(shape.Contains(Point{0, 0}));
    EXPECT_FALSE(shape.Contains(Point{1, 0}));
    EXPECT_FALSE(shape.Contains(Point{5, 5})) << "every transparent pixel of a cut corner goes";
    EXPECT_TRUE(shape.Contains(Point{2, 0}));
    EXPECT_TRUE(shape.Contains(Point{300 - 8 + 3, 3}))
        << "a corner with an opaque outermost pixel is not cut";
    EXPECT_TRUE(shape.Contains(Point{299, 199}));
}

TEST(FramePainter, PiecesAndClientAtTheirPlaces) {
    Shown s(FakeSkin::Standard());
    // The client keeps one pixel clear of the frame on every side: left 8 + 1 = 9, top 32 + 1 =
    // 33, right 300 - 9 = 291, bottom 200 - 9 = 191.
    EXPECT_EQ(s.dialog.ClientRect(), (Rect{8 + 1, 32 + 1, 300 - 8 - 1, 200 - 8 - 1}));
    Window::Pixels px = s.dialog.Grab();
    // One point inside each piece and away from the close button, which covers x 258 to 293 in
    // rows 0 to 23; the top-right probe at x 296 lies just right of it. The client is white
    // although the skin has no picture for it.
    struct Probe {
        const char* name;
        Point at;
        Colour colour;
    } const probes[] = {
        {"top-left", {3, 10}, {200, 0, 0}},          {"top edge", {150, 28}, {10, 100, 200}},
        {"top-right", {296, 20}, {0, 200, 0}},       {"left edge", {4, 100}, {20, 110, 210}},
        {"right edge", {295, 100}, {40, 130, 230}},  {"bottom-left", {4, 196}, {0, 0, 200}},
        {"bottom edge", {150, 196}, {30, 120, 220}}, {"bottom-right", {296, 196}, {200, 200, 0}},
        {"client", {150, 100}, {255, 255, 255}},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(px.At(p.at.x, p.at.y), p.colour) << p.name;
}

TEST(FramePainter, CloseButtonHoverChangesOnlyTheButton) {
    Shown s(FakeSkin::Standard());
    Rect button = s.dialog.Painter().CloseButton();
    EXPECT_EQ(button, (Rect{300 - 6 - 36, 0, 300 - 6, 24}));
    Window::Pixels normal = s.dialog.Grab();
    // A move over the frame rather than the client, which is what the hover state follows.
    SimulateBandMouseMove(s.dialog, Point{button.left + 3, button.top + 3});
    ASSERT_TRUE(s.dialog.Painter().CloseButtonHovered());
    Window::Pixels hover = s.dialog.Grab();
    int differing = 0;
    for (int y = 0; y < normal.height; ++y)
        for (int x = 0; x < normal.width; ++x) {
            bool same = normal.At(x, y) == hover.At(x, y);
            // The first changed pixel outside the button ends the test; inside it changes are only
            // counted, as not every pixel has to differ.
            if (!button.Contains(Point{x, y}))
                ASSERT_TRUE(same) << x << "," << y;
            else if (!same)
                ++differing;
        }
    EXPECT_GT(differing, 0);
    // The 10 × 10 glyph covers offsets 13 to 22 across and 7 to 16 down in the 36 × 24 button.
    // Offset 2,2 therefore reads the strip behind it, and 18,12 further down reads the glyph.
    EXPECT_EQ(normal.At(button.left + 2, button.top + 2), (Colour{90, 90, 90}));
    EXPECT_EQ(hover.At(button.left + 2, button.top + 2), (Colour{220, 40, 40}));
    // The glyph sits centred in the button.
    EXPECT_EQ(normal.At(button.left + 18, button.top + 12), (Colour{30, 30, 30}));
    EXPECT_EQ(hover.At(button.left + 18, button.top + 12), (Colour{255, 255, 255}));
    SimulateMouseMove(s.dialog, Point{50, 50}); // into the client: the band is left
    EXPECT_FALSE(s.dialog.Painter().CloseButtonHovered());
}

TEST(FramePainter, CloseButtonPressPostsOneCloseAndPressesBelowTheCaptionDoNothing) {
    Shown s(FakeSkin::Standard());
    Rect button = s.dialog.Painter().CloseButton();
    // The press that must do nothing comes first, so a total of one shows that only the button's
    // press counted.
    SimulateBandClick(s.dialog, Point{4, 100}); // on the left edge, below the caption
    SimulateBandClick(s.dialog, Point{button.left + 2, button.top + 2});
    // A posted close reaches OnClose only when events run. ShownDialog just counts it there, so
    // the dialog stays open.
    Application::ProcessEvents(30);
    EXPECT_EQ(s.dialog.closeRequests, 1);
}

TEST(FramePainter, CaptionIsShortenedWithDotsAndBlackTextSurvivesTheKey) {
    Shown s(FakeSkin::Standard());
    s.dialog.SetCaptionText(u"MySQL - 数据库备份、恢复工具 - 一个很长很长很长很长很长很长很长的标题");
    std::u16string fitted = s.dialog.Painter().FittedCaption();
    ASSERT_TRUE(fitted.ends_with(u"...")) << "the caption does not fit in 300 pixels";
    std::optional<Rect> r = s.dialog.Painter().CaptionTextRect();
    ASSERT_TRUE(r);
    // The right limit is 300 less the 6 beside the button, the button's 36 and a gap of 15, which
    // is 243. The text has 243 - 28 = 215 pixels.
    EXPECT_EQ(*r, (Rect{28, 0, 300 - 6 - 36 - 15, 31}));
    EXPECT_LE(MeasureText(Font(u"Arial", 13), fitted).width, r->Width());
    s.dialog.Painter().RepaintFrame();
    Window::Pixels px = s.dialog.Grab();
    // No picture of the standard skin is pure black, the darkest being 30,30,30, so exact black in
    // this rectangle comes from the text.
    int black = 0;
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x)
            black += px.At(x, y) == Colour{0, 0, 0};
    EXPECT_GT(black, 20) << "black caption text was keyed away";

    // When not even one character fits with its dots nothing is drawn.
    Shown narrow(FakeSkin::Standard(), Rect::FromSize(40, 40, 28 + 15 + 36 + 6 + 14, 100));
    // The window is 99 wide, so the caption runs from 28 to 99 - 6 - 36 - 15 = 42, only 14 pixels.
    narrow.dialog.SetCaptionText(u"数据库备份");
    EXPECT_EQ(narrow.dialog.Painter().FittedCaption(), u"");
}

// Two corners of 8 need 16 pixels and the window has 12. The left edge is dropped as well,
// although 100 - 32 - 8 = 60 rows lie between the corners, so the bottom-left corner moves up to
// row 32, directly below the top-left one.
TEST(FramePainter, WindowNarrowerThanItsTopCornersKeepsTheCornersWithoutEdges) {
    Shown s(FakeSkin::Standard(), Rect::FromSize(40, 40, 12, 100));
    const FrameSet& f = s.dialog.Painter().Frames();
    EXPECT_FALSE(f.TopLeft().IsEmpty());
    EXPECT_FALSE(f.TopRight().IsEmpty());
    EXPECT_TRUE(f.Top().IsEmpty());
    EXPECT_TRUE(f.Left().IsEmpty());
    Window::Pixels px = s.dialog.Grab();
    EXPECT_EQ(px.At(0, 28), (Colour{200, 0, 0})) << "left of the client and below the button, the corner";
    EXPECT_EQ(px.At(0, 35), (Colour{0, 0, 200})) << "the bottom-left corner right under the top-left one";
}

TEST(FramePainter, MaximiseToTheWorkAreaAndRestore) {
    Shown s(FakeSkin::Standard());
    CDialogSkinDraw& painter = s.dialog.Painter();
    Rect before = s.dialog.WindowRect();
    Rect work = ScreenWorkArea();
    ASSERT_TRUE(painter.OnSkinCommand(kSkinMaximize));
    Application::ProcessEvents(20);
    // The frame hangs over the work area by 8 at the sides and bottom but by 4 at the top. The
    // close button then starts at 4 in the window, which is exactly the work area's top.
    EXPECT_EQ(s.dialog.WindowRect(), (Rect{work.left - 8, work.top - 4, work.right + 8, work.bottom + 8}));
    EXPECT_TRUE(painter.IsInMaximizedPosition());
    EXPECT_EQ(painter.CloseButton().top, 4) << "the caption starts below the overhang";
    EXPECT_FALSE(painter.IsMenuItemEnabled(kSkinMaximize));
    EXPECT_TRUE(painter.IsMenuItemEnabled(kSkinRestore));
    ASSERT_TRUE(painter.OnSkinCommand(kSkinRestore));
    Application::ProcessEvents(20);
    EXPECT_EQ(s.dialog.WindowRect(), before);
    EXPECT_TRUE(painter.IsMenuItemEnabled(kSkinMaximize));
    EXPECT_FALSE(painter.IsMenuItemEnabled(kSkinRestore));
}

// FakeSkin counts a lookup before it searches, so pictures the skin does not have count too. The
// first showing makes 17 + 4 = 21 lookups and the new size four more, 25 in all.
TEST(FramePainter, ShowingLooksThePiecesUpOnceAndASizeChangeOnlyTheEdges) {
    Shown s(FakeSkin::Standard());
    // Four corners, four strips, eight glyphs and the client background once; the four edges per size.
    constexpr int kFixed = 4 + 4 + 8 + 1, kEdges = 4;
    EXPECT_EQ(s.skin->imageLookUps, kFixed + kEdges);
    EXPECT_EQ(s.skin->fontLookUps, 2) << "the two dialog fonts; without a caption no caption font";
    for (int i = 0; i < 5; ++i) {
        s.dialog.Painter().RepaintFrame();
        s.dialog.Grab();
    }
    Application::ProcessEvents(20);
    EXPECT_EQ(s.skin->imageLookUps, kFixed + kEdges) << "painting only reads the layout";
    s.dialog.Move(Rect::FromSize(40, 40, 320, 210));
    Application::ProcessEvents(20);
    s.dialog.Grab();
    EXPECT_EQ(s.skin->imageLookUps, kFixed + 2 * kEdges);
    // At a width of 320 the right edge covers x 312 to 319.
    EXPECT_EQ(s.dialog.Grab().At(315, 100), (Colour{40, 130, 230})) << "the right edge at its new place";
    s.dialog.Move(Rect::FromSize(60, 60, 320, 210));
    Application::ProcessEvents(20);
    EXPECT_EQ(s.skin->imageLookUps, kFixed + 2 * kEdges) << "a move keeps the size and the layout";
}

// With no pictures the bands are 0 wide and only the one-pixel gap remains: 0 + 1 = 1 and 300 - 0
// - 1 = 299. The empty region means that no shape was cut.
TEST(FramePainter, WithoutASkinNothingIsDrawnAndTheClientIsWhite) {
    auto empty = std::make_shared<FakeSkin>();
    empty->hasFonts = false;
    Shown s(empty);
    EXPECT_TRUE(s.dialog.WindowRegion().IsEmpty());
    EXPECT_EQ(s.dialog.ClientRect(), (Rect{1, 1, 299, 199}));
    EXPECT_EQ(s.dialog.Grab().At(150, 100), (Colour{255, 255, 255}));
}

} // namespace
} // namespace tidewell
