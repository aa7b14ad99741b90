/*
 * Opens real message boxes through ShowMessage, answers them with simulated mouse and keyboard
 * input, and checks the returned number, the buttons, the focus and the position. ShowMessage
 * returns only once its box is answered, so each test first hands WhenReady a condition and a
 * callback, and the callback runs while ShowMessage is waiting. The callback reads what it needs
 * from the active box, copies it into locals of the test and then gives an input that ends the
 * box. The checks on those locals follow after ShowMessage has returned.
 */
#include "fake_skin.h"
#include "input_simulation.h"
#include "message_box.h"
#include "null_skin.h"
#include "ui_driver.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::WhenReady;

// Shared by the boxes and the owner dialogs of all tests here, so no test should change it.
test::NullSkin noSkin;

enum class Answer { FirstButton, SecondButton, Enter, Escape, CloseRequest };

// Opens ShowMessage and answers the box through its window the way a person would.
int AnswerMessage(std::u16string_view text, int type, Answer answer) {
    // Tells a box that never became ready from one that gave the wrong result: the callback sets
    // it before it tries any answer.
    bool answered = false;
    // Must be set up before ShowMessage is called. The callback holds references to this
    // function's locals, which stay valid because it runs during that call.
    WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
              [&] {
                  CDiyMessageBox& box = *CDiyMessageBox::Active();
                  answered = true;
                  switch (answer) {
                  case Answer::FirstButton:
                  case Answer::SecondButton: {
                      size_t index = answer == Answer::FirstButton ? 0 : 1;
                      // A notice has one button, so asking it for the second fails here instead of
                      // indexing past the end. The assertion leaves only the callback, not
                      // AnswerMessage.
                      ASSERT_GT(box.Buttons().size(), index);
                      SimulateMouseClick(*box.Buttons()[index], Point{10, 10});
                      break;
                  }
                  case Answer::Enter:
                      SimulateKey(box, Key::Enter);
                      break;
                  case Answer::Escape:
                      SimulateKey(box, Key::Escape);
                      break;
                  case Answer::CloseRequest:
                      SimulateCloseRequest(box);
                      break;
                  }
              });
    int result = ShowMessage(noSkin, text, type);
    EXPECT_TRUE(answered);
    return result;
}

// Types and results are written as plain numbers, so renumbering a constant makes a row fail.
// Escape on a notice gives 1, the same as confirming it, while Escape on a question gives 7, the
// same as its second button. Enter depends on the default button: 6 for type 1 but 7 for type 3. A
// type outside 0 to 3, here 9, still opens a box with a button, but the result is 0.
TEST(ShowMessage, ResultsForEveryAnswer) {
    struct Case {
        const char* name;
        int type;
        Answer answer;
        int expected;
    } const cases[] = {
        {"notice confirmed", 2, Answer::FirstButton, 1},
        {"notice escaped", 2, Answer::Escape, 1},
        {"type 0 is a notice", 0, Answer::FirstButton, 1},
        {"question yes", 1, Answer::FirstButton, 6},
        {"question no", 1, Answer::SecondButton, 7},
        {"question escaped", 1, Answer::Escape, 7},
        {"question closed", 1, Answer::CloseRequest, 7},
        {"question confirmed with Enter", 1, Answer::Enter, 6},
        {"risky question yes", 3, Answer::FirstButton, 6},
        {"risky question: Enter presses its default 取消(否)", 3, Answer::Enter, 7},
        {"risky question escaped", 3, Answer::Escape, 7},
        {"unknown type", 9, Answer::FirstButton, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerMessage(u"要继续吗?", c.type, c.answer), c.expected) << c.name;
}

// The box is reachable through Active() only while it is up, so its texts and sizes are copied in
// the callback and compared after the call.
TEST(ShowMessage, ButtonsAndSizeFollowTheText) {
    int buttons = 0;
    std::u16string firstText, secondText;
    Size client;
    WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
              [&] {
                  CDiyMessageBox& box = *CDiyMessageBox::Active();
                  buttons = static_cast<int>(box.Buttons().size());
                  firstText = box.Buttons()[0]->Text();
                  secondText = box.Buttons()[1]->Text();
                  client = box.ClientSize();
                  CDiySkinDraw::BorderSizes borders = box.Painter().GetBorderSizes();
                  // The window is the laid-out client size plus the frame's band sizes.
                  EXPECT_EQ(box.WindowSize().width, 320 + borders.left + borders.right);
                  // The buttons sit in the band at the bottom, centred as a pair.
                  Rect first = box.Buttons()[0]->WindowRect();
                  // The band is 36 high and a button 24, which leaves 6 above and 6 below. For a
                  // client height of 169 the button's top is 169 - 36 + 6 = 139.
                  EXPECT_EQ(first.top, client.height - 36 + 6);
                  EXPECT_EQ(first.Width(), 80);
                  // Any answer would do here; without one ShowMessage would not return.
                  SimulateKey(box, Key::Escape);
              });
    ShowMessage(noSkin, u"目标数据库已经存在, 是否覆盖?", kMessageQuestion);
    EXPECT_EQ(buttons, 2);
    EXPECT_EQ(firstText, u"确定(是)");
    EXPECT_EQ(secondText, u"取消(否)");
}

