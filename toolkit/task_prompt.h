#pragma once

#include "diy_dialog.h"

#include <atomic>
#include <functional>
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
    static constexpr char16_t kInitialLine[] = u"初始化处理中, 请稍侯...";

    explicit CTaskPromptWnd(SkinService& skin);
    ~CTaskPromptWnd() override; // waits for the routine's thread

    // Returns at once, showing nothing, without a routine; otherwise returns when the prompt has closed.
    // The prompt opens at its owner (the window the owner lies in), or in the middle of the screen.
    void Run(std::u16string_view title, TaskRoutine routine, Window* owner = nullptr);

    // From the routine's thread (or any): replaces the status line and repaints it.
    void SetLine(std::u16string_view text);
    std::u16string Line() const;
    // From the routine's thread: after this the close request ends the prompt.
    void MarkClosable() { mayClose_ = true; }
    bool MayClose() const { return mayClose_; }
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
    std::thread worker_;
    CTaskPromptWnd* outer_ = nullptr;
};

} // namespace tidewell
