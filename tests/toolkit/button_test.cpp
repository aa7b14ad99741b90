/*
 * Checks CDiyButton's colours, size, font, notification and painted pixels with simulated mouse
 * input. Tests that need a window create a host through MakeHost, put the button in it and then
 * read its rectangle, state or grabbed pixels. Expected pixel colours come from LookForState,
 * whose values the first test fixes, so a failure there can explain failures in the painting
 * tests. The host is declared before its button in these tests and so outlives it.
 */
#include "application.h"
#include "diy_button.h"
#include "input_simulation.h"

#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

class Host : public Window {};

Window& MakeHost(Window& host) {
    WindowOptions options;
    options.rect = Rect::FromSize(100, 100, 300, 200);
    host.Create(options);
    host.Show();
    return host;
}

// Only the normal look and hover's border and body are fixed as numbers. The rest is compared with
// those, so a changed band colour needs a new number in one place.
TEST(CDiyButton, ColoursOfEachState) {
    ButtonLook normal = LookForState(ButtonState::Normal);
    ButtonLook hover = LookForState(ButtonState::Hover);
    ButtonLook pressed = LookForState(ButtonState::Pressed);
    EXPECT_EQ(normal.border, (Colour{171, 185, 181}));
    EXPECT_EQ(normal.body, (Colour{224, 229, 228}));
    EXPECT_EQ(normal.upperBand, (Colour{245, 247, 246}));
    EXPECT_EQ(normal.lowerBand, (Colour{233, 236, 235}));
    EXPECT_EQ(hover.border, (Colour{118, 140, 134}));
    EXPECT_EQ(hover.body, (Colour{215, 222, 220}));
    EXPECT_EQ(hover.upperBand, normal.upperBand) << "hover changes only border and body";
    EXPECT_EQ(pressed.border, hover.border);
    EXPECT_EQ(pressed.upperBand, normal.lowerBand) << "pressed swaps the bands";
    EXPECT_EQ(pressed.lowerBand, normal.upperBand);
}

TEST(CDiyButton, GrowsToItsTextButNeverShrinks) {
    Host host;
    MakeHost(host);
    // A text whose extent (with one pixel after every character) is close to 80 pixels.
    std::u16string text;
    Font font = CDiyButton().ButtonFont();
    // Stops when one more W would take the extent past 80, so the text is wider than the 60-pixel
    // button below by a good margin. The 1 taken off is the spacing after the last character.
    while (MeasureText(font, text + u"W", 1).width - 1 <= 80)
        text += u"W";
    int extent = MeasureText(font, text, 1).width - 1;
    CDiyButton grows;
    ASSERT_TRUE(grows.Create(host, Rect::FromSize(10, 10, 60, 30), text, 7));
    // Four pixels are kept on each side of the text: an extent of 78 would make the button 86
    // wide, with the text starting at 4. Position and height stay as requested.
    EXPECT_EQ(grows.WindowRect(), Rect::FromSize(10, 10, extent + 8, 30));
    EXPECT_EQ(grows.TextOrigin().x, 4);

    CDiyButton keeps;
    ASSERT_TRUE(keeps.Create(host, Rect::FromSize(10, 50, 200, 30), u"OK", 8));
    EXPECT_EQ(keeps.WindowRect().Width(), 200);
    int okWidth = MeasureText(font, u"OK", 1).width - 1;
    // The spare width is split evenly and rounded down: a text 15 pixels wide would start at (200
    // - 15) / 2 = 92.
    EXPECT_EQ(keeps.TextOrigin().x, (200 - okWidth) / 2);
}

TEST(CDiyButton, TheFontHasATwelvePixelCell) {
    Font font = CDiyButton().ButtonFont();
    EXPECT_EQ(font.Face(), u"Arial");
    EXPECT_EQ(CellHeight(font), 12) << "the font height 12 asks for a 12-pixel cell";
    EXPECT_EQ(MeasureText(font, u"开始备份数据库", 1).height, 12 + 1) << "a text line is one cell high";
}

