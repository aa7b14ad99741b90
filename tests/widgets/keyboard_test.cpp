/*
 * Checks keyboard use of a page with an edit field and two buttons: Alt with an access letter, Tab
 * between the controls, and Space or Enter on a focused button. Keys are sent to the host window,
 * not to a control, so their routing is tested too. The page collects the ids of pressed buttons,
 * and the tests compare that growing list to show both that a press happened and that none was
 * added.
 */
#include "application.h"
#include "diy_dialog.h"
#include "diy_edit.h"
#include "input_simulation.h"
#include "null_skin.h"

#include <gtest/gtest.h>
#include <vector>

namespace tidewell {
namespace {

// A page as the program's pages are made: a field, then a browse and a start button, on a shown window.
class Page : public CDiyWnd {
public:
    std::vector<unsigned> clicks;

protected:
    void OnControlClicked(unsigned id) override { clicks.push_back(id); }
};

// Host, page and field are declared from the outside in, so the field is destroyed first and the
// host last. The button pointers come from AddButton and are not deleted here.
struct KeyboardFixture : testing::Test {
    test::NullSkin skin;
    Window host;
    Page page;
    CQuilletEditBox field{skin};
    CDiyButton* browse = nullptr;
    CDiyButton* start = nullptr;

    void SetUp() override {
        WindowOptions options;
        options.rect = Rect::FromSize(100, 100, 400, 200);
        // A failed ASSERT in SetUp keeps the test body from running, so the button pointers are
        // never used while null.
        ASSERT_TRUE(host.Create(options));
        host.Show();
        host.Activate();
        ASSERT_TRUE(page.CreateSkinned(host, Rect{0, 0, 400, 200}, 0));
        ASSERT_TRUE(field.CreateEdit(Rect::FromSize(20, 20, 200, 22), page));
        browse = page.AddButton(Rect::FromSize(230, 20, 60, 22), u"浏览(B)", 10);
        start = page.AddButton(Rect::FromSize(20, 80, 160, 22), u"开始备份数据库", 20);
        field.SetEditText(u"shop");
        field.SetFocus();
        // Lets pending show and focus events finish before a test sends keys.
        Application::ProcessEvents(20);
    }
};

// The letter comes back in upper case, so (o) gives O. Exactly one letter or digit must stand
// between the parentheses, which may be anywhere in the text; 是, AB or no parentheses give 0.
TEST(AccessLetter, IsTheLetterOrDigitInParentheses) {
    EXPECT_EQ(AccessLetter(u"浏览(B)"), u'B');
    EXPECT_EQ(AccessLetter(u"打开(o)..."), u'O');
    EXPECT_EQ(AccessLetter(u"第(2)页"), u'2');
    EXPECT_EQ(AccessLetter(u"确定(是)"), 0);
    EXPECT_EQ(AccessLetter(u"开始备份数据库"), 0);
    EXPECT_EQ(AccessLetter(u"(AB)"), 0);
}

TEST_F(KeyboardFixture, AltAndTheAccessLetterPressTheButtonAndTypeNothing) {
    ASSERT_TRUE(field.HasFocus());
    SimulateKey(host, Key::Letter, KeyModifiers{.alt = true}, u'B');
    EXPECT_EQ(page.clicks, std::vector<unsigned>{10});
    EXPECT_EQ(field.GetEditText(), u"shop") << "the letter is not typed";
    SimulateKey(host, Key::Letter, KeyModifiers{.alt = true}, u'Q');
    EXPECT_EQ(page.clicks, std::vector<unsigned>{10}) << "no button has Q";
    EXPECT_EQ(field.GetEditText(), u"shop");
    // Puts the cursor behind "shop", so the typed letter is appended. Without Shift it arrives as
    // a small b.
    field.Field().SetCursorPosition(4);
    SimulateKey(host, Key::Letter, {}, u'B');
    EXPECT_EQ(field.GetEditText(), u"shopb") << "without Alt the letter is text";
    browse->Hide();
    SimulateKey(host, Key::Letter, KeyModifiers{.alt = true}, u'B');
    // The list still holds just the first press, because neither Alt+Q nor the hidden button added
    // one.
    EXPECT_EQ(page.clicks, std::vector<unsigned>{10}) << "a hidden button is not pressed";
}

TEST_F(KeyboardFixture, TabReachesTheButtonsWhichShowTheFocusAndPressOnSpaceOrEnter) {
    ButtonLook look = LookForState(ButtonState::Normal);
    EXPECT_EQ(browse->Grab().At(3, 3), look.upperBand) << "no mark without the focus";
    SimulateKey(host, Key::Tab);
    ASSERT_TRUE(browse->HasFocus());
    // The focus mark appears only once the button has repainted, so events are processed before
    // the grab.
    Application::ProcessEvents(20);
    Window::Pixels marked = browse->Grab();
    EXPECT_EQ(marked.At(3, 3), look.border) << "the dotted mark inside the border";
    // Border colour at 3 and 5 with the band between them proves a dotted line, not a solid one.
    EXPECT_EQ(marked.At(4, 3), look.upperBand);
    EXPECT_EQ(marked.At(5, 3), look.border);
    SimulateKey(host, Key::Space);
    EXPECT_EQ(page.clicks, std::vector<unsigned>{10});
    SimulateKey(host, Key::Tab);
    ASSERT_TRUE(start->HasFocus());
    Application::ProcessEvents(20);
    EXPECT_EQ(browse->Grab().At(3, 3), look.upperBand) << "the mark goes with the focus";
    SimulateKey(host, Key::Enter);
    EXPECT_EQ(page.clicks, (std::vector<unsigned>{10, 20}));
    SimulateKey(host, Key::Tab);
    EXPECT_TRUE(field.HasFocus()) << "round to the field again";
    SimulateKey(host, Key::Enter);
    EXPECT_EQ(page.clicks, (std::vector<unsigned>{10, 20})) << "Enter on a field does nothing";
}

} // namespace
} // namespace tidewell
