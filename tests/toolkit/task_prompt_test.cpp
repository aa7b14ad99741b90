/*
 * Runs task prompts whose routines work on a second thread, and checks when a prompt may close,
 * what it shows and where it opens. Run blocks the test's thread, so as with a message box a
 * WhenReady callback is set up first and acts on the active prompt while Run waits. Atomic flags
 * in a shared record keep the two threads in step: the routine waits for a flag that the test
 * sets, which fixes the order of events. Because a routine works with that record, the record has
 * to outlive it.
 */
#include "fake_skin.h"
#include "input_simulation.h"
#include "null_skin.h"
#include "task_prompt.h"
#include "ui_driver.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace tidewell {
namespace {

using test::WhenReady;

test::NullSkin noSkin;

// Shared between the test and its routine. Only the flags are atomic; the routine writes the other
// two fields before it starts waiting, and the test reads them after Run has returned.
struct Record {
    std::atomic<bool> escapeTried{false};
    std::atomic<bool> finished{false};
    std::thread::id workerThread;
    CTaskPromptWnd* prompt = nullptr;
};

// The routine keeps a reference to the record, so the record is declared before the prompt in each
// test and is destroyed after it.
TaskRoutine WaitForEscapeThenClose(Record& record) {
    return [&record](CTaskPromptWnd& prompt) {
        record.prompt = &prompt;
        record.workerThread = std::this_thread::get_id();
        while (!record.escapeTried)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        prompt.SetLine(u"正在检测数据库连接...");
        // Comes before RequestClose, since a prompt ignores attempts to close it until it is
        // marked.
        prompt.MarkClosable();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        prompt.RequestClose();
        // Set after the close was requested, so the first test reads it only when the prompt's
        // scope has ended.
        record.finished = true;
    };
}

TEST(TaskPrompt, IgnoresEscapeAndCloseUntilTheRoutineMarksItClosable) {
    Record record;
    bool stillOpenAfterEscape = false;
    std::u16string lineBefore;
    WhenReady([] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
              [&] {
                  CTaskPromptWnd& prompt = *CTaskPromptWnd::Active();
                  lineBefore = prompt.DisplayedLine();
                  SimulateKey(prompt, Key::Escape);
                  SimulateCloseRequest(prompt);
                  stillOpenAfterEscape = CTaskPromptWnd::Active() == &prompt && prompt.IsVisible();
                  // Set last: until then the routine is still waiting and cannot have marked the
                  // prompt closable, so Escape and the close request both meet a prompt that must
                  // stay open. The line read above is the initial text for the same reason.
                  record.escapeTried = true;
              });
    std::u16string lineAfter;
    {
        CTaskPromptWnd prompt(noSkin);
        prompt.Run(u"检测数据库连接", WaitForEscapeThenClose(record));
        lineAfter = prompt.Line();
        EXPECT_EQ(record.prompt, &prompt);
    }
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_TRUE(record.finished);
    EXPECT_NE(record.workerThread, std::this_thread::get_id());
    EXPECT_EQ(lineBefore, u"初始化处理中, 请稍候......");
    EXPECT_EQ(lineAfter, u"正在检测数据库连接...");
}

// A routine that waits for the test's word and never touches its prompt: the user leaves before it is done.
// It holds its record only through the prompt's keep-alive, as a leavable prompt's routine must.
struct HeldRecord {
    std::atomic<bool> mayEnd{false};
    std::atomic<bool> ended{false};
};

TaskRoutine WaitForTheWord(HeldRecord* record) {
    // Captures a plain pointer, so the routine adds no owner to the record, and leaves its prompt
    // argument unnamed because the prompt may be gone while it runs.
    return [record](CTaskPromptWnd&) {
        while (!record->mayEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        record->ended = true;
    };
}

// Runs a leavable prompt over the record's routine and leaves it with Escape as soon as it shows.
bool LeaveWithEscape(const std::shared_ptr<HeldRecord>& record) {
    WhenReady([] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
              [] { SimulateKey(*CTaskPromptWnd::Active(), Key::Escape); });
    CTaskPromptWnd prompt(noSkin);
    // The record is handed over before Run starts the routine. When this function returns, the
    // prompt is destroyed while the routine may still be waiting.
    prompt.AllowLeaving(record);
    prompt.Run(u"检测数据库连接", WaitForTheWord(record.get()));
    return prompt.WasLeft();
}

TEST(TaskPrompt, ALeavablePromptEndsOnEscapeWhileItsRoutineRunsOnWithWhatItNeeds) {
    auto first = std::make_shared<HeldRecord>();
    // Watches the record without owning it, so it shows when the last owner lets go.
    std::weak_ptr<HeldRecord> firstAlive = first;
    EXPECT_TRUE(LeaveWithEscape(first));
    EXPECT_FALSE(first->ended) << "the prompt waited for its routine";
    // Taken before the test gives up its share. From then on only the keep-alive holds the record,
    // and it still does after the routine has ended, which is why polling through this pointer
    // works.
    HeldRecord* running = first.get();
    first->mayEnd = true;
    first.reset();
    EXPECT_FALSE(firstAlive.expired()) << "the routine lost its record while it may still run";
    // Up to 1000 waits of 2 milliseconds, so about two seconds before the test gives up.
    for (int i = 0; i < 1000 && !running->ended; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(running->ended);

    // The next prompt that is left collects the routines that have ended since.
    auto second = std::make_shared<HeldRecord>();
    EXPECT_TRUE(LeaveWithEscape(second));
    EXPECT_TRUE(firstAlive.expired()) << "an ended routine's record is let go";
    // Lets the second routine leave its waiting loop after the test has what it needs.
    second->mayEnd = true;
}

TEST(TaskPrompt, WithoutARoutineShowsNothingAndReturnsAtOnce) {
    bool sawPrompt = false;
    // The condition does not ask for visibility, so even a prompt that was created but never shown
    // would be noticed.
    WhenReady([] { return CTaskPromptWnd::Active() != nullptr; }, [&] { sawPrompt = true; }, 50);
    CTaskPromptWnd prompt(noSkin);
    prompt.Run(u"x", nullptr);
    EXPECT_FALSE(prompt.IsCreated());
    Application::ProcessEvents(100);
    EXPECT_FALSE(sawPrompt);
}

TEST(TaskPrompt, LongStatusLineIsShortenedToTheBand) {
    Record record;
    std::u16string shown;
    int bandWidth = 0;
    WhenReady([] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
              [&] {
                  CTaskPromptWnd& prompt = *CTaskPromptWnd::Active();
                  prompt.SetLine(std::u16string(200, u'长'));
                  // Copied before the routine is released, because it then sets a line of its own.
                  shown = prompt.DisplayedLine();
                  bandWidth = prompt.StatusBand().Width();
                  record.escapeTried = true;
              });
    CTaskPromptWnd prompt(noSkin);
    prompt.Run(u"t", WaitForEscapeThenClose(record));
    ASSERT_GT(shown.size(), 3u);
    EXPECT_TRUE(shown.ends_with(u"..."));
    EXPECT_LT(shown.size(), 200u);
    // The dots are cut off before measuring. The remaining text fits the band and one more
    // character would not, so the line was shortened no further than necessary.
    EXPECT_LE(MeasureText(prompt.DialogFont(), shown.substr(0, shown.size() - 3), 1).width, bandWidth);
    EXPECT_GT(MeasureText(prompt.DialogFont(), shown.substr(0, shown.size() - 3) + u"长", 1).width,
              bandWidth);
}

TEST(TaskPrompt, OpensAtItsOwner) {
    test::ShownDialog owner(noSkin);
    owner.ShowAt(Rect::FromSize(150, 120, 480, 340));
    Application::ProcessEvents(20);
    Record record;
    Rect shown;
    WhenReady([] { return CTaskPromptWnd::Active() != nullptr && CTaskPromptWnd::Active()->IsVisible(); },
              [&] {
                  shown = CTaskPromptWnd::Active()->WindowRect();
                  record.escapeTried = true;
              });
    CTaskPromptWnd prompt(noSkin);
    prompt.Run(u"检测数据库连接", WaitForEscapeThenClose(record), &owner);
    Point origin = owner.ClientToScreen(Point{0, 0});
    // The prompt's whole window is 300 × 120, with its corner at the owner's client origin rather
    // than at the owner's frame.
    EXPECT_EQ(shown, Rect::FromSize(origin.x, origin.y, 300, 120));
}

} // namespace
} // namespace tidewell