// The focus mark is read from one pixel, 3,3 of the first button: the border colour while it has
// the focus, the upper band's colour once Tab has moved it on. Both are looked up for the Normal
// state, so only the focus differs between the two grabs.
TEST(ShowMessage, TheQuestionShowsWhichButtonHasTheFocusAndTabMovesIt) {
    bool firstFocused = false, secondFocused = false;
    Colour markBefore, markAfter;
    WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
              [&] {
                  CDiyMessageBox& box = *CDiyMessageBox::Active();
                  // Lets pending events run before the focus and the pixel are read; the same is
                  // done after Tab, before the second grab.
                  Application::ProcessEvents(20);
                  firstFocused = box.Buttons()[0]->HasFocus();
                  markBefore = box.Buttons()[0]->Grab().At(3, 3);
                  SimulateKey(box, Key::Tab);
                  secondFocused = box.Buttons()[1]->HasFocus();
                  Application::ProcessEvents(20);
                  markAfter = box.Buttons()[0]->Grab().At(3, 3);
                  // Pressed with the focus on the second button. An Enter still tied to the first
                  // button would give the yes answer and fail the last check.
                  SimulateKey(box, Key::Enter);
              });
    int answer = ShowMessage(noSkin, u"目标数据库已经存在, 是否覆盖?", kMessageQuestion);
    EXPECT_TRUE(firstFocused) << "确定(是) has the focus first";
    EXPECT_TRUE(secondFocused);
    EXPECT_EQ(markBefore, LookForState(ButtonState::Normal).border) << "its focus mark";
    EXPECT_EQ(markAfter, LookForState(ButtonState::Normal).upperBand);
    EXPECT_EQ(answer, kAnswerNo) << "Enter pressed the focused 取消(否)";
}

TEST(ShowMessage, ARiskyQuestionGivesItsNoButtonTheFocus) {
    bool secondFocused = false;
    WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
              [&] {
                  CDiyMessageBox& box = *CDiyMessageBox::Active();
                  Application::ProcessEvents(20);
                  secondFocused = box.Buttons()[1]->HasFocus();
                  // Space rather than Escape, because Escape answers no wherever the focus is and
                  // would prove nothing about it.
                  SimulateKey(box, Key::Space);
              });
    EXPECT_EQ(ShowMessage(noSkin, u"文件可能不完整或已损坏, 是否继续?", kMessageQuestionDefaultNo),
              kAnswerNo);
    EXPECT_TRUE(secondFocused);
}

