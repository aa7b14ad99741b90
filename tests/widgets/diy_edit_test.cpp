/*
 * Tries the edit box in a real window: focus and selection, clipboard keys, context menu, password
 * mode, hover and text size. EditFixture builds a host window with two boxes for each test and
 * gives the first one the focus. Keys are mostly sent to the host, which passes them to the
 * focused box, while mouse points are in the host's coordinates. Host and RecordingEdit count the
 * calls that reach them, so a test can tell which of the two handled an input.
 */
#include "application.h"
#include "diy_edit.h"
#include "input_simulation.h"
#include "line_edit.h"
#include "ui_driver.h"
#include "widget_fixtures.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::MenuSkin;

// Counts the calls and then lets the base class act, so an Enter that got past the edit would
// still end a modal run.
class Host : public Window {
public:
    int oks = 0;

protected:
    void OnOK() override {
        ++oks;
        Window::OnOK();
    }
};

// Notes what the box reports through its overridable hooks. Hovers keeps the order, true for
// entering and false for leaving.
class RecordingEdit : public CQuilletEditBox {
public:
    using CQuilletEditBox::CQuilletEditBox;
    int enters = 0;
    std::vector<bool> hovers;
    int changes = 0;

protected:
    void OnEnterKey() override { ++enters; }
    void OnHoverChanged(bool entered) override { hovers.push_back(entered); }
    void OnTextChanged() override { ++changes; }
};

// A shown window with two fields, the first one focused.
struct EditFixture : testing::Test {
    // Skin and host are declared before the boxes, because members are destroyed in reverse order
    // and both have to outlive the boxes.
    std::shared_ptr<MenuSkin> skin = std::make_shared<MenuSkin>();
    Host host;
    RecordingEdit first{*skin};
    RecordingEdit second{*skin};

    // The window is shown and active before a box asks for the focus. The events processed at the
    // end let all this settle before the test begins.
    void SetUp() override {
        WindowOptions options;
        options.rect = Rect::FromSize(100, 100, 400, 200);
        ASSERT_TRUE(host.Create(options));
        host.Show();
        host.Activate();
        ASSERT_TRUE(first.CreateEdit(Rect::FromSize(20, 20, 250, 24), host));
        ASSERT_TRUE(second.CreateEdit(Rect::FromSize(20, 60, 250, 24), host));
        first.SetEditText(u"Localhost");
        second.SetEditText(u"root user");
        first.SetFocus();
        Application::ProcessEvents(20);
    }
    // Callers open the menu with a right click first, and the id has to be one the menu holds.
    bool Enabled(CDiyEdit& edit, std::u16string_view id) { return edit.ContextMenu()->ItemById(id)->enabled; }
};

TEST_F(EditFixture, TabbingIntoAFieldSelectsAllOfIt) {
    ASSERT_TRUE(first.HasFocus());
    EXPECT_EQ(first.Field().SelectedText(), u"Localhost") << "focused: all selected";
    SimulateKey(host, Key::Tab);
    ASSERT_TRUE(second.HasFocus());
    EXPECT_EQ(second.Field().SelectedText(), u"root user");
    EXPECT_FALSE(first.Field().HasSelectedText()) << "losing the focus otherwise collapses the selection";
    EXPECT_EQ(first.Field().CursorPosition(), 0);
}

TEST_F(EditFixture, ADoubleClickSelectsTheWholeField) {
    second.SetFocus();
    // The second box starts at 20, 60, so this point is 8 across and 12 down inside it. Selecting
    // by words would give only "root".
    SimulateDoubleClick(host, Point{20 + 8, 60 + 12}); // on "root"
    EXPECT_EQ(second.Field().SelectedText(), u"root user");
}

TEST_F(EditFixture, EnterNeitherEndsTheDialogNorInsertsAnything) {
    int result = -1;
    // DoModal below blocks until the run ends, so the steps inside it are queued first.
    test::WhenReady([&] { return host.IsModalRunning(); },
                    [&] {
                        first.SetFocus();
                        SimulateKey(host, Key::Enter);
                        EXPECT_TRUE(host.IsModalRunning());
                        EXPECT_EQ(first.GetEditText(), u"Localhost");
                        // A result of 7 can come only from here, so it tells this ending from one
                        // caused by Enter.
                        host.EndModal(7);
                    });
    // Without the edit the Enter would reach the window's OnOK and end the run with 1.
    result = host.DoModal(WindowOptions{});
    EXPECT_EQ(result, 7);
    EXPECT_EQ(host.oks, 0);
    EXPECT_EQ(first.enters, 1);
}

