#pragma once

#include "diy_dialog.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tidewell {

class CTaskPromptWnd;

// The routine a wait prompt runs on a thread of its own; it is handed the prompt, which it may change from
// there (SetLine, MarkClosable, RequestClose).
using TaskRoutine = std::function<void(CTaskPromptWnd& prompt)>;

// The modal wait prompt: runs a routine on a thread of its own behind one status line, and closes only
// when the routine has marked it closable and asked it to close.
class CTaskPromptWnd : public CDiyDialog {
public:
    static constexpr char16_t kInitialLine[] = u"初始化处理中, 请稍候...";

    explicit CTaskPromptWnd(SkinService& skin);
    ~CTaskPromptWnd() override; // waits for the routine's thread

    // Returns at once, showing nothing, without a routine; otherwise returns when the prompt has closed.
    // The prompt opens at its owner (the window the owner lies in), or in the middle of the screen.
    void Run(std::u16string_view title, TaskRoutine routine, Window* owner = nullptr);

    // Before Run: Escape and the close button end the prompt also before the routine is done, so that the
    // user need not wait for it. The routine then runs on unseen to its end, keeping keepAlive (which must
    // own the argument) until then; it must not touch the prompt once Run has returned.
    void AllowLeaving(std::shared_ptr<void> keepAlive) { keepAlive_ = std::move(keepAlive); }
    // True when the user ended the prompt before the routine was done.
    bool WasLeft() const { return left_; }

    // From the routine's thread (or any): replaces the status line and repaints it.
    void SetLine(std::u16string_view text);
    std::u16string Line() const;
    // From the routine's thread: after this the close request ends the prompt.
    void MarkClosable() { mayClose_ = true; }
    // From the routine's thread: the close request (ignored until the prompt is closable).
    void RequestClose() { PostClose(); }

    // The status band in client coordinates, and the text as it is drawn there (shortened, "..." appended).
    Rect StatusBand() const;
    std::u16string DisplayedLine() const;

    // The innermost prompt that is open now, for tests and automation.
    static CTaskPromptWnd* Active();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnPaint(Canvas& canvas, const Rect& dirty) override;

private:
    std::u16string FitLine(const std::u16string& line) const;

    TaskRoutine routine_;
    std::u16string title_;
    mutable std::mutex lineMutex_;
    std::u16string line_ = kInitialLine;
    std::atomic<bool> mayClose_{false};
    std::shared_ptr<void> keepAlive_;
    bool left_ = false;
    std::shared_ptr<std::atomic<bool>> workerDone_ = std::make_shared<std::atomic<bool>>(false);
    std::thread worker_;
    CTaskPromptWnd* outer_ = nullptr;
};

} // namespace tidewell