// Two rounds with one owner: the first creates it, the second moves it. A box that remembered its
// earlier place would match the first origin but not the second.
TEST(ShowMessage, OpensAtItsOwnerAndEachLineIsOneCellHigh) {
    test::ShownDialog owner(noSkin);
    std::vector<Point> corners, origins;
    int height = 0;
    int cell = 0;
    for (Point at : {Point{100, 80}, Point{260, 190}}) {
        if (owner.IsCreated())
            owner.Move(Rect::FromSize(at.x, at.y, 480, 340));
        else
            owner.ShowAt(Rect::FromSize(at.x, at.y, 480, 340));
        Application::ProcessEvents(20);
        // The client origin, not the window's corner, because the box opens inside the owner's
        // frame.
        origins.push_back(owner.ClientToScreen(Point{0, 0}));
        WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
                  [&] {
                      CDiyMessageBox& box = *CDiyMessageBox::Active();
                      corners.push_back(Point{box.WindowRect().left, box.WindowRect().top});
                      CDiySkinDraw::BorderSizes borders = box.Painter().GetBorderSizes();
                      // Taking off the frame's bands leaves the client height. With a cell of 13
                      // that is 60 + 13 + 60 + 36 = 169. Later rounds overwrite the value, so the
                      // check sees the last box.
                      height = box.WindowSize().height - borders.top - borders.bottom;
                      cell = CellHeight(box.DialogFont());
                      SimulateKey(box, Key::Escape);
                  });
        ShowMessage(noSkin, u"数据备份已经完成!", kMessageNotice, &owner);
    }
    EXPECT_EQ(corners, origins) << "at the owner's client corner, following the owner when it moved";
    // One line: 60 above, the line's text extent (one cell), 60 below and the 36-pixel button band, plus
    // the frame.
    EXPECT_EQ(height, 60 + cell + 60 + 36);
}

// An owner against the screen's right or bottom edge: the box, grown to a long line, keeps its corner as far
// as the work area allows and lies wholly inside it.
TEST(ShowMessage, AnOwnerAtTheScreensEdgeKeepsTheBoxOnTheScreen) {
    Rect work = ScreenWorkArea();
    ASSERT_FALSE(work.IsEmpty());
    test::ShownDialog owner(noSkin);
    struct Case {
        const char* name;
        Point at;
    };
    // Both places leave less room than the box needs. At the right edge 200 pixels remain for a
    // box over 400 wide, so it has to move left. In the corner 60 rows remain, fewer than the 156
    // that the margins and button band take without any text, so it has to move up as well.
    const Case cases[] = {
        {"right edge", Point{work.right - 200, work.top + 40}},
        {"bottom right corner", Point{work.right - 120, work.bottom - 60}},
    };
    for (const Case& c : cases) {
        if (owner.IsCreated())
            owner.Move(Rect::FromSize(c.at.x, c.at.y, 480, 340));
        else
            owner.ShowAt(Rect::FromSize(c.at.x, c.at.y, 480, 340));
        Application::ProcessEvents(20);
        Point corner = owner.ClientToScreen(Point{0, 0});
        Rect box;
        WhenReady([] { return CDiyMessageBox::Active() != nullptr && CDiyMessageBox::Active()->IsVisible(); },
                  [&] {
                      box = CDiyMessageBox::Active()->WindowRect();
                      SimulateKey(*CDiyMessageBox::Active(), Key::Escape);
                  });
        ShowMessage(noSkin, u"备份文件所在的文件夹不存在或者没有写入权限, 请重新选择一个可以写入的文件夹!",
                    kMessageNotice, &owner);
        // A precondition for the rest: a narrower box might fit beside the edge and never need
        // moving.
        EXPECT_GT(box.Width(), 400) << c.name << ": the long line widened the box";
        // Cutting the box to the work area leaves it unchanged only if it lies wholly inside.
        EXPECT_EQ(box.Intersected(work), box)
            << c.name << ": box " << box.left << "," << box.top << " to " << box.right << "," << box.bottom;
        EXPECT_EQ(box.right, work.right) << c.name << ": moved only as far as needed";
        // A box that ends above the work area's bottom had no reason to move up, so its top must
        // still be the owner's. One that touches the bottom may have been pushed up, and its top
        // is not checked.
        if (box.bottom < work.bottom) {
            EXPECT_EQ(box.top, corner.y) << c.name << ": still at the owner's client top";
        }
    }
}

} // namespace
} // namespace tidewell