TEST_F(EditFixture, ControlKeysCopyCutAndPaste) {
    SetClipboard(u"");
    // The first five characters of "Localhost" are copied and then cut, which leaves "host".
    // Pasting at position 4, its end, gives "hostLocal".
    first.Field().SetSelection(0, 5);
    SimulateKey(host, Key::Letter, {false, true, false}, u'C');
    EXPECT_EQ(ClipboardText(), u"Local");
    SimulateKey(host, Key::Letter, {false, true, false}, u'X');
    EXPECT_EQ(first.GetEditText(), u"host");
    first.Field().SetCursorPosition(4);
    SimulateKey(host, Key::Letter, {false, true, false}, u'V');
    EXPECT_EQ(first.GetEditText(), u"hostLocal");
    EXPECT_GT(first.changes, 0);
}

TEST_F(EditFixture, PastedFormattedTextTakesTheFieldsOwnLook) {
    // The clipboard offers the same text twice, plain and as large red Courier, so a box that took
    // the formatted form would show it.
    SetClipboard(u"db01", "<span style=\"color:#ff0000;font-family:Courier;font-size:30pt\">db01</span>");
    first.Field().SelectAll();
    first.OnMenuCommand(CDiyEdit::kPaste);
    EXPECT_EQ(first.GetEditText(), u"db01");
    EXPECT_EQ(first.Field().TextColour(), (Colour{73, 87, 83}));
    // Every coloured pixel of the field is the text colour's shade or the border: no red arrived.
    Window::Pixels pixels = first.Field().Grab();
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            // The border is 154 in red but 170 in green, so it passes. Red letters would have 255
            // in red and 0 in green.
            Colour c = pixels.At(x, y);
            ASSERT_FALSE(c.red > 150 && c.green < 100) << x << "," << y;
        }
}

TEST_F(EditFixture, TheContextMenuEnablesItsItemsByTheSelection) {
    SetClipboard(u"");
    // This leaves a cursor without a selection, and the clipboard is empty, so no item has
    // anything to work on.
    first.Field().SetCursorPosition(3);
    SimulateMouseClick(host, Point{20 + 100, 20 + 12}, MouseButton::Right);
    CDiyMenu* menu = first.ContextMenu();
    ASSERT_TRUE(menu && menu->IsShown());
    EXPECT_FALSE(Enabled(first, u"1200"));
    EXPECT_FALSE(Enabled(first, u"1201"));
    EXPECT_FALSE(Enabled(first, u"1203"));
    EXPECT_FALSE(Enabled(first, u"1202")) << "nothing to paste";
    // The click at 120, 32 in the host is 100, 12 in the box, and the menu opens with its left
    // edge there.
    EXPECT_EQ(menu->ScreenRect().left, first.Field().ClientToScreen(Point{100, 12}).x);
    menu->CloseMenu(MenuClose::Dismissed);

    SetClipboard(u"x");
    first.Field().SetSelection(0, 4);
    SimulateMouseClick(host, Point{20 + 100, 20 + 12}, MouseButton::Right);
    EXPECT_TRUE(Enabled(first, u"1200"));
    EXPECT_TRUE(Enabled(first, u"1201"));
    EXPECT_TRUE(Enabled(first, u"1203"));
    EXPECT_TRUE(Enabled(first, u"1202"));
}

TEST_F(EditFixture, LosingTheFocusToTheMenuKeepsTheSelection) {
    first.Field().SetSelection(0, 5);
    SimulateMouseClick(host, Point{20 + 100, 20 + 12}, MouseButton::Right);
    CDiyMenu* menu = first.ContextMenu();
    ASSERT_TRUE(menu->IsShown());
    EXPECT_TRUE(first.IsMenuOpen());
    EXPECT_EQ(first.Field().SelectedText(), u"Local");
    // Copy from the menu: the focus comes back without selecting everything.
    SimulateKey(*menu, Key::Letter, {}, u'C');
    EXPECT_FALSE(menu->IsShown());
    EXPECT_EQ(ClipboardText(), u"Local");
    EXPECT_TRUE(first.HasFocus());
    EXPECT_EQ(first.Field().SelectedText(), u"Local");
    EXPECT_FALSE(first.IsMenuOpen());
    EXPECT_FALSE(first.MenuAction());
}

