/*
 * Stands in for the user interface, so that a job controller can run without windows.
 * RecordingHost stores what the jobs show, answers their questions from a queue and only notes
 * whether the timer is armed; RunToEnd supplies the ticks until the timer is disarmed. A wait
 * prompt runs its routine on a second thread while the caller blocks until the routine posts the
 * close.
 */
#include "test_host.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tidewell::test {

namespace {

class ThreadPrompt : public WaitPrompt {
public:
    void SetLine(std::u16string_view text) override {
        std::lock_guard lock(mutex_);
        line = std::u16string(text);
    }
    void MarkClosable() override {
        std::lock_guard lock(mutex_);
        closable = true;
    }
    void PostClose() override {
        std::lock_guard lock(mutex_);
        // Kept apart from closable, so that a MarkClosable after the first close cannot hide that
        // it came too late.
        closableAtClose = closable;
        closed_ = true;
        changed_.notify_all();
    }
    void WaitUntilClosed() {
        std::unique_lock lock(mutex_);
        // The condition covers a close posted before the wait began as well as spurious wake-ups.
        changed_.wait(lock, [this] { return closed_; });
    }

    std::u16string line = u"初始化处理中, 请稍候...";
    bool closable = false;
    bool closableAtClose = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
};

} // namespace

int RecordingHost::ShowMessage(std::u16string_view text, int type) {
    messages.push_back(Message{std::u16string(text), type});
    // Plain messages use up no answer, so the queue lists replies to questions only.
    if (!IsQuestion(type))
        return 1;
    if (answers.empty())
        return kAnswerNo;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingHost::RunWaitPrompt(std::u16string_view title, const WaitRoutine& routine) {
    ++promptRuns;
    promptTitle = std::u16string(title);
    ThreadPrompt prompt;
    std::thread worker([&] { routine(prompt); });
    prompt.WaitUntilClosed();
    // The routine may still run after posting the close, and it uses the prompt on this stack.
    // Once joined, the prompt's fields can be read without the lock.
    worker.join();
    promptLine = prompt.line;
    closableBeforeClose = prompt.closableAtClose;
}

void RecordingHost::SetTimer(int id, int periodMs) {
    EXPECT_EQ(id, kJobTimerId);
    EXPECT_EQ(periodMs, kJobTimerPeriodMs);
    EXPECT_FALSE(timerArmed) << "timer armed twice";
    timerArmed = true;
}

void RecordingHost::KillTimer(int id) {
    EXPECT_EQ(id, kJobTimerId);
    timerArmed = false;
}

void RecordingHost::JobFinished(JobKind kind, bool succeeded, std::u16string_view message) {
    // Busy and Phase are read during the call, to show the controller's state at the moment it
    // reports the end; -1 means that no controller was set.
    finished.push_back(
        Finished{kind, succeeded, std::u16string(message),
                 controller ? static_cast<int>(controller->Busy().value_or(JobKind::None)) : -1,
                 controller ? controller->Phase() : JobPhase::Idle});
}

void RunToEnd(JobController& controller, RecordingHost& host, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (host.timerArmed) {
        // Checked between ticks only: an OnTimer call that blocks is not cut short.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the job did not end";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        controller.OnTimer(kJobTimerId);
    }
}

} // namespace tidewell::test