TEST(CDiyButton, NotifiesOnThePressBeforeAnyRelease) {
    Host host;
    MakeHost(host);
    // Each call records the state the button has at that moment, which a check made after the
    // press could not tell apart from a later change.
    std::vector<std::pair<unsigned, ButtonState>> calls;
    CDiyButton button;
    ASSERT_TRUE(button.Create(host, Rect::FromSize(10, 10, 80, 24), u"开始", 20,
                              [&](unsigned id) { calls.emplace_back(id, button.State()); }));
    SimulateMouseMove(button, Point{5, 5});
    EXPECT_EQ(button.State(), ButtonState::Hover);
    SimulateMousePress(button, Point{5, 5});
    // An ASSERT, since the next lines index the first element.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 20u);
    EXPECT_EQ(calls[0].second, ButtonState::Pressed) << "the notification comes while the button is down";
    SimulateMouseRelease(button, Point{5, 5});
    EXPECT_EQ(button.State(), ButtonState::Hover);
    // Still one call, so the release did not notify a second time.
    EXPECT_EQ(calls.size(), 1u);
}

TEST(CDiyButton, PressedFaceSwapsTheBandsAndCornersShowTheParent) {
    Host host;
    MakeHost(host);
    CDiyButton button;
    ASSERT_TRUE(button.Create(host, Rect::FromSize(10, 10, 80, 30), u"", 1));
    Window::Pixels normal = button.Grab();
    SimulateMousePress(button, Point{5, 5});
    Window::Pixels pressed = button.Grab();
    // The normal look serves for both pictures: row 4 lies in the upper band and row 25 in the
    // lower, so after the press the same two colours must appear in each other's place. Column 40
    // is the middle of the 80-pixel button, and the empty text leaves nothing drawn over it.
    ButtonLook look = LookForState(ButtonState::Normal);
    EXPECT_EQ(normal.At(40, 4), look.upperBand);
    EXPECT_EQ(normal.At(40, 25), look.lowerBand);
    EXPECT_EQ(pressed.At(40, 4), look.lowerBand);
    EXPECT_EQ(pressed.At(40, 25), look.upperBand);
    EXPECT_FALSE(button.WindowRegion().Contains(Point{0, 0})) << "corner cut from the shape";
    EXPECT_TRUE(button.WindowRegion().Contains(Point{40, 0}));
}

// A parent of one known colour, so that whatever of it shows through a button can be told apart.
class GreenHost : public Window {
public:
    static constexpr Colour kGreen{10, 200, 30};

protected:
    void OnPaint(Canvas& canvas, const Rect& dirty) override { canvas.FillRect(dirty, kGreen); }
};

// The picture is the host's, so each coordinate is the button's offset of 10 plus a position
// inside the button. The button covers host columns 10 to 89 and rows 10 to 39, but its face ends
// at column 88 and row 38. Column 89 and row 39 must therefore be green.
TEST(CDiyButton, EveryPixelIsTheFaceOrTheParent) {
    GreenHost host;
    MakeHost(host);
    CDiyButton button;
    ASSERT_TRUE(button.Create(host, Rect::FromSize(10, 10, 80, 30), u"", 1));
    Application::ProcessEvents(20);
    Window::Pixels px = host.Grab();
    ButtonLook look = LookForState(ButtonState::Normal);
    // The face is the rounded rectangle (0, 0, 79, 29); the last column and row are the parent's.
    EXPECT_EQ(px.At(10 + 79, 10 + 15), GreenHost::kGreen) << "last column";
    EXPECT_EQ(px.At(10 + 40, 10 + 29), GreenHost::kGreen) << "last row";
    EXPECT_EQ(px.At(10 + 79, 10 + 29), GreenHost::kGreen) << "bottom-right corner";
    EXPECT_EQ(px.At(10, 10), GreenHost::kGreen) << "top-left corner, cut and keyed";
    // Column 78 is the last of the face, right beside the green column 79; together the two checks
    // pin the edge to the pixel.
    EXPECT_EQ(px.At(10 + 78, 10 + 15), look.border) << "the face's right border";
    EXPECT_EQ(px.At(10 + 40, 10 + 28), look.border) << "the face's bottom border";
    EXPECT_EQ(px.At(10 + 40, 10 + 4), look.upperBand);
}

} // namespace
} // namespace tidewell