TEST_F(EditFixture, DeleteAndCutFromTheMenu) {
    first.Field().SetSelection(0, 5);
    SimulateMouseClick(host, Point{20 + 100, 20 + 12}, MouseButton::Right);
    SimulateKey(*first.ContextMenu(), Key::Letter, {}, u'D');
    EXPECT_EQ(first.GetEditText(), u"host");
    // The delete left "host"; cutting its first two characters leaves "st" and puts "ho" on the
    // clipboard.
    first.Field().SetSelection(0, 2);
    SimulateMouseClick(host, Point{20 + 100, 20 + 12}, MouseButton::Right);
    SimulateKey(*first.ContextMenu(), Key::Letter, {}, u'T');
    EXPECT_EQ(first.GetEditText(), u"st");
    EXPECT_EQ(ClipboardText(), u"ho");
}

TEST_F(EditFixture, APasswordBoxMasksItsTextAndGivesNothingOut) {
    second.SetPasswordMode(true);
    second.SetEditText(u"secret");
    second.SetFocus();
    // A known text on the clipboard shows whether the copy key changed anything.
    SetClipboard(u"before");
    SimulateKey(host, Key::Letter, {false, true, false}, u'C');
    EXPECT_EQ(ClipboardText(), u"before");
    SimulateMouseClick(host, Point{20 + 100, 60 + 12}, MouseButton::Right);
    EXPECT_FALSE(Enabled(second, u"1200"));
    EXPECT_FALSE(Enabled(second, u"1201"));
    EXPECT_TRUE(Enabled(second, u"1203"));
    second.ContextMenu()->CloseMenu(MenuClose::Dismissed);
    EXPECT_EQ(second.GetEditText(), u"secret");
    // The same text shown plainly draws other pixels than the mask.
    Window::Pixels masked = second.Field().Grab();
    second.SetPasswordMode(false);
    Window::Pixels plain = second.Field().Grab();
    EXPECT_NE(masked.bgra, plain.bgra);
}

TEST_F(EditFixture, TheBorderDarkensUnderTheMouseAndTheMarginsShowAnArrow) {
    EXPECT_EQ(first.TextColour(), (Colour{73, 87, 83}));
    Window::Pixels normal = first.Field().Grab();
    EXPECT_EQ(normal.At(0, 0), (Colour{154, 170, 165}));
    EXPECT_EQ(normal.At(normal.width - 1, normal.height - 1), (Colour{154, 170, 165}));
    // The box begins at x 20 and is 250 wide: 1 pixel in lies on the left margin, 10 over the text
    // and 248 on the right margin.
    SimulateMouseMove(host, Point{20 + 1, 20 + 10});
    EXPECT_TRUE(first.IsHover());
    EXPECT_EQ(first.Field().CurrentCursorShape(), CursorShape::Arrow) << "on the left margin";
    Window::Pixels hover = first.Field().Grab();
    EXPECT_EQ(hover.At(0, 0), (Colour{103, 123, 117}));
    EXPECT_EQ(hover.At(hover.width - 1, 5), (Colour{103, 123, 117}));
    SimulateMouseMove(host, Point{20 + 10, 20 + 10});
    EXPECT_EQ(first.Field().CurrentCursorShape(), CursorShape::IBeam);
    SimulateMouseMove(host, Point{20 + 248, 20 + 10});
    EXPECT_EQ(first.Field().CurrentCursorShape(), CursorShape::Arrow) << "on the right margin";
    SimulateMouseMove(host, Point{350, 150});
    EXPECT_FALSE(first.IsHover());
    // Three moves inside the box give a single true, so hovering is reported on crossing the edge
    // and not for every move.
    EXPECT_EQ(first.hovers, (std::vector<bool>{true, false}));
}

TEST_F(EditFixture, SmallTextAndTheNormalSize) {
    EXPECT_EQ(first.TextTwips(), 218);
    // An inch has 1440 twips: 218 * 96 / 1440 is about 14.5 and gives 15 pixels, and 190 comes to
    // about 12.7 and gives 13.
    EXPECT_EQ(first.Field().FontPixelSize(), 15) << "218 twips at 96 pixels to the inch";
    first.UseSmallText();
    EXPECT_EQ(first.TextTwips(), 190);
    EXPECT_EQ(first.Field().FontPixelSize(), 13) << "190 twips at 96 pixels to the inch";
    EXPECT_EQ(first.GetEditText(), u"Localhost");
}

} // namespace
} // namespace tidewell
